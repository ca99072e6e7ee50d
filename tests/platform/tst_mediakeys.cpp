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
    QTest::addColumn<int>("hotKey");    // the key as the hot key brings it, or 0
    QTest::addColumn<int>("qtKey");     // the key as Qt gives it to the active window, or 0
    QTest::addColumn<QString>("asked"); // what the engine is asked, if anything

    QTest::newRow("play/pause, playing")
        << false << VK_MEDIA_PLAY_PAUSE << 0 << QStringLiteral("pause yes");
    QTest::newRow("play/pause, paused")
        << true << VK_MEDIA_PLAY_PAUSE << 0 << QStringLiteral("pause no");
    QTest::newRow("stop") << false << VK_MEDIA_STOP << 0 << QStringLiteral("stop");
    QTest::newRow("another key of the keyboard's") << false << VK_VOLUME_UP << 0 << QString();
    QTest::newRow("held elsewhere: play/pause")
        << false << 0 << int(Qt::Key_MediaTogglePlayPause) << QStringLiteral("pause yes");
    QTest::newRow("held elsewhere: stop")
        << false << 0 << int(Qt::Key_MediaStop) << QStringLiteral("stop");
    QTest::newRow("pause, playing")
        << false << 0 << int(Qt::Key_MediaPause) << QStringLiteral("pause yes");
    QTest::newRow("pause, paused") << true << 0 << int(Qt::Key_MediaPause) << QString();
    QTest::newRow("play, paused") << true << 0 << int(Qt::Key_MediaPlay)
                                  << QStringLiteral("pause no");
}

void MediaKeysTest::keys()
{
    QFETCH(bool, paused);
    QFETCH(int, hotKey);
    QFETCH(int, qtKey);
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

    if (hotKey) {
        // As Windows posts a hot key registered without a window: to the thread's queue.
        QVERIFY(
            PostThreadMessageW(GetCurrentThreadId(), WM_HOTKEY, 0, MAKELPARAM(0, UINT(hotKey))));
    } else {
        QTest::keyClick(&window, Qt::Key(qtKey));
    }
    // A posted message is handed over by the next pass of the event loop; a key
    // clicked is delivered at once.
    QCoreApplication::processEvents();
    QCOMPARE(engine->asked, asked.isEmpty() ? QStringList() : QStringList{asked});
}

QTEST_MAIN(MediaKeysTest)
#include "tst_mediakeys.moc"
