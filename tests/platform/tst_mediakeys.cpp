// The keyboard's media keys on Windows: taken as the player's hot keys, and, where
// another program holds them, as the keys Qt gives the active window. Either way they
// drive the playback (here over the engine that plays nothing).

#include "FakeEngine.h"
#include "MediaControls.h"
#include "Playback.h"
#include "ResumeKeeper.h"

#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>
#include <windows.h>

class MediaKeysTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keys_data();
    void keys();
};

void MediaKeysTest::keys_data()
{
    QTest::addColumn<bool>("paused");   // the title is paused when the key comes
    QTest::addColumn<QString>("sent");  // how: "hot key", "key" (to the window), "command"
    QTest::addColumn<int>("code");      // the virtual key, or the command
    QTest::addColumn<QString>("asked"); // what the engine is asked, if anything

    const QString hotKey = QStringLiteral("hot key"), key = QStringLiteral("key"),
                  command = QStringLiteral("command");
    QTest::newRow("play/pause, playing")
        << false << hotKey << VK_MEDIA_PLAY_PAUSE << QStringLiteral("pause yes");
    QTest::newRow("play/pause, paused")
        << true << hotKey << VK_MEDIA_PLAY_PAUSE << QStringLiteral("pause no");
    QTest::newRow("stop") << false << hotKey << VK_MEDIA_STOP << QStringLiteral("stop");
    QTest::newRow("not a key of ours") << false << hotKey << VK_VOLUME_UP << QString();
    // Another program holds the hot keys: the window has the key while it is active.
    QTest::newRow("held elsewhere: play/pause")
        << false << key << VK_MEDIA_PLAY_PAUSE << QStringLiteral("pause yes");
    QTest::newRow("held elsewhere: stop")
        << false << key << VK_MEDIA_STOP << QStringLiteral("stop");
    // A remote control's commands, which have no key of the keyboard's.
    QTest::newRow("pause, playing")
        << false << command << APPCOMMAND_MEDIA_PAUSE << QStringLiteral("pause yes");
    QTest::newRow("pause, paused") << true << command << APPCOMMAND_MEDIA_PAUSE << QString();
    QTest::newRow("play, paused") << true << command << APPCOMMAND_MEDIA_PLAY
                                  << QStringLiteral("pause no");
}

void MediaKeysTest::keys()
{
    QFETCH(bool, paused);
    QFETCH(QString, sent);
    QFETCH(int, code);
    QFETCH(QString, asked);

    QTemporaryDir dir;
    ResumeKeeper keeper(dir.filePath(QStringLiteral("state.json")));
    auto *engine = new FakeEngine;
    Playback playback(engine, nullptr, &keeper);
    QWidget window;
    QAction fullScreen;
    MediaControls::create(&window, &playback, &fullScreen);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    playback.open(QStringLiteral("http://127.0.0.1/clip.mp4"));
    engine->playFile(30);
    if (paused)
        Q_EMIT engine->pausedChanged(true);
    QCOMPARE(playback.state(), paused ? Playback::State::Paused : Playback::State::Playing);
    engine->asked.clear();

    // As Windows sends them: a hot key registered without a window to the thread's
    // queue, a key and a command to the active window.
    const HWND hwnd = reinterpret_cast<HWND>(window.winId());
    if (sent == QLatin1String("hot key"))
        QVERIFY(PostThreadMessageW(GetCurrentThreadId(), WM_HOTKEY, 0, MAKELPARAM(0, code)));
    else if (sent == QLatin1String("key"))
        QVERIFY(PostMessageW(hwnd, WM_KEYDOWN, WPARAM(code), 1));
    else
        QVERIFY(
            PostMessageW(hwnd, WM_APPCOMMAND, WPARAM(hwnd), MAKELPARAM(0, code | FAPPCOMMAND_OEM)));
    // What was posted is taken from the queue by the next pass of the event loop; what
    // Qt made of it for the window is then delivered.
    QCoreApplication::processEvents();
    QWindowSystemInterface::flushWindowSystemEvents();
    QCOMPARE(engine->asked, asked.isEmpty() ? QStringList() : QStringList{asked});
}

QTEST_MAIN(MediaKeysTest)
#include "tst_mediakeys.moc"
