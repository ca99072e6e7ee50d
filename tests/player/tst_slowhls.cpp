// An adaptive stream whose link falls far below what plays, on the throttling origin
// (throttleserver.py) and on its older way (HTTP/1.0, a connection for each request):
// the rate said is what arrives, 自动 goes down, and bytes that keep coming keep the
// title playing.

#include "PlayerTesting.h"
#include "QualityController.h"
#include "ServerScript.h"
#include "VideoPlayer.h"

#include <QtTest>

using Phase = Playback::Phase;

class SlowHlsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(preparePlayerTests(m_state, m_media, QStringLiteral("hls/drop6/master.m3u8")),
                 NoTestMedia);
    }
    void cleanup() { QVERIFY2(deleteLeftWindows() == 0, "a test left a window behind"); }
    void dropStepsDown_data();
    void dropStepsDown();

private:
    QDir m_media;
    QTemporaryDir m_state;
};

void SlowHlsTest::dropStepsDown_data()
{
    // The stream (hls/NAME: 720p at 2.5 Mbit/s and 180p at 0.25, picture only), the
    // origin's options, the link's rate after the drop (kbit/s) and network-timeout (s).
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("kbit");
    QTest::addColumn<int>("timeout");
    const QStringList old{QStringLiteral("--http10")};
    QTest::newRow("2 s segments") << QStringLiteral("drop2") << QStringList() << 480 << 20;
    QTest::newRow("6 s segments") << QStringLiteral("drop6") << QStringList() << 480 << 20;
    QTest::newRow("2 s segments, HTTP/1.0 origin") << QStringLiteral("drop2") << old << 480 << 20;
    QTest::newRow("6 s segments, HTTP/1.0 origin") << QStringLiteral("drop6") << old << 480 << 20;
    // Slower still, beside a shorter timeout: one read of the engine's outlasts the
    // timeout, while a write of the origin's comes every 1.3 s, or 1.6 s.
    QTest::newRow("2 s segments, 24 kbit/s, 5 s timeout")
        << QStringLiteral("drop2") << QStringList() << 24 << 5;
    QTest::newRow("6 s segments, HTTP/1.0 origin, 80 kbit/s, 5 s timeout")
        << QStringLiteral("drop6") << old << 80 << 5;
}

// 720p plays when the link falls to a fifth of its rate or less, shared by every
// connection: 自动 (its own figures) goes down to 180p, the title plays on through the
// waits as long as bytes come within network-timeout, and the rate said while it waits
// is what arrives, not what came before.
void SlowHlsTest::dropStepsDown()
{
    QFETCH(QString, stream);
    QFETCH(QStringList, options);
    QFETCH(int, kbit);
    QFETCH(int, timeout);
    ThrottleOrigin origin;
    QVERIFY(origin.start(m_media.filePath(QStringLiteral("hls")),
                         options << QStringLiteral("--schedule=8000")));
    PlayerSettings settings;
    settings.engine.networkTimeout = timeout;
    const auto player = shownPlayer(settings);
    QVERIFY(player);
    Playback *playback = player->playback();
    playback->quality()->choose(0);
    player->setUrl(origin.url(stream + QStringLiteral("/master.m3u8")));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(playback->rendition().height(), 720, 10000);
    QVERIFY(origin.setRate(kbit));
    const qint64 arrives = kbit * 1000 / 8; // bytes a second

    QElapsedTimer clock;
    clock.start();
    qint64 told = 0;     // the highest rate said while waiting, once the drop is felt
    qint64 logged = -1;  // the last second the status line was written down
    qint64 stepped = -1; // when 180p played
    while (clock.elapsed() < 90000 && (stepped < 0 || clock.elapsed() < stepped + 15000)) {
        QTest::qWait(200);
        const qint64 second = clock.elapsed() / 1000;
        if (second % 3 == 0 && second != logged) {
            logged = second;
            qInfo("%3llds %s", second, qPrintable(player->statusText()));
        }
        QVERIFY2(playback->phase() != Phase::Failed, qPrintable(player->statusText()));
        // What the origin had written at the old rate before the drop is read after it.
        if (playback->phase() == Phase::Buffering && clock.elapsed() > 10000)
            told = qMax(told, playback->bufferSpeed());
        if (stepped < 0 && playback->rendition().height() == 180)
            stepped = clock.elapsed();
    }
    QVERIFY2(stepped >= 0, "自动 stayed at 720p");
    // The engine's figure is of a second, smoothed; a read of its demuxer that returns
    // brings up to 32 KiB into one second.
    QVERIFY2(told < 2 * arrives + 32 * 1024,
             qPrintable(QStringLiteral("%1 B/s said, %2 arrive").arg(told).arg(arrives)));
}

QTEST_MAIN(SlowHlsTest)
#include "tst_slowhls.moc"
