// The player as desktops see it on the session bus (MPRIS), driven and read by the
// real playerctl client, as a panel's media controls would.

#include "MediaControls.h"
#include "PlayerActions.h"
#include "VideoPlayer.h"

#include <QAction>
#include <QVBoxLayout>
#include <QtTest>

Q_DECLARE_METATYPE(VideoPlayer::State)

namespace {

// Runs a client to its end with the event loop running: the player answers it
// from this very loop. What it prints, as it printed it but for the line's end; what
// it says on standard error makes the comparison fail.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess client;
    QSignalSpy finished(&client, &QProcess::finished);
    client.start(program, arguments);
    if (!finished.wait(20000))
        return QStringLiteral("(did not finish)");
    QString out = QString::fromUtf8(client.readAllStandardOutput());
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    const QString err = QString::fromUtf8(client.readAllStandardError());
    return err.isEmpty() ? out : out + QStringLiteral("(standard error: ") + err + u')';
}

QString playerctl(const QStringList &arguments)
{
    return run(QStringLiteral("playerctl"),
               QStringList{QStringLiteral("--player=vormila")} + arguments);
}

} // namespace

class MprisTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void commands_data();
    void commands();

private:
    // A window with the player in it, as the program has, without the catalogue.
    std::unique_ptr<QWidget> m_window;
    VideoPlayer *m_player = nullptr;
    QTemporaryDir m_state;
};

void MprisTest::initTestCase()
{
    QVERIFY(m_state.isValid());
    qputenv("XDG_STATE_HOME", m_state.path().toUtf8());
    PlayerEngine::prepareProcess();
    const QString media = qEnvironmentVariable("VORMILA_TEST_MEDIA");
    QVERIFY2(QFile::exists(media + QStringLiteral("/red30.mp4")), "run with scripts/test");

    m_window = std::make_unique<QWidget>();
    m_player = new VideoPlayer(m_window.get());
    (new QVBoxLayout(m_window.get()))->addWidget(m_player);
    QAction *fullScreen = m_player->actions()->action(PlayerActions::Command::FullScreen);
    // Full screen is the window's, as in the program.
    connect(m_player, &VideoPlayer::fullScreenChanged, m_window.get(), [this](bool on) {
        if (on)
            m_window->showFullScreen();
        else
            m_window->showNormal();
    });
    MediaControls::create(m_window.get(), m_player->playback(), fullScreen);
    m_window->resize(800, 640);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Nothing has played yet: the desktop sees a stopped player.
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));

    m_player->setUrl(media + QStringLiteral("/red30.mp4"), "红色 Red", QStringLiteral("红色 Red"));
    QTRY_VERIFY_WITH_TIMEOUT(m_player->playback()->isMoving(), 20000);
}

// One player for the whole table: the rows run in order, each from where the one
// before left it.
void MprisTest::commands_data()
{
    QTest::addColumn<QStringList>("command"); // playerctl's, or dbus-send's for the rest
    QTest::addColumn<QString>("output");      // what it prints, when that is the point
    QTest::addColumn<int>("state");           // VideoPlayer::State afterwards, or -1
    QTest::addColumn<int>("volume");          // the engine's afterwards, or -1
    QTest::addColumn<double>("speed");        // the engine's afterwards, or -1
    QTest::addColumn<double>("positionFrom"); // the engine's position at least, or -1
    QTest::addColumn<int>("fullScreen");      // the window's afterwards (0 or 1), or -1
    QTest::addColumn<bool>("minimized");      // the window minimized before the command

    using S = VideoPlayer::State;
    const auto row = [](const char *tag, QStringList command, QString output, int state,
                        int volume = -1, double position = -1, double speed = -1,
                        int fullScreen = -1, bool minimized = false) {
        QTest::newRow(tag) << command << output << state << volume << speed << position
                           << fullScreen << minimized;
    };
    // What playerctl has no command for, as a desktop's panel would send it.
    const auto dbusSend = [](const QString &method, const QStringList &arguments = {}) {
        return QStringList{QStringLiteral("dbus-send"),
                           QStringLiteral("--session"),
                           QStringLiteral("--print-reply"),
                           QStringLiteral("--dest=org.mpris.MediaPlayer2.vormila"),
                           QStringLiteral("/org/mpris/MediaPlayer2"),
                           method} +
               arguments;
    };
    const auto setProperty = [&](const char *interface, const char *name, const char *value) {
        return dbusSend(QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                        {QStringLiteral("string:") + QLatin1String(interface),
                         QStringLiteral("string:") + QLatin1String(name),
                         QStringLiteral("variant:") + QLatin1String(value)});
    };
    row("status", {QStringLiteral("status")}, QStringLiteral("Playing"), int(S::Playing));
    row("title", {QStringLiteral("metadata"), QStringLiteral("title")}, QStringLiteral("红色 Red"),
        -1);
    row("length", {QStringLiteral("metadata"), QStringLiteral("mpris:length")},
        QStringLiteral("30000000"), -1);
    row("position advances", {QStringLiteral("position")}, QString(), -1, -1, 0.5);
    row("volume set from the desktop", {QStringLiteral("volume"), QStringLiteral("0.3")}, QString(),
        -1, 30);
    row("volume read by the desktop", {QStringLiteral("volume")}, QStringLiteral("0.300000"), -1);
    row("play-pause", {QStringLiteral("play-pause")}, QString(), int(S::Paused));
    row("status paused", {QStringLiteral("status")}, QStringLiteral("Paused"), int(S::Paused));
    row("play", {QStringLiteral("play")}, QString(), int(S::Playing));
    row("seek", {QStringLiteral("position"), QStringLiteral("20")}, QString(), int(S::Playing), -1,
        20);
    row("rate", setProperty("org.mpris.MediaPlayer2.Player", "Rate", "double:1.5"), QString(),
        int(S::Playing), -1, -1, 1.5);
    row("full screen from the desktop",
        setProperty("org.mpris.MediaPlayer2", "Fullscreen", "boolean:true"), QString(), -1, -1, -1,
        -1, 1);
    row("raised from the taskbar, still full screen",
        dbusSend(QStringLiteral("org.mpris.MediaPlayer2.Raise")), QString(), -1, -1, -1, -1, 1,
        true);
    row("windowed from the desktop",
        setProperty("org.mpris.MediaPlayer2", "Fullscreen", "boolean:false"), QString(), -1, -1, -1,
        -1, 0);
    row("stop", {QStringLiteral("stop")}, QString(), int(S::Stopped));
    row("quit", dbusSend(QStringLiteral("org.mpris.MediaPlayer2.Quit")), QString(), -1);
}

void MprisTest::commands()
{
    QFETCH(QStringList, command);
    QFETCH(QString, output);
    QFETCH(int, state);
    QFETCH(int, volume);
    QFETCH(double, speed);
    QFETCH(double, positionFrom);
    QFETCH(int, fullScreen);
    QFETCH(bool, minimized);

    if (minimized) {
        m_window->showMinimized();
        QTRY_VERIFY(m_window->isMinimized());
    }
    const double before = m_player->playback()->position();
    const QString printed = command.first() == QLatin1String("dbus-send")
                                ? run(command.first(), command.mid(1))
                                : playerctl(command);

    if (!output.isNull())
        QCOMPARE(printed, output);
    if (state >= 0)
        QTRY_COMPARE(int(m_player->playback()->state()), state);
    if (volume >= 0)
        QTRY_COMPARE(m_player->playback()->volume(), volume);
    if (speed >= 0)
        QTRY_COMPARE(m_player->playback()->speed(), speed);
    if (positionFrom >= 0) {
        // Read back the way the desktop reads it, and from the engine.
        QTRY_VERIFY(m_player->playback()->position() >= std::max(positionFrom, before));
        QVERIFY(playerctl({QStringLiteral("position")}).toDouble() >= positionFrom);
    }
    if (fullScreen >= 0) {
        QTRY_VERIFY(!m_window->isMinimized());
        QTRY_COMPARE(m_window->isFullScreen(), fullScreen == 1);
        QCOMPARE(m_player->isFullScreen(), fullScreen == 1);
    }
    if (command.last().endsWith(QLatin1String(".Quit")))
        QTRY_VERIFY(!m_window->isVisible());
}

QTEST_MAIN(MprisTest)
#include "tst_mpris.moc"
