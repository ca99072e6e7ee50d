// Playback with the real engine on a real display, playing clips generated for the test:
// what plays, how it ends or fails, streams that break, and titles that go on from
// where they were left.

#include "HttpFileServer.h"
#include "PlayerMemory.h"
#include "PlayerTesting.h"
#include "VideoPlayer.h"

#include <QSlider>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

using Phase = Playback::Phase;

class PlaybackTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Each test starts as a first start does, remembering nothing.
    void init() { QVERIFY(QDir(m_state.filePath(QStringLiteral("vormila"))).removeRecursively()); }
    // Nothing a test made outlives it, whether it passed or not.
    void cleanup();
    void playsClip_data();
    void playsClip();
    void refusedAddress_data();
    void refusedAddress();
    void failures_data();
    void failures();
    void seekStopAndEnd();
    void resumesAfterDrop_data();
    void resumesAfterDrop();
    void deadStream_data();
    void deadStream();
    void remotePlaylist_data();
    void remotePlaylist();
    void adaptiveStream_data();
    void adaptiveStream();
    void resume_data();
    void resume();
    void chapters();
    void audioOnly_data();
    void audioOnly();
    void soundDeviceComesLater();

private:
    QString clip(const QString &name) const { return m_media.filePath(name); }
    QDir m_media;
    QTemporaryDir m_served;
    HttpFileServer *m_http = nullptr;
    QTemporaryDir m_state; // XDG_STATE_HOME: what the players remember
};

void PlaybackTest::initTestCase()
{
    QVERIFY2(preparePlayerTests(m_state, m_media, QStringLiteral("red.mp4")), NoTestMedia);
    // The web server's files: a clip under its own name, and one under a name that
    // needs encoding in a URL.
    QVERIFY(m_served.isValid());
    const QDir served(m_served.path());
    QVERIFY(
        QFile::copy(clip(QStringLiteral("blue.mp4")), served.filePath(QStringLiteral("blue.mp4"))));
    QVERIFY(QFile::copy(clip(QStringLiteral("blue.mp4")),
                        served.filePath(QStringLiteral("蓝色 第1集.mp4"))));
    m_http = new HttpFileServer(m_served.path(), this);
    QVERIFY(m_http->start());
    // The HLS streams scripts/media made, each copied to the web server's files: the
    // blue clip again in one-second segments (hls); a green clip as an HLS origin
    // serves one, a master playlist and two renditions, 1280×720 at 2 Mbit/s and
    // 640×360 at 500 kbit/s, in two-second segments (abr); then the same with the
    // third segment of each gone from the origin (abr-gap).
    const auto serve = [&](const QString &made, const QString &as, const QString &lost) {
        const QDir stream(clip(QStringLiteral("hls/") + made));
        if (!served.mkdir(as))
            return false;
        for (const QString &name : stream.entryList(QDir::Files))
            if ((lost.isEmpty() || !name.endsWith(lost)) &&
                !QFile::copy(stream.filePath(name), served.filePath(as + QLatin1Char('/') + name)))
                return false;
        return true;
    };
    QVERIFY2(m_media.exists(QStringLiteral("hls/blue/index.m3u8")) &&
                 m_media.exists(QStringLiteral("hls/green/master.m3u8")),
             NoTestMedia);
    QVERIFY(serve(QStringLiteral("blue"), QStringLiteral("hls"), {}));
    QVERIFY(serve(QStringLiteral("green"), QStringLiteral("abr"), {}));
    QVERIFY(serve(QStringLiteral("green"), QStringLiteral("abr-gap"), QStringLiteral("_002.ts")));
    // A 30 s clip in three chapters, named as a film's would be.
    QVERIFY(makeChapteredClip(m_served.path()));
    // Sound only: a tone, and the same tone with a red cover picture, as music comes.
    // (Not named cover.png: mpv would take that for the cover of every file beside it.)
    QVERIFY(runFfmpeg(QStringLiteral("-f lavfi -i sine=frequency=440:duration=20 -c:a aac tone.m4a")
                          .split(QLatin1Char(' ')),
                      m_served.path()));
    QVERIFY(runFfmpeg(
        QStringLiteral("-f lavfi -i color=c=0xFF0000:size=300x300 -frames:v 1 picture-red.png")
            .split(QLatin1Char(' ')),
        m_served.path()));
    QVERIFY(runFfmpeg(
        QStringLiteral("-f lavfi -i sine=frequency=440:duration=20 -i picture-red.png -map 0 "
                       "-map 1 -c:a libmp3lame -c:v png -disposition:v attached_pic "
                       "-id3v2_version 3 covered.mp3")
            .split(QLatin1Char(' ')),
        m_served.path()));
    // Two pictures in one file, red first: two video tracks, and no rendition to choose.
    QVERIFY(
        runFfmpeg({QStringLiteral("-i"), clip(QStringLiteral("red.mp4")), QStringLiteral("-i"),
                   clip(QStringLiteral("blue.mp4")), QStringLiteral("-map"), QStringLiteral("0:v"),
                   QStringLiteral("-map"), QStringLiteral("1:v"), QStringLiteral("-c"),
                   QStringLiteral("copy"), QStringLiteral("two-pictures.mkv")},
                  m_served.path()));
}

void PlaybackTest::cleanup()
{
    // A player left behind by a failed check would go on playing into the next test.
    QVERIFY2(deleteLeftWindows() == 0, "a test left a window behind");
}

void PlaybackTest::playsClip_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<bool>("overHttp");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("red file") << QStringLiteral("red.mp4") << false << QColor(Qt::red);
    QTest::newRow("green file") << QStringLiteral("green.mp4") << false << QColor(Qt::green);
    QTest::newRow("blue over http") << QStringLiteral("blue.mp4") << true << QColor(Qt::blue);
    QTest::newRow("over http, name with a space")
        << QStringLiteral("蓝色 第1集.mp4") << true << QColor(Qt::blue);
    QTest::newRow("a file with two pictures")
        << QDir(m_served.path()).filePath(QStringLiteral("two-pictures.mkv")) << false
        << QColor(Qt::red);
}

void PlaybackTest::playsClip()
{
    QFETCH(QString, clip);
    QFETCH(bool, overHttp);
    QFETCH(QColor, colour);

    const auto player = shownPlayer();
    QVERIFY(player);
    Playback *playback = player->playback();
    player->setUrl(overHttp ? m_http->url(clip) : this->clip(clip));

    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->position() > 0.3, 20000);
    QTRY_VERIFY2_WITH_TIMEOUT(isNear(videoCentre(player.get()), colour),
                              qPrintable(videoCentre(player.get()).name()), 10000);
    QCOMPARE(playback->phase(), Phase::Playing);
    // One picture to play, nothing to say of renditions.
    QCOMPARE(playback->rendition(), QSize());
    if (overHttp)
        QVERIFY(m_http->paths().contains(clip));
}

void PlaybackTest::refusedAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<Playback::FailureCause>("failure");
    // The title before reaches its end just as the refused one is chosen: its end is
    // still on its way from the engine.
    QTest::addColumn<bool>("asTheLastEnds");
    QTest::newRow("engine pseudo-protocol")
        << QStringLiteral("av://lavfi:testsrc") << Playback::FailureCause::Refused << false;
    QTest::newRow("empty") << QString() << Playback::FailureCause::NoAddress << false;
    QTest::newRow("engine pseudo-protocol, as the title before ends")
        << QStringLiteral("av://lavfi:testsrc") << Playback::FailureCause::Refused << true;
}

void PlaybackTest::refusedAddress()
{
    QFETCH(QString, address);
    QFETCH(Playback::FailureCause, failure);
    QFETCH(bool, asTheLastEnds);

    const auto player = shownPlayer();
    QVERIFY(player);
    Playback *playback = player->playback();
    if (asTheLastEnds) {
        // Sound alone plays on while the window's thread is held (a picture would wait
        // for it to be drawn): 1.5 s before its end, held for 3 s, the tone ends in the
        // meantime, and the engine's word of it waits in the queue.
        player->setUrl(m_served.filePath(QStringLiteral("tone.m4a")), "Tone",
                       QStringLiteral("Tone"));
        QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);
        auto *seek = named<QSlider>(player.get(), QStringLiteral("进度"));
        QVERIFY(seek);
        seek->setSliderDown(true);
        seek->setValue(18500);
        seek->setSliderDown(false);
        QTRY_VERIFY_WITH_TIMEOUT(player->playback()->position() >= 18.5, 10000);
        // The seek refills the cache first.
        QTRY_COMPARE_WITH_TIMEOUT(playback->phase(), Phase::Playing, 1000);
        std::this_thread::sleep_for(std::chrono::seconds(3));
    } else {
        player->setUrl(clip(QStringLiteral("red.mp4")), "Red", QStringLiteral("Red"));
        QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);
    }

    // A refused address stops what was playing (that it never reaches the engine, and
    // what the playback says of it, is tst_playbackmodel's).
    player->setUrl(address, "Other", QStringLiteral("Other"));
    QCOMPARE(playback->phase(), Phase::Failed);
    QCOMPARE(playback->failure().cause, failure);
    QTRY_VERIFY(!player->playback()->isMoving());
    // The previous title's last picture does not stay behind.
    QTRY_COMPARE(videoCentre(player.get()), QColor(Qt::black));
    // Nor does anything the engine still had to say of it: the status line speaks of the
    // title chosen. A fixed wait: an end that does not come has no event to wait for.
    QTest::qWait(1000);
    QCOMPARE(playback->phase(), Phase::Failed);
    QCOMPARE(playback->failure().cause, failure);
}

void PlaybackTest::failures_data()
{
    QTest::addColumn<QString>("address"); // {server}/ and {dir}/ stand for where they live
    QTest::addColumn<PlayerEngine::EndReason>("reason");

    using R = PlayerEngine::EndReason;
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 closed = probe.serverPort();
    QTest::newRow("nothing listens")
        << QStringLiteral("http://127.0.0.1:%1/gone.mp4").arg(closed) << R::CannotOpen;
    QTest::newRow("not on the server (404)")
        << QStringLiteral("{server}/missing.mp4") << R::CannotOpen;
    QTest::newRow("no such file") << QStringLiteral("{dir}/missing.mp4") << R::CannotOpen;
    QTest::newRow("not a clip") << QStringLiteral("{dir}/not-a-clip.mp4") << R::UnknownFormat;
    QTest::newRow("nothing to see or hear")
        << QStringLiteral("{dir}/subtitles-only.mkv") << R::NothingToPlay;
}

// Each failure of the engine, told apart; the next title still plays.
void PlaybackTest::failures()
{
    QFETCH(QString, address);
    QFETCH(PlayerEngine::EndReason, reason);

    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("not-a-clip.mp4")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'x'));
    text.close();
    QFile subtitles(dir.filePath(QStringLiteral("only.srt")));
    QVERIFY(subtitles.open(QIODevice::WriteOnly));
    subtitles.write("1\n00:00:00,000 --> 00:00:01,000\n字幕\n");
    subtitles.close();
    QVERIFY(runFfmpeg({QStringLiteral("-i"), subtitles.fileName(),
                       dir.filePath(QStringLiteral("subtitles-only.mkv"))}));
    address.replace(QStringLiteral("{server}/"), m_http->url(QString()))
        .replace(QStringLiteral("{dir}"), dir.path());

    const auto player = shownPlayer();
    QVERIFY(player);
    Playback *playback = player->playback();
    player->setUrl(address);
    QTRY_COMPARE_WITH_TIMEOUT(playback->phase(), Phase::Failed, 30000);
    QCOMPARE(playback->failure().cause, Playback::FailureCause::Ended);
    QCOMPARE(playback->failure().reason, reason);
    QVERIFY(!player->playback()->isMoving());

    player->setUrl(clip(QStringLiteral("red.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);
}

void PlaybackTest::seekStopAndEnd()
{
    const auto player = shownPlayer();
    QVERIFY(player);
    Playback *playback = player->playback();
    auto *seek = named<QSlider>(player.get(), QStringLiteral("进度"));
    auto *stop = named<QToolButton>(player.get(), QStringLiteral("停止"));
    QVERIFY(seek && stop);

    // Dragged and let go: the engine jumps there, and plays on to the end.
    player->setUrl(clip(QStringLiteral("green.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving() && player->playback()->position() > 0.2,
                             20000);
    seek->setSliderDown(true);
    seek->setValue(3500);
    seek->setSliderDown(false);
    QTRY_VERIFY(player->playback()->position() >= 3.5);
    QTRY_COMPARE_WITH_TIMEOUT(playback->phase(), Phase::Ended, 20000);
    QTRY_VERIFY(!player->playback()->isMoving());
    QTRY_COMPARE(videoCentre(player.get()), QColor(Qt::black));

    // Stop: the engine lets go of the clip, its picture goes.
    player->setUrl(clip(QStringLiteral("red.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);
    stop->click();
    QCOMPARE(playback->phase(), Phase::Stopped);
    QTRY_VERIFY(!player->playback()->isMoving());
    QTRY_COMPARE(videoCentre(player.get()), QColor(Qt::black));
    const double stoppedAt = player->playback()->position();
    // A fixed wait: an engine that has stopped says nothing more, so there is no event
    // to wait for before checking that it did not go on.
    QTest::qWait(500);
    QCOMPARE(player->playback()->position(), stoppedAt);
    QCOMPARE(playback->phase(), Phase::Stopped);
}

void PlaybackTest::resumesAfterDrop_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("dropped"); // the file whose first transfer breaks
    // mpv has FFmpeg reconnect the HTTP streams it opens itself; HLS segments are
    // taken up again only with the engine's stream-lavf-o options.
    QTest::newRow("progressive mp4") << QStringLiteral("blue.mp4") << QStringLiteral("blue.mp4");
    QTest::newRow("HLS segment") << QStringLiteral("hls/index.m3u8") << QStringLiteral("hls/2.ts");
}

void PlaybackTest::resumesAfterDrop()
{
    QFETCH(QString, address);
    QFETCH(QString, dropped);

    HttpFileServer server(m_served.path());
    server.ranges = true;
    QVERIFY(server.start());
    const qint64 cut = QFileInfo(m_served.filePath(dropped)).size() * 2 / 5;
    server.breakFirst(dropped, cut, HttpFileServer::Break::Cut);

    const auto player = shownPlayer();
    QVERIFY(player);
    Playback *playback = player->playback();
    // Until the title ends or fails.
    const auto over = [&] {
        return playback->phase() == Phase::Ended || playback->phase() == Phase::Failed;
    };
    double furthest = 0;
    QList<double> backwards;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] {
        const double now = player->playback()->position();
        // 0 means no position at all: the engine clears it as the title ends.
        if (over() || now == 0)
            return;
        if (now < furthest - 0.5)
            backwards.append(now);
        furthest = qMax(furthest, now);
    });
    sampler.start(20);
    player->setUrl(server.url(address));
    QTRY_VERIFY_WITH_TIMEOUT(over(), 30000);

    QCOMPARE(playback->phase(), Phase::Ended);
    // The transfer was taken up again where it broke, and playback went on to the end
    // of the 5 s clip without starting over.
    const bool resumed = std::any_of(
        server.requests.cbegin(), server.requests.cend(),
        [&](const HttpFileServer::Request &r) { return r.path == dropped && r.rangeStart == cut; });
    QVERIFY2(resumed, "no request for the rest of the broken transfer");
    QVERIFY2(furthest > 4.5, qPrintable(QString::number(furthest)));
    QVERIFY2(backwards.isEmpty(), qPrintable(QString::number(backwards.value(0))));
}

void PlaybackTest::deadStream_data()
{
    QTest::addColumn<HttpFileServer::Break>("how");
    QTest::addColumn<int>("percent"); // of the clip served before the break
    QTest::addColumn<bool>("ranges");
    QTest::addColumn<Playback::Phase>("before"); // until it gives up
    QTest::newRow("silent from the start")
        << HttpFileServer::Break::Hang << 0 << true << Phase::Opening;
    QTest::newRow("silent part-way")
        << HttpFileServer::Break::Hang << 40 << true << Phase::Buffering;
    QTest::newRow("cut off by a server without byte ranges")
        << HttpFileServer::Break::Cut << 40 << false << Phase::Playing;
}

void PlaybackTest::deadStream()
{
    QFETCH(HttpFileServer::Break, how);
    QFETCH(int, percent);
    QFETCH(bool, ranges);
    QFETCH(Playback::Phase, before);

    HttpFileServer server(m_served.path());
    server.ranges = ranges;
    QVERIFY(server.start());
    const QString name = QStringLiteral("blue.mp4");
    server.breakFirst(name, QFileInfo(m_served.filePath(name)).size() * percent / 100, how);

    const auto player = shownPlayer();
    QVERIFY(player);
    Playback *playback = player->playback();
    player->setUrl(server.url(name));
    QTRY_COMPARE_WITH_TIMEOUT(playback->phase(), before, 20000);
    // Waiting part-way, the status can say how far the cache has filled.
    if (before == Phase::Buffering)
        QVERIFY(playback->bufferFill() >= 0);
    // The player gives up within network-timeout of the data stopping, and says so.
    QTRY_COMPARE_WITH_TIMEOUT(playback->phase(), Phase::Failed,
                              playback->engine()->networkTimeoutMs() + 10000);
}

void PlaybackTest::remotePlaylist_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text"); // %1: the directory of the local clips
    const auto row = [](const char *tag, const char *name, const char *entry) {
        QTest::newRow(tag) << QString::fromLatin1(name)
                           << QStringLiteral("#EXTM3U\n") + QString::fromLatin1(entry);
    };
    row("local path", "list.m3u", "%1/red.mp4\n");
    row("file URL", "list.m3u", "file://%1/red.mp4\n");
    row("av://", "list.m3u", "av://lavfi:color=c=red:size=320x240\n");
    row("lavf://", "list.m3u", "lavf://%1/red.mp4\n");
    row("edl:// of a local clip", "list.m3u", "edl://%1/red.mp4,0,5\n");
    row("HLS with a local segment", "list.m3u8",
        "#EXT-X-TARGETDURATION:5\n#EXTINF:5,\nfile://%1/red.mp4\n#EXT-X-ENDLIST\n");
    row("nothing in it", "list.m3u", "");
}

void PlaybackTest::remotePlaylist()
{
    QFETCH(QString, name);
    QFETCH(QString, text);

    QTemporaryDir served;
    QFile list(served.filePath(name));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(text.replace(QStringLiteral("%1"), m_media.absolutePath()).toUtf8());
    list.close();
    HttpFileServer server(served.path());
    server.ranges = true;
    QVERIFY(server.start());

    const auto player = shownPlayer();
    QVERIFY(player);
    QSignalSpy playing(player.get(), &VideoPlayer::playingChanged);
    player->setUrl(server.url(name));
    // A playlist from the network opens nothing local: its entry is refused (or it
    // has none), and the player says so instead of going quiet.
    QTRY_COMPARE_WITH_TIMEOUT(player->playback()->phase(), Phase::Failed, 20000);
    QCOMPARE(server.requests.value(0).path, name);
    QCOMPARE(playing.size(), 0);
    QCOMPARE(videoCentre(player.get()), QColor(Qt::black));
}

void PlaybackTest::adaptiveStream_data()
{
    QTest::addColumn<QString>("playlist");
    QTest::addColumn<quint64>("maxBitrate");
    QTest::addColumn<QSize>("size");        // invalid: any
    QTest::addColumn<QString>("rendition"); // the one whose segments are fetched
    QTest::addColumn<QString>("other");     // opened to be looked at, and no further; empty: any
    QTest::addColumn<double>("seekTo");     // 0: none
    QTest::newRow("the engine's choice")
        << QStringLiteral("abr/master.m3u8") << quint64(0) << QSize(1280, 720)
        << QStringLiteral("abr/v0_") << QStringLiteral("abr/v1_") << 7.0;
    QTest::newRow("capped between the two")
        << QStringLiteral("abr/master.m3u8") << quint64(1000000) << QSize(640, 360)
        << QStringLiteral("abr/v1_") << QStringLiteral("abr/v0_") << 7.0;
    QTest::newRow("capped above both")
        << QStringLiteral("abr/master.m3u8") << quint64(5000000) << QSize(1280, 720)
        << QStringLiteral("abr/v0_") << QStringLiteral("abr/v1_") << 7.0;
    // Missing from both renditions: 自动 leaves the first for the second, which lacks it
    // too, and the title plays on past the gap.
    QTest::newRow("a segment missing from the origin")
        << QStringLiteral("abr-gap/master.m3u8") << quint64(0) << QSize()
        << QStringLiteral("abr-gap/v") << QString() << 0.0;
}

// An HLS master playlist over HTTP: the rendition the cap allows plays, the status
// says which, seeking works, and it plays to its end, past a segment the origin lost.
void PlaybackTest::adaptiveStream()
{
    QFETCH(QString, playlist);
    QFETCH(quint64, maxBitrate);
    QFETCH(QSize, size);
    QFETCH(QString, rendition);
    QFETCH(QString, other);
    QFETCH(double, seekTo);

    m_http->requests.clear();
    const auto player = shownPlayer();
    QVERIFY(player);
    Playback *playback = player->playback();
    player->playback()->setMaxBitrate(maxBitrate);
    QSignalSpy phases(playback, &Playback::phaseChanged);
    player->setUrl(m_http->url(playlist));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);
    if (size.isValid())
        QTRY_COMPARE_WITH_TIMEOUT(playback->rendition(), size, 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(videoCentre(player.get()).green() > 200 &&
                                  videoCentre(player.get()).red() < 60,
                              qPrintable(videoCentre(player.get()).name()), 10000);
    if (seekTo > 0) {
        player->playback()->seekTo(seekTo);
        QTRY_VERIFY_WITH_TIMEOUT(
            player->playback()->position() >= seekTo && player->playback()->isMoving(), 10000);
    }
    double reached = 0;
    QTRY_VERIFY_WITH_TIMEOUT((reached = std::max(reached, player->playback()->position()),
                              playback->phase() == Phase::Ended),
                             30000);
    QVERIFY2(reached > 9, qPrintable(QString::number(reached)));
    QCOMPARE(phases.last().at(0).value<Playback::Phase>(), Phase::Ended);

    const QStringList asked = m_http->paths();
    QVERIFY2(std::any_of(asked.cbegin(), asked.cend(),
                         [&](const QString &path) {
                             return path.startsWith(rendition) && path.endsWith(u"004.ts");
                         }),
             qPrintable(asked.join(QLatin1Char(' '))));
    QVERIFY2(other.isEmpty() || !asked.contains(other + QStringLiteral("001.ts")),
             qPrintable(asked.join(QLatin1Char(' '))));
}

void PlaybackTest::resume_data()
{
    QTest::addColumn<QString>("steps"); // see resume()
    QTest::newRow("kept on pause, after a restart")
        << QStringLiteral("play A, from 0, seek 40, pause, restart, play A, from 40");
    QTest::newRow("kept every 10 s while playing")
        << QStringLiteral("play A, from 0, seek 30, kept 30");
}

// Where a title got to, as the engine reports it when the title is played again (the
// rules themselves are in tst_playerrules and, with a fake engine, tst_playbackmodel).
// Steps: play TITLE (a 90 s clip), from SECONDS (where playback starts, and what the
// status has to say of it), seek SECONDS, pause, restart (a new player, as after
// closing the program), kept SECONDS (what the memory file holds for A by then).
void PlaybackTest::resume()
{
    QFETCH(QString, steps);

    std::unique_ptr<VideoPlayer> player;
    double announced = -1; // where it went on from, as the status has it at the first frame
    const auto start = [&] {
        player = shownPlayer();
        if (!player)
            return false;
        Playback *playback = player->playback();
        connect(playback, &Playback::phaseChanged, this, [&announced, playback](Phase phase) {
            if (phase == Phase::Playing && announced < 0)
                announced = playback->resumedFrom();
        });
        return true;
    };
    QVERIFY(start());

    for (const QString &step : steps.split(QStringLiteral(", "))) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString what = step.section(QLatin1Char(' '), 1);
        const double seconds = what.toDouble();
        if (verb == QLatin1String("play")) {
            announced = -1;
            player->setUrl(clip(QStringLiteral("yellow90.mp4")), what.toUtf8());
        } else if (verb == QLatin1String("from")) {
            // Once the first frame is up: the engine may not have reported a stop yet
            // when a title is played again.
            QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving() &&
                                         player->playback()->position() > 0 && announced >= 0,
                                     20000);
            const double at = player->playback()->position();
            QVERIFY2(at >= seconds - 0.3 && at < seconds + 2,
                     qPrintable(step + QStringLiteral(": ") + QString::number(at)));
            QCOMPARE(int(announced), int(seconds));
        } else if (verb == QLatin1String("seek")) {
            player->playback()->seekTo(seconds);
            QTRY_VERIFY(player->playback()->position() >= seconds &&
                        player->playback()->position() < seconds + 2);
        } else if (verb == QLatin1String("pause")) {
            player->playback()->pause();
            QTRY_COMPARE(player->playback()->phase(), Phase::Paused);
        } else if (verb == QLatin1String("restart")) {
            player.reset();
            QVERIFY(start());
        } else if (verb == QLatin1String("kept")) {
            const QByteArray key = PlayerMemory::keyOf("A");
            QTRY_VERIFY_WITH_TIMEOUT(PlayerMemory().position(key) >= seconds, 15000);
        } else {
            QFAIL(qPrintable(step));
        }
    }
}

// A file's chapters, as the engine lists them; the current one follows playback, and
// a jump lands on a chapter's start.
void PlaybackTest::chapters()
{
    const auto player = shownPlayer();
    QVERIFY(player);
    Playback *playback = player->playback();
    player->setUrl(m_served.filePath(QStringLiteral("chapters.mkv")));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);
    QTRY_COMPARE(playback->chapters().size(), 3);
    QCOMPARE(playback->chapters().at(1).title, QStringLiteral("相遇"));
    QCOMPARE(playback->chapters().at(2).from, 20.0);
    QTRY_COMPARE(playback->chapter(), 0);

    playback->setChapter(2);
    QTRY_COMPARE(playback->chapter(), 2);
    QTRY_VERIFY(player->playback()->position() >= 20 && player->playback()->position() < 22);
    playback->stepChapter(-1);
    // Back from a chapter's first seconds is the chapter before, as in mpv.
    QTRY_COMPARE(playback->chapter(), 1);

    // A clip without chapters has none (that stepping then does nothing is
    // tst_playbackmodel's).
    player->setUrl(clip(QStringLiteral("red30.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving() && player->playback()->position() > 0.5,
                             20000);
    QTRY_VERIFY(playback->chapters().isEmpty());
}

void PlaybackTest::audioOnly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("cover");
    QTest::newRow("with a cover picture") << QStringLiteral("covered.mp3") << true;
    QTest::newRow("without one") << QStringLiteral("tone.m4a") << false;
}

// A title with no picture shows its cover, or else its name and its time on black;
// either way the sound plays on.
void PlaybackTest::audioOnly()
{
    QFETCH(QString, file);
    QFETCH(bool, cover);

    const auto player = shownPlayer();
    QVERIFY(player);
    Playback *playback = player->playback();
    player->setUrl(m_served.filePath(file), "Tone", QStringLiteral("纯音乐 Tone"));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving() && player->playback()->position() > 0.5,
                             20000);
    QCOMPARE(playback->isAudioOnly(), !cover);
    QOpenGLWindow *surface = videoSurfaceOf(player.get());
    // How many of the picture's pixels are lit, and whether its corners are black.
    const auto lit = [&](const QImage &frame) {
        int count = 0;
        for (int y = 0; y < frame.height(); y += 2)
            for (int x = 0; x < frame.width(); x += 2)
                count += qGray(frame.pixel(x, y)) > 128;
        return count;
    };
    if (cover) {
        QTRY_VERIFY2_WITH_TIMEOUT(isNear(videoCentre(player.get()), Qt::red),
                                  qPrintable(videoCentre(player.get()).name()), 10000);
        return;
    }
    QImage first;
    QTRY_VERIFY_WITH_TIMEOUT((first = surface->grabFramebuffer(), lit(first) > 200), 10000);
    QCOMPARE(first.pixelColor(2, 2), QColor(Qt::black));
    QCOMPARE(first.pixelColor(first.width() - 3, first.height() - 3), QColor(Qt::black));
    // The time on it advances with the sound.
    const double at = player->playback()->position();
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->position() > at + 1.2, 5000);
    QTRY_VERIFY(surface->grabFramebuffer() != first);
}

// Without a sound device a title plays on, and the status says why nothing is heard;
// a device that appears meanwhile is the next title's, even one chosen while the first
// still plays on the engine's null output.
void PlaybackTest::soundDeviceComesLater()
{
    NoSoundDevice noDevice;
    QVERIFY(noDevice.isValid());
    const auto player = shownPlayer();
    QVERIFY(player);
    Playback *playback = player->playback();
    player->setUrl(clip(QStringLiteral("red30.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving() && player->playback()->position() > 1,
                             20000);
    QVERIFY(playback->isSoundDeviceMissing());
    QCOMPARE(player->statusText(), QStringLiteral("正在播放 · 没有可用的声音设备，静音播放"));

    if (!NoSoundDevice::canAppear())
        QSKIP("no sound device can be made to appear on this platform");
    noDevice.appear();
    player->setUrl(clip(QStringLiteral("green.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving() && player->playback()->position() > 1,
                             20000);
    QVERIFY(!playback->isSoundDeviceMissing());
    QCOMPARE(player->statusText(), QStringLiteral("正在播放"));
    // (Not played to its end: ALSA's null device may never say it has played the last
    // of the sound, which a card does.)
    player->playback()->stop();
}

QTEST_MAIN(PlaybackTest)
#include "tst_playback.moc"
