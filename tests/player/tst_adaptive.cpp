// Network titles on a link of a known, changing bandwidth (throttleserver.py): a slow
// link is not a dead one, and an adaptive stream follows the link.

#include "PlayerTesting.h"
#include "QualityController.h"
#include "ServerScript.h"
#include "VideoPlayer.h"

#include <QMenu>
#include <QtTest>

using Phase = Playback::Phase;

class AdaptiveTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup() { QVERIFY2(deleteLeftWindows() == 0, "a test left a window behind"); }
    void slowLinkPlaysOn_data();
    void slowLinkPlaysOn();
    void followsTheLink_data();
    void followsTheLink();
    void qualityMenu();

private:
    QDir m_media;
    QTemporaryDir m_served;
    QTemporaryDir m_state;
};

void AdaptiveTest::initTestCase()
{
    QVERIFY2(preparePlayerTests(m_state, m_media, QStringLiteral("hls/ladder/master.m3u8")),
             NoTestMedia);
    QVERIFY(m_served.isValid());
    const QDir ladder(m_media.filePath(QStringLiteral("hls/ladder")));
    const QDir served(m_served.path());
    QVERIFY(served.mkdir(QStringLiteral("ladder")));
    for (const QString &name : ladder.entryList(QDir::Files))
        QVERIFY(
            QFile::copy(ladder.filePath(name), served.filePath(QStringLiteral("ladder/") + name)));
    // The ladder's highest rendition, 1.8 Mbit/s with its sound, also as a plain file.
    QVERIFY(runFfmpeg({QStringLiteral("-i"), m_media.filePath(QStringLiteral("hls/ladder/v0.m3u8")),
                       QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-movflags"),
                       QStringLiteral("+faststart"), QStringLiteral("plain.mp4")},
                      m_served.path()));
}

void AdaptiveTest::slowLinkPlaysOn_data()
{
    QTest::addColumn<QString>("address"); // %1: the ladder's directory
    QTest::newRow("plain HTTP") << QStringLiteral("plain.mp4");
    QTest::newRow("HLS, one rendition fixed") << QStringLiteral("ladder/master.m3u8");
}

// At about half the bit rate of what plays, the data keeps coming: the title buffers and
// plays in turn, long after the network timeout, and says how fast the data comes.
void AdaptiveTest::slowLinkPlaysOn()
{
    QFETCH(QString, address);
    ThrottleOrigin origin;
    QVERIFY(origin.start(m_served.path(), {QStringLiteral("--schedule=1000")}));

    PlayerSettings settings;
    settings.engine.networkTimeout = 3;
    const auto player = shownPlayer(settings);
    QVERIFY(player);
    Playback *playback = player->playback();
    // The highest rendition, by hand: nothing lighter to go down to.
    playback->quality()->choose(360);
    bool toldSpeed = false;
    connect(playback, &Playback::statusChanged, this, [&] {
        toldSpeed =
            toldSpeed || (playback->phase() == Phase::Buffering && playback->bufferSpeed() > 0);
    });
    player->setUrl(origin.url(address));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5 * 3000) {
        QTest::qWait(200);
        QVERIFY2(playback->phase() == Phase::Playing || playback->phase() == Phase::Buffering,
                 qPrintable(player->statusText()));
        if (address.endsWith(QLatin1String("m3u8")))
            QCOMPARE(playback->rendition().height(), 360);
    }
    QVERIFY(player->playback()->position() > 3);
    QVERIFY(toldSpeed);
}

void AdaptiveTest::followsTheLink_data()
{
    // The origin's options (throttleserver.py: its schedule, the paths it fails); then
    // steps: "rate KBIT" sets the link, "choose HEIGHT" (0: 自动), "wait S" lets S
    // seconds pass, "expect HEIGHT" waits for that rendition (within 20 s), "hold HEIGHT
    // S" checks the rendition stays for S seconds, "seek-on-switch S" seeks to S as the
    // next switch is asked for, "avoid HEIGHT S" checks that rendition is left and not
    // played again for S seconds, the title playing on.
    QTest::addColumn<QString>("origin");
    QTest::addColumn<quint64>("cap");
    QTest::addColumn<QString>("steps");
    const QString fast = QStringLiteral("--schedule=8000");
    const QString flapping = QStringLiteral("--schedule=") +
                             QStringLiteral("3000:1.5,300:1.5,").repeated(40) +
                             QStringLiteral("3000");
    // The ladder: 360p at 1.83 Mbit/s, 240p at 0.73, 144p at 0.29, sound included.
    QTest::newRow("a drop leads down, before the cache runs dry twice")
        << fast << quint64(0)
        << QStringLiteral("rate 4000, expect 360, wait 4, rate 400, down-before-dry");
    QTest::newRow("a recovery leads up after the hold, not before")
        << fast << quint64(0)
        << QStringLiteral("rate 350, expect 144, rate 6000, hold 144 3, expect 240");
    QTest::newRow("a link that comes and goes does not make it flap")
        << flapping << quint64(0) << QStringLiteral("wait 20, few-switches");
    QTest::newRow("a rendition chosen by hand holds through a drop")
        << fast << quint64(0)
        << QStringLiteral("rate 4000, choose 360, expect 360, rate 400, hold 360 8");
    QTest::newRow("the cap bounds 自动")
        << fast << quint64(1000000) << QStringLiteral("rate 8000, hold 240 10");
    QTest::newRow("a seek during a switch lands where asked")
        << fast << quint64(0)
        << QStringLiteral("rate 4000, expect 360, rate 400, seek-on-switch 60");
    // Five seconds of the highest lost by the origin: FFmpeg skips what it cannot get,
    // the rendition before the gap is left, and the next covers it.
    QTest::newRow("a rendition whose segments are missing is left for another")
        << QStringLiteral("--fail=/ladder/v0_01[0-4].ts") << quint64(0)
        << QStringLiteral("rate 8000, expect 360, avoid 360 15");
}

// The ladder on a link that changes, 自动 with short figures: a hold of 3 s.
void AdaptiveTest::followsTheLink()
{
    QFETCH(QString, origin);
    QFETCH(quint64, cap);
    QFETCH(QString, steps);

    ThrottleOrigin server;
    QVERIFY(server.start(m_served.path(), {origin}));
    PlayerSettings settings;
    settings.maxBitrate = cap;
    const auto player = shownPlayer(settings);
    QVERIFY(player);
    Playback *playback = player->playback();
    QualityController *quality = playback->quality();
    QualityController::Tuning tuning;
    tuning.holdMs = 3000;
    tuning.settleMs = 2000;
    tuning.lowSeconds = 6;
    quality->setTuning(tuning);
    quality->choose(0);
    int dry = 0; // times the film waited for data
    connect(playback, &Playback::phaseChanged, this,
            [&](Phase phase) { dry += phase == Phase::Buffering; });

    bool started = false;
    for (const QString &step : steps.split(QStringLiteral(", "))) {
        const QStringList words = step.split(QLatin1Char(' '));
        const int value = words.value(1).toInt();
        if (words.first() == QLatin1String("rate")) {
            QVERIFY(server.setRate(value));
        } else if (words.first() == QLatin1String("choose")) {
            quality->choose(value);
        }
        if (!started) {
            if (words.first() != QLatin1String("rate") &&
                words.first() != QLatin1String("choose")) {
                player->setUrl(server.url(QStringLiteral("ladder/master.m3u8")));
                QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);
                started = true;
            } else {
                continue;
            }
        }
        if (words.first() == QLatin1String("wait")) {
            QTest::qWait(value * 1000);
        } else if (words.first() == QLatin1String("expect")) {
            QTRY_COMPARE_WITH_TIMEOUT(playback->rendition().height(), value, 20000);
        } else if (words.first() == QLatin1String("hold")) {
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < words.value(2).toInt() * 1000) {
                QCOMPARE(playback->rendition().height(), value);
                QTest::qWait(100);
            }
        } else if (words.first() == QLatin1String("down-before-dry")) {
            const int dryBefore = dry;
            QTRY_VERIFY_WITH_TIMEOUT(playback->rendition().height() < 360, 30000);
            QVERIFY2(dry - dryBefore <= 1, qPrintable(QString::number(dry - dryBefore)));
        } else if (words.first() == QLatin1String("seek-on-switch")) {
            const int before = quality->switches();
            QTRY_VERIFY_WITH_TIMEOUT(quality->switches() > before, 30000);
            player->playback()->seekTo(value);
            QTRY_VERIFY_WITH_TIMEOUT(player->playback()->position() >= value, 20000);
            QVERIFY2(player->playback()->position() < value + 8,
                     qPrintable(QString::number(player->playback()->position())));
        } else if (words.first() == QLatin1String("avoid")) {
            QTRY_VERIFY_WITH_TIMEOUT(playback->rendition().height() != value, 30000);
            const double from = player->playback()->position();
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < words.value(2).toInt() * 1000) {
                QVERIFY(playback->rendition().height() != value);
                QVERIFY2(playback->phase() != Phase::Failed, qPrintable(player->statusText()));
                QTest::qWait(100);
            }
            QVERIFY2(player->playback()->position() > from + 5,
                     qPrintable(QString::number(player->playback()->position())));
        } else if (words.first() == QLatin1String("few-switches")) {
            QVERIFY2(quality->switches() <= 2, qPrintable(QString::number(quality->switches())));
        }
    }
    QVERIFY(started);
}

// 清晰度 in the video's menu: 自动 with what it plays, then each rendition; a rendition
// chosen there is checked and plays.
void AdaptiveTest::qualityMenu()
{
    ThrottleOrigin origin;
    QVERIFY(origin.start(m_served.path(), {QStringLiteral("--schedule=8000")}));
    auto player = shownPlayer();
    QVERIFY(player);
    Playback *playback = player->playback();
    playback->quality()->choose(0);
    player->setUrl(origin.url(QStringLiteral("ladder/master.m3u8")));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);
    QOpenGLWindow *video = videoSurfaceOf(player.get());
    QVERIFY(video);

    const auto read = [&](QStringList &entries, QString &checked) {
        return readMenu([&] { QTest::mouseClick(video, Qt::RightButton, {}, QPoint(100, 100)); },
                        [&](QMenu &menu) {
                            for (QAction *a : menu.actions())
                                if (a->text() == QStringLiteral("清晰度") && a->menu())
                                    for (QAction *choice : a->menu()->actions()) {
                                        entries.append(choice->text());
                                        if (choice->isChecked())
                                            checked = choice->text();
                                    }
                        });
    };
    QStringList entries;
    QString checked;
    QVERIFY(read(entries, checked));
    QCOMPARE(entries.mid(1),
             (QStringList{QStringLiteral("360p · 1.8 Mbit/s"), QStringLiteral("240p · 0.7 Mbit/s"),
                          QStringLiteral("144p · 0.3 Mbit/s")}));
    QCOMPARE(checked, entries.first());
    QVERIFY2(entries.first().startsWith(QStringLiteral("自动（")), qPrintable(entries.first()));

    // Chosen from the menu: it plays, it is checked, and it is what the next start chooses.
    QVERIFY(readMenu([&] { QTest::mouseClick(video, Qt::RightButton, {}, QPoint(100, 100)); },
                     [&](QMenu &menu) {
                         for (QAction *a : menu.actions())
                             if (a->text() == QStringLiteral("清晰度") && a->menu())
                                 a->menu()->actions().at(3)->trigger();
                     }));
    QTRY_COMPARE_WITH_TIMEOUT(playback->rendition().height(), 144, 10000);
    QCOMPARE(player->statusText(), QStringLiteral("正在播放（144p）"));
    entries.clear();
    QVERIFY(read(entries, checked));
    QCOMPARE(checked, QStringLiteral("144p · 0.3 Mbit/s"));
    player.reset();
    QCOMPARE(shownPlayer()->playback()->quality()->choice(), 144);
}

QTEST_MAIN(AdaptiveTest)
#include "tst_adaptive.moc"
