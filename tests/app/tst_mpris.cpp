// The player as desktops see it on the session bus (MPRIS), driven and read by the
// real playerctl client, as a panel's media controls would.

#include "Catalogue.h"
#include "MainWindow.h"
#include "TestDatabase.h"
#include "VideoPlayer.h"

#include <QListView>
#include <QtTest>

Q_DECLARE_METATYPE(VideoPlayer::State)

namespace {

// Runs a client to its end with the event loop running: the player answers it
// from this very loop.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess client;
    QSignalSpy finished(&client, &QProcess::finished);
    client.start(program, arguments);
    if (!finished.wait(20000))
        return QStringLiteral("(did not finish)");
    return QString::fromUtf8(client.readAllStandardOutput()).trimmed() +
           QString::fromUtf8(client.readAllStandardError()).trimmed();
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
    std::unique_ptr<MainWindow> m_window;
};

void MprisTest::initTestCase()
{
    QString why;
    if (!TestDatabase::available(&why))
        QFAIL(qPrintable(why));
    const QString media = qEnvironmentVariable("VORMILA_TEST_MEDIA");
    QVERIFY2(QFile::exists(media + QStringLiteral("/red30.mp4")), "run with scripts/test");
    QVERIFY(TestDatabase::createCatalogue(
        QStringLiteral("m_mpris"),
        {{QStringLiteral("'红色 Red'"), QStringLiteral("'%1/red30.mp4'").arg(media)}}));

    m_window = std::make_unique<MainWindow>(TestDatabase::settings(QStringLiteral("m_mpris")));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QSignalSpy listed(&m_window->catalogue(), &Catalogue::listingFinished);
    m_window->onWindowCreated();
    QVERIFY(listed.wait(30000));
    // Nothing has played yet: the desktop sees a stopped player.
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));

    auto *list = m_window->findChild<QListView *>(QStringLiteral("列表框1"));
    QVERIFY(list);
    m_window->onListDoubleClick(list->model()->index(0, 0));
    auto *player = m_window->findChild<VideoPlayer *>(QStringLiteral("播放器1"));
    QVERIFY(player);
    QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), 20000);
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

    using S = VideoPlayer::State;
    const auto row = [](const char *tag, QStringList command, QString output, int state,
                        int volume = -1, double position = -1, double speed = -1) {
        QTest::newRow(tag) << command << output << state << volume << speed << position;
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
    row("rate",
        dbusSend(QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                 {QStringLiteral("string:org.mpris.MediaPlayer2.Player"),
                  QStringLiteral("string:Rate"), QStringLiteral("variant:double:1.5")}),
        QString(), int(S::Playing), -1, -1, 1.5);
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

    auto *player = m_window->findChild<VideoPlayer *>(QStringLiteral("播放器1"));
    const double before = player->position();
    const QString printed = command.first() == QLatin1String("dbus-send")
                                ? run(command.first(), command.mid(1))
                                : playerctl(command);

    if (!output.isNull())
        QCOMPARE(printed, output);
    if (state >= 0)
        QTRY_COMPARE(int(player->state()), state);
    if (volume >= 0)
        QTRY_COMPARE(player->volume(), volume);
    if (speed >= 0)
        QTRY_COMPARE(player->speed(), speed);
    if (positionFrom >= 0) {
        // Read back the way the desktop reads it, and from the engine.
        QTRY_VERIFY(player->position() >= std::max(positionFrom, before));
        QVERIFY(playerctl({QStringLiteral("position")}).toDouble() >= positionFrom);
    }
    if (command.last().endsWith(QLatin1String(".Quit")))
        QTRY_VERIFY(!m_window->isVisible());
}

QTEST_MAIN(MprisTest)
#include "tst_mpris.moc"
