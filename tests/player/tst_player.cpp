// The player on a real display with the real engine, playing generated clips.

#include "EngineOptions.h"
#include "FlakyHttpServer.h"
#include "HttpFileServer.h"
#include "PlayerMemory.h"
#include "ShownWindow.h"
#include "VideoPlayer.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QMenu>
#include <QOpenGLWindow>
#include <QProcess>
#include <QSlider>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>

// Stands in for the desktop's screen saver on the test's private session bus.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QSet<uint> active;
    uint issued = 0;
public Q_SLOTS:
    uint Inhibit(const QString &, const QString &)
    {
        active.insert(++issued);
        return issued;
    }
    void UnInhibit(uint cookie) { active.remove(cookie); }
};

// A screen saver that answers Inhibit only when told to, as a busy desktop might.
class SlowScreenSaver : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // A connection of its own: QtDBus runs calls between objects of one connection
    // directly, without the bus, and a reply that waits would never come.
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("saver"));
    QList<QDBusMessage> waiting;
    QList<uint> released;
    void answer(uint cookie)
    {
        for (const QDBusMessage &call : std::exchange(waiting, {}))
            bus.send(call.createReply(cookie));
    }
public Q_SLOTS:
    uint Inhibit(const QString &, const QString &)
    {
        setDelayedReply(true);
        waiting.append(message());
        return 0;
    }
    void UnInhibit(uint cookie) { released.append(cookie); }
};

class PlayerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Each test starts as a first start does, remembering nothing.
    void init() { QVERIFY(QDir(m_state.filePath(QStringLiteral("vormila"))).removeRecursively()); }
    void addressGate_data();
    void addressGate();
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
    void controls();
    void contextMenu();
    void screenSaver();
    void noScreenSaver();
    void screenSaverAnswersLate();
    void keys_data();
    void keys();
    void resume_data();
    void resume();
    void rememberedSound();
    void stateFile();
    void tracks_data();
    void tracks();

private:
    // The colour at the centre of the video surface.
    static QColor centre();
    // Shows the player at the size it has in the program's window.
    static bool showAtSize(VideoPlayer &player);
    QString clip(const QString &name) const { return m_media.filePath(name); }
    // The engine's own network-timeout, in seconds.
    static int networkTimeout();
    // The menu that `open` brings up, as `read` finds it; closed after.
    void readMenu(const std::function<void()> &open, const std::function<void(QMenu &)> &read);
    QDir m_media;
    QTemporaryDir m_served;
    HttpFileServer *m_http = nullptr;
    QTemporaryDir m_state; // XDG_STATE_HOME: what the players remember
};

void PlayerTest::initTestCase()
{
    // What the players remember goes here, never to the user's own state.
    QVERIFY(m_state.isValid());
    qputenv("XDG_STATE_HOME", m_state.path().toUtf8());
    const QString media = qEnvironmentVariable("VORMILA_TEST_MEDIA");
    if (media.isEmpty() || !QDir(media).exists(QStringLiteral("red.mp4")))
        QFAIL("VORMILA_TEST_MEDIA must name the generated clips: run the tests with scripts/test");
    m_media = QDir(media);
    // The web server's files: a clip under its own name, and one under a name that
    // needs encoding in a URL.
    QVERIFY(m_served.isValid());
    QVERIFY(QFile::copy(clip(QStringLiteral("blue.mp4")),
                        m_served.filePath(QStringLiteral("blue.mp4"))));
    QVERIFY(QFile::copy(clip(QStringLiteral("blue.mp4")),
                        m_served.filePath(QStringLiteral("蓝色 第1集.mp4"))));
    m_http = new HttpFileServer(m_served.path(), this);
    QVERIFY(m_http->start());
    // The blue clip again as HLS, in one-second segments.
    QProcess ffmpeg;
    ffmpeg.setWorkingDirectory(m_served.path());
    QVERIFY(QDir(m_served.path()).mkdir(QStringLiteral("hls")));
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringLiteral("-nostdin -loglevel error -i blue.mp4 -c:v libx264 -preset "
                                "ultrafast -g 25 -c:a copy -f hls -hls_time 1 -hls_playlist_type "
                                "vod -hls_segment_filename hls/%d.ts hls/index.m3u8")
                     .split(QLatin1Char(' ')));
    QVERIFY2(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0,
             ffmpeg.readAllStandardError().constData());

    // A green clip as an HLS origin serves one: a master playlist and two renditions,
    // 1280×720 at 2 Mbit/s and 640×360 at 500 kbit/s, in two-second segments. Then
    // the same with the third segment of each gone from the origin.
    QVERIFY(QDir(m_served.path()).mkdir(QStringLiteral("abr")));
    ffmpeg.setWorkingDirectory(m_served.filePath(QStringLiteral("abr")));
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"),
                  QStringLiteral("-loglevel"),
                  QStringLiteral("error"),
                  QStringLiteral("-f"),
                  QStringLiteral("lavfi"),
                  QStringLiteral("-i"),
                  QStringLiteral("color=c=0x00ff00:size=1280x720:rate=25:duration=10"),
                  QStringLiteral("-filter_complex"),
                  QStringLiteral("[0:v]split=2[a][b];[b]scale=640:360[b2]"),
                  QStringLiteral("-map"),
                  QStringLiteral("[a]"),
                  QStringLiteral("-map"),
                  QStringLiteral("[b2]"),
                  QStringLiteral("-c:v"),
                  QStringLiteral("libx264"),
                  QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"),
                  QStringLiteral("-g"),
                  QStringLiteral("50"),
                  QStringLiteral("-b:v:0"),
                  QStringLiteral("2000k"),
                  QStringLiteral("-b:v:1"),
                  QStringLiteral("500k"),
                  QStringLiteral("-f"),
                  QStringLiteral("hls"),
                  QStringLiteral("-hls_time"),
                  QStringLiteral("2"),
                  QStringLiteral("-hls_playlist_type"),
                  QStringLiteral("vod"),
                  QStringLiteral("-master_pl_name"),
                  QStringLiteral("master.m3u8"),
                  QStringLiteral("-var_stream_map"),
                  QStringLiteral("v:0 v:1"),
                  QStringLiteral("-hls_segment_filename"),
                  QStringLiteral("v%v_%03d.ts"),
                  QStringLiteral("v%v.m3u8")});
    QVERIFY2(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0,
             ffmpeg.readAllStandardError().constData());
    const QDir abr(m_served.filePath(QStringLiteral("abr")));
    QVERIFY(QDir(m_served.path()).mkdir(QStringLiteral("abr-gap")));
    for (const QString &name : abr.entryList(QDir::Files))
        if (!name.endsWith(QLatin1String("_002.ts")))
            QVERIFY(QFile::copy(abr.filePath(name),
                                m_served.filePath(QStringLiteral("abr-gap/") + name)));
    ffmpeg.setWorkingDirectory(m_served.path());

    // A clip with two audio tracks of different tones and a subtitle track, in Matroska,
    // which keeps the tracks' names (mp4 drops them). The subtitles' file is not named
    // after the clip: the engine would load it as subtitles of their own.
    QFile subtitles(m_served.filePath(QStringLiteral("subtitles.srt")));
    QVERIFY(subtitles.open(QIODevice::WriteOnly));
    subtitles.write(QStringLiteral("1\n00:00:00,000 --> 00:00:30,000\n你好\n").toUtf8());
    subtitles.close();
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        QStringLiteral("-nostdin -loglevel error -f lavfi -i "
                       "color=c=0x808080:size=160x120:rate=10 -f lavfi -i "
                       "sine=frequency=300 -f lavfi -i sine=frequency=1200 -i subtitles.srt "
                       "-t 30 -map 0 -map 1 -map 2 -map 3 -c:v libx264 -preset ultrafast "
                       "-pix_fmt yuv420p -c:a aac -c:s srt "
                       "-metadata:s:a:0 title=低音 -metadata:s:a:0 language=chi "
                       "-metadata:s:a:1 title=高音 -metadata:s:a:1 language=eng "
                       "-metadata:s:s:0 title=中文 -disposition:s:0 default tracks.mkv")
            .split(QLatin1Char(' ')));
    QVERIFY2(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0,
             ffmpeg.readAllStandardError().constData());
}

int PlayerTest::networkTimeout()
{
    for (const auto &[name, value] : EngineOptions)
        if (qstrcmp(name, "network-timeout") == 0)
            return QByteArray(value).toInt();
    return 0;
}

void PlayerTest::addressGate_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("playable");
    const auto row = [](const char *address, bool playable) {
        QTest::newRow(address) << QString::fromUtf8(address) << playable;
    };
    row("http://example.org/a.mp4", true);
    row("HTTPS://example.org/a.mp4", true);
    row("rtsp://cam.example/live", true);
    row("rtsps://cam.example/live", true);
    row("rtmp://media.example/app/stream", true);
    row("rtmps://media.example/app/stream", true);
    row("mms://media.example/a", true);
    row("mmsh://media.example/a", true);
    row("mmst://media.example/a", true);
    row("file:///srv/films/a.mp4", true);
    row("/srv/电影/星际穿越.mp4", true);
    row("http://example.org/电影 第1集.mp4", true);
    row("file:///srv/电影/第 1 集.mp4", true);
    row("", false);
    row("relative/a.mp4", false);
    row("http:///nohost.mp4", false);
    row("av://lavfi:color", false);
    row("lavfi://color", false);
    row("edl://a.mp4,0,1", false);
    row("fd://0", false);
    row("memory://abc", false);
    row("mf://*.jpg", false);
    row("ytdl://abc", false);
    row("C:\\films\\a.mp4", false);
}

void PlayerTest::addressGate()
{
    QFETCH(QString, address);
    QFETCH(bool, playable);
    QCOMPARE(VideoPlayer::isPlayableAddress(address), playable);
}

bool PlayerTest::showAtSize(VideoPlayer &player)
{
    player.resize(800, 600);
    player.show();
    return QTest::qWaitForWindowExposed(&player);
}

QColor PlayerTest::centre()
{
    const QImage frame = videoSurface()->grabFramebuffer();
    return frame.pixelColor(frame.width() / 2, frame.height() / 2);
}

void PlayerTest::playsClip_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<bool>("overHttp");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("red file") << QStringLiteral("red.mp4") << false << QColor(Qt::red);
    QTest::newRow("green file") << QStringLiteral("green.mp4") << false << QColor(Qt::green);
    QTest::newRow("blue over http") << QStringLiteral("blue.mp4") << true << QColor(Qt::blue);
    QTest::newRow("over http, name with a space")
        << QStringLiteral("蓝色 第1集.mp4") << true << QColor(Qt::blue);
}

void PlayerTest::playsClip()
{
    QFETCH(QString, clip);
    QFETCH(bool, overHttp);
    QFETCH(QColor, colour);

    VideoPlayer player;
    QVERIFY(showAtSize(player));
    player.setUrl(overHttp ? m_http->url(clip) : this->clip(clip));

    QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(player.position() > 0.3, 20000);
    const auto near = [](int a, int b) { return qAbs(a - b) < 40; };
    QTRY_VERIFY2_WITH_TIMEOUT(near(centre().red(), colour.red()) &&
                                  near(centre().green(), colour.green()) &&
                                  near(centre().blue(), colour.blue()),
                              qPrintable(centre().name()), 10000);
    QCOMPARE(player.statusText(), QStringLiteral("正在播放"));
    if (overHttp)
        QVERIFY(m_http->requests.contains(clip));
}

void PlayerTest::refusedAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("status");
    QTest::newRow("engine pseudo-protocol") << QStringLiteral("av://lavfi:testsrc")
                                            << QStringLiteral("不支持的地址：av://lavfi:testsrc");
    QTest::newRow("empty") << QString() << QStringLiteral("没有可播放的地址");
}

void PlayerTest::refusedAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, status);

    VideoPlayer player;
    QVERIFY(showAtSize(player));
    player.setUrl(clip(QStringLiteral("red.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), 20000);

    // A refused address stops what was playing and is never handed to the engine.
    player.setUrl(address);
    QCOMPARE(player.statusText(), status);
    QTRY_VERIFY(!player.isPlaying());
    // The previous title's last picture does not stay behind.
    QTRY_COMPARE(centre(), QColor(Qt::black));
    QTest::qWait(300);
    QVERIFY(!player.isPlaying());
    QCOMPARE(player.statusText(), status);
}

void PlayerTest::failures_data()
{
    QTest::addColumn<QString>("address"); // {server}/ and {dir}/ stand for where they live
    QTest::addColumn<QString>("status");

    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 closed = probe.serverPort();
    QTest::newRow("nothing listens") << QStringLiteral("http://127.0.0.1:%1/gone.mp4").arg(closed)
                                     << QStringLiteral("无法播放：无法打开该地址");
    QTest::newRow("not on the server (404)")
        << QStringLiteral("{server}/missing.mp4") << QStringLiteral("无法播放：无法打开该地址");
    QTest::newRow("no such file") << QStringLiteral("{dir}/missing.mp4")
                                  << QStringLiteral("无法播放：无法打开该地址");
    QTest::newRow("not a clip") << QStringLiteral("{dir}/not-a-clip.mp4")
                                << QStringLiteral("无法播放：无法识别的媒体格式");
    QTest::newRow("nothing to see or hear") << QStringLiteral("{dir}/subtitles-only.mkv")
                                            << QStringLiteral("无法播放：其中没有可播放的音视频");
}

// Each failure of the engine in the user's words; the next title still plays.
void PlayerTest::failures()
{
    QFETCH(QString, address);
    QFETCH(QString, status);

    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("not-a-clip.mp4")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'x'));
    text.close();
    QFile subtitles(dir.filePath(QStringLiteral("only.srt")));
    QVERIFY(subtitles.open(QIODevice::WriteOnly));
    subtitles.write("1\n00:00:00,000 --> 00:00:01,000\n字幕\n");
    subtitles.close();
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-i"), subtitles.fileName(),
                  dir.filePath(QStringLiteral("subtitles-only.mkv"))});
    QVERIFY(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0);
    address.replace(QStringLiteral("{server}/"), m_http->url(QString()))
        .replace(QStringLiteral("{dir}"), dir.path());

    VideoPlayer player;
    QVERIFY(showAtSize(player));
    player.setUrl(address);
    QTRY_COMPARE_WITH_TIMEOUT(player.statusText(), status, 30000);
    QVERIFY(!player.isPlaying());

    player.setUrl(clip(QStringLiteral("red.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), 20000);
}

void PlayerTest::seekStopAndEnd()
{
    VideoPlayer player;
    QVERIFY(showAtSize(player));
    QSlider *seek = nullptr;
    for (auto *s : player.findChildren<QSlider *>())
        if (s->accessibleName() == QStringLiteral("进度"))
            seek = s;
    QToolButton *stop = nullptr;
    for (auto *b : player.findChildren<QToolButton *>())
        if (b->accessibleName() == QStringLiteral("停止"))
            stop = b;
    QVERIFY(seek && stop);

    // Dragged and let go: the engine jumps there, and plays on to the end.
    player.setUrl(clip(QStringLiteral("green.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying() && player.position() > 0.2, 20000);
    seek->setSliderDown(true);
    seek->setValue(3500);
    seek->setSliderDown(false);
    QTRY_VERIFY(player.position() >= 3.5);
    QTRY_COMPARE_WITH_TIMEOUT(player.statusText(), QStringLiteral("播放结束"), 20000);
    QTRY_VERIFY(!player.isPlaying());
    QTRY_COMPARE(centre(), QColor(Qt::black));

    // Stop: the engine lets go of the clip, its picture goes.
    player.setUrl(clip(QStringLiteral("red.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), 20000);
    stop->click();
    QCOMPARE(player.statusText(), QStringLiteral("已停止"));
    QTRY_VERIFY(!player.isPlaying());
    QTRY_COMPARE(centre(), QColor(Qt::black));
    const double stoppedAt = player.position();
    QTest::qWait(500);
    QCOMPARE(player.position(), stoppedAt);
}

void PlayerTest::resumesAfterDrop_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("dropped"); // the file whose first transfer breaks
    // mpv has FFmpeg reconnect the HTTP streams it opens itself; HLS segments are
    // taken up again only with the engine's stream-lavf-o options.
    QTest::newRow("progressive mp4") << QStringLiteral("blue.mp4") << QStringLiteral("blue.mp4");
    QTest::newRow("HLS segment") << QStringLiteral("hls/index.m3u8") << QStringLiteral("hls/2.ts");
}

void PlayerTest::resumesAfterDrop()
{
    QFETCH(QString, address);
    QFETCH(QString, dropped);

    FlakyHttpServer server(m_served.path());
    QVERIFY(server.start());
    const qint64 cut = QFileInfo(m_served.filePath(dropped)).size() * 2 / 5;
    server.breakFirst(dropped, cut, FlakyHttpServer::Break::Cut);

    VideoPlayer player;
    QVERIFY(showAtSize(player));
    // Until the title ends or fails: 正在打开…, 正在缓冲…, 正在播放 go on.
    const auto over = [&] { return !player.statusText().startsWith(QStringLiteral("正在")); };
    double furthest = 0;
    QList<double> backwards;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] {
        const double now = player.position();
        // 0 means no position at all: the engine clears it as the title ends.
        if (over() || now == 0)
            return;
        if (now < furthest - 0.5)
            backwards.append(now);
        furthest = qMax(furthest, now);
    });
    sampler.start(20);
    player.setUrl(server.url(address));
    QTRY_VERIFY_WITH_TIMEOUT(over(), 30000);

    QCOMPARE(player.statusText(), QStringLiteral("播放结束"));
    // The transfer was taken up again where it broke, and playback went on to the end
    // of the 5 s clip without starting over.
    const bool resumed = std::any_of(server.requests.cbegin(), server.requests.cend(),
                                     [&](const FlakyHttpServer::Request &r) {
                                         return r.path == dropped && r.rangeStart == cut;
                                     });
    QVERIFY2(resumed, "no request for the rest of the broken transfer");
    QVERIFY2(furthest > 4.5, qPrintable(QString::number(furthest)));
    QVERIFY2(backwards.isEmpty(), qPrintable(QString::number(backwards.value(0))));
}

void PlayerTest::deadStream_data()
{
    QTest::addColumn<FlakyHttpServer::Break>("how");
    QTest::addColumn<int>("percent"); // of the clip served before the break
    QTest::addColumn<bool>("ranges");
    QTest::addColumn<QString>("before"); // what the status says before it gives up
    QTest::newRow("silent from the start")
        << FlakyHttpServer::Break::Hang << 0 << true << QStringLiteral("^正在打开…$");
    QTest::newRow("silent part-way")
        << FlakyHttpServer::Break::Hang << 40 << true << QStringLiteral("^正在缓冲 \\d+%$");
    QTest::newRow("cut off by a server without byte ranges")
        << FlakyHttpServer::Break::Cut << 40 << false << QStringLiteral("^正在播放$");
}

void PlayerTest::deadStream()
{
    QFETCH(FlakyHttpServer::Break, how);
    QFETCH(int, percent);
    QFETCH(bool, ranges);
    QFETCH(QString, before);

    FlakyHttpServer server(m_served.path());
    server.ranges = ranges;
    QVERIFY(server.start());
    const QString name = QStringLiteral("blue.mp4");
    server.breakFirst(name, QFileInfo(m_served.filePath(name)).size() * percent / 100, how);

    VideoPlayer player;
    QVERIFY(showAtSize(player));
    player.setUrl(server.url(name));
    const QRegularExpression waiting(before);
    QTRY_VERIFY2_WITH_TIMEOUT(waiting.match(player.statusText()).hasMatch(),
                              qPrintable(player.statusText()), 20000);
    // The player gives up within network-timeout of the data stopping, and says so.
    QTRY_VERIFY2_WITH_TIMEOUT(player.statusText().startsWith(QStringLiteral("无法播放：")),
                              qPrintable(player.statusText()), (networkTimeout() + 10) * 1000);
}

void PlayerTest::remotePlaylist_data()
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

void PlayerTest::remotePlaylist()
{
    QFETCH(QString, name);
    QFETCH(QString, text);

    QTemporaryDir served;
    QFile list(served.filePath(name));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(text.replace(QStringLiteral("%1"), m_media.absolutePath()).toUtf8());
    list.close();
    FlakyHttpServer server(served.path());
    QVERIFY(server.start());

    VideoPlayer player;
    QVERIFY(showAtSize(player));
    QSignalSpy playing(&player, &VideoPlayer::playingChanged);
    player.setUrl(server.url(name));
    // A playlist from the network opens nothing local: its entry is refused (or it
    // has none), and the player says so instead of going quiet.
    QTRY_VERIFY2_WITH_TIMEOUT(player.statusText().startsWith(QStringLiteral("无法播放：")),
                              qPrintable(player.statusText()), 20000);
    QCOMPARE(server.requests.value(0).path, name);
    QCOMPARE(playing.size(), 0);
    QCOMPARE(centre(), QColor(Qt::black));
}

void PlayerTest::adaptiveStream_data()
{
    QTest::addColumn<QString>("playlist");
    QTest::addColumn<quint64>("maxBitrate");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("rendition"); // the one whose segments are fetched
    QTest::addColumn<QString>("other");     // opened to be looked at, and no further
    QTest::addColumn<double>("seekTo");     // 0: none
    QTest::newRow("the engine's choice")
        << QStringLiteral("abr/master.m3u8") << quint64(0) << QStringLiteral("正在播放（1280×720）")
        << QStringLiteral("abr/v0_") << QStringLiteral("abr/v1_") << 7.0;
    QTest::newRow("capped between the two")
        << QStringLiteral("abr/master.m3u8") << quint64(1000000)
        << QStringLiteral("正在播放（640×360）") << QStringLiteral("abr/v1_")
        << QStringLiteral("abr/v0_") << 7.0;
    QTest::newRow("capped above both")
        << QStringLiteral("abr/master.m3u8") << quint64(5000000)
        << QStringLiteral("正在播放（1280×720）") << QStringLiteral("abr/v0_")
        << QStringLiteral("abr/v1_") << 7.0;
    QTest::newRow("a segment missing from the origin")
        << QStringLiteral("abr-gap/master.m3u8") << quint64(0)
        << QStringLiteral("正在播放（1280×720）") << QStringLiteral("abr-gap/v0_")
        << QStringLiteral("abr-gap/v1_") << 0.0;
}

// An HLS master playlist over HTTP: the rendition the cap allows plays, the status
// says which, seeking works, and it plays to its end, past a segment the origin lost.
void PlayerTest::adaptiveStream()
{
    QFETCH(QString, playlist);
    QFETCH(quint64, maxBitrate);
    QFETCH(QString, status);
    QFETCH(QString, rendition);
    QFETCH(QString, other);
    QFETCH(double, seekTo);

    m_http->requests.clear();
    VideoPlayer player;
    QVERIFY(showAtSize(player));
    player.setMaxBitrate(maxBitrate);
    QSignalSpy statuses(&player, &VideoPlayer::statusChanged);
    player.setUrl(m_http->url(playlist));
    QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(player.statusText(), status, 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(centre().green() > 200 && centre().red() < 60,
                              qPrintable(centre().name()), 10000);
    if (seekTo > 0) {
        player.seekTo(seekTo);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() >= seekTo && player.isPlaying(), 10000);
    }
    double reached = 0;
    QTRY_VERIFY_WITH_TIMEOUT((reached = std::max(reached, player.position()),
                              player.statusText() == QStringLiteral("播放结束")),
                             30000);
    QVERIFY2(reached > 9, qPrintable(QString::number(reached)));
    QCOMPARE(statuses.last().at(0).toString(), QStringLiteral("播放结束"));

    QVERIFY2(m_http->requests.contains(rendition + QStringLiteral("004.ts")),
             qPrintable(m_http->requests.join(QLatin1Char(' '))));
    QVERIFY2(!m_http->requests.contains(other + QStringLiteral("001.ts")),
             qPrintable(m_http->requests.join(QLatin1Char(' '))));
}

void PlayerTest::controls()
{
    VideoPlayer player;
    QVERIFY(showAtSize(player));

    QStringList names;
    for (QWidget *w : player.findChildren<QWidget *>())
        if (w->isVisible())
            names << w->accessibleName() << w->accessibleDescription();
    for (const char *expected : {"播放", "停止", "进度", "时间", "静音", "音量", "全屏", "状态"})
        QVERIFY2(names.contains(QString::fromUtf8(expected)), expected);
    QSlider *volume = nullptr;
    for (auto *s : player.findChildren<QSlider *>())
        if (s->accessibleName() == QStringLiteral("音量"))
            volume = s;
    QVERIFY(volume);
    QToolButton *mute = nullptr;
    for (auto *b : player.findChildren<QToolButton *>())
        if (b->accessibleName() == QStringLiteral("静音"))
            mute = b;
    QVERIFY(mute);
    // The engine's own volume, as it reports it.
    QTRY_COMPARE(player.volume(), 50);
    QVERIFY(!player.isMuted());

    player.setUrl(clip(QStringLiteral("green.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), 20000);

    // The slider and the mute button reach the engine.
    volume->setValue(30);
    QTRY_COMPARE(player.volume(), 30);
    mute->click();
    QTRY_VERIFY(player.isMuted());
    mute->click();
    QTRY_VERIFY(!player.isMuted());

    // Space pauses and resumes; the button says what a press will do.
    QWidget *pause = nullptr;
    for (auto *b : player.findChildren<QToolButton *>())
        if (b->accessibleName() == QStringLiteral("暂停"))
            pause = b;
    QVERIFY(pause);
    QTest::keyClick(&player, Qt::Key_Space);
    QTRY_VERIFY(!player.isPlaying());
    QTRY_COMPARE(player.statusText(), QStringLiteral("已暂停"));
    QCOMPARE(pause->accessibleName(), QStringLiteral("播放"));
    QTest::keyClick(&player, Qt::Key_Space);
    QTRY_VERIFY(player.isPlaying());

    // F and the full-screen button go through the one fullScreen property.
    QSignalSpy changes(&player, &VideoPlayer::fullScreenChanged);
    QTest::keyClick(&player, Qt::Key_F);
    QVERIFY(player.isFullScreen());
    QTest::keyClick(&player, Qt::Key_Escape);
    QVERIFY(!player.isFullScreen());
    QCOMPARE(changes.size(), 2);
}

void PlayerTest::contextMenu()
{
    VideoPlayer player;
    QVERIFY(showAtSize(player));
    // The engine's surface, once it is on screen.
    QVERIFY(videoSurface());
    QVERIFY(QTest::qWaitForWindowExposed(videoSurface()));

    // The menu runs its own loop: read it and close it from inside.
    QStringList entries;
    QTimer reader;
    connect(&reader, &QTimer::timeout, this, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *a : menu->actions())
                if (!a->isSeparator())
                    entries.append(a->text());
            menu->close();
        }
    });
    reader.start(50);
    QTest::mouseClick(videoSurface(), Qt::RightButton, {}, QPoint(100, 100));
    QTRY_COMPARE(entries, (QStringList{QStringLiteral("播放"), QStringLiteral("停止"),
                                       QStringLiteral("全屏"), QStringLiteral("静音"),
                                       QStringLiteral("音轨"), QStringLiteral("字幕"),
                                       QStringLiteral("播放速度"), QStringLiteral("章节")}));
    QVERIFY(!player.isFullScreen());
}

void PlayerTest::screenSaver()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY2(bus.isConnected(), "needs a session bus (ctest runs this under dbus-run-session)");
    FakeScreenSaver saver;
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                               QDBusConnection::ExportAllSlots));
    const auto unregister = qScopeGuard([&] {
        bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    });

    auto *player = new VideoPlayer;
    player->resize(800, 600);
    player->show();
    QVERIFY(QTest::qWaitForWindowExposed(player));
    QVERIFY(saver.active.isEmpty());

    player->setUrl(clip(QStringLiteral("red.mp4")));
    QTRY_COMPARE_WITH_TIMEOUT(saver.active.size(), 1, 20000);
    QTest::keyClick(player, Qt::Key_Space); // pause
    QTRY_VERIFY(saver.active.isEmpty());
    QTest::keyClick(player, Qt::Key_Space); // resume
    QTRY_COMPARE(saver.active.size(), 1);
    // The clip ends by itself.
    QTRY_VERIFY_WITH_TIMEOUT(saver.active.isEmpty(), 20000);
    QCOMPARE(saver.issued, 2u);

    player->setUrl(clip(QStringLiteral("green.mp4")));
    QTRY_COMPARE_WITH_TIMEOUT(saver.active.size(), 1, 20000);
    delete player; // closing the program releases it too
    QTRY_VERIFY(saver.active.isEmpty());
}

// No screen saver on the bus: nothing to inhibit, nothing said, the clip plays.
void PlayerTest::noScreenSaver()
{
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.ScreenSaver")));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    VideoPlayer player;
    QVERIFY(showAtSize(player));
    player.setUrl(clip(QStringLiteral("red.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying() && player.position() > 0.5, 20000);
    QTest::keyClick(&player, Qt::Key_Space);
    QTRY_VERIFY(!player.isPlaying());
}

// The player goes while its Inhibit call is still unanswered: the cookie that
// arrives afterwards is handed back at once.
void PlayerTest::screenSaverAnswersLate()
{
    SlowScreenSaver saver;
    QDBusConnection &bus = saver.bus;
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                               QDBusConnection::ExportAllSlots));
    const auto unregister = qScopeGuard([&] {
        bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    });

    auto *player = new VideoPlayer;
    QVERIFY(showAtSize(*player));
    player->setUrl(clip(QStringLiteral("red.mp4")));
    QTRY_COMPARE_WITH_TIMEOUT(saver.waiting.size(), 1, 20000);
    delete player;
    saver.answer(42);
    QTRY_COMPARE(saver.released, QList<uint>{42});
}

void PlayerTest::readMenu(const std::function<void()> &open,
                          const std::function<void(QMenu &)> &read)
{
    // The menu runs its own loop: read it and close it from inside.
    bool seen = false;
    QTimer reader;
    connect(&reader, &QTimer::timeout, this, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            seen = true;
            read(*menu);
            menu->close();
        }
    });
    reader.start(20);
    open();
    QTRY_VERIFY(seen);
}

void PlayerTest::keys_data()
{
    QTest::addColumn<QString>("focus"); // what has the keyboard: the player or the video
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("outcome");

    const struct
    {
        const char *tag;
        QKeySequence keys;
        const char *outcome;
    } rows[] = {
        {"Space plays", QKeySequence(Qt::Key_Space), "playing"},
        {"S stops", QKeySequence(Qt::Key_S), "stopped"},
        {"M mutes", QKeySequence(Qt::Key_M), "muted"},
        {"Up is louder", QKeySequence(Qt::Key_Up), "volume 55"},
        {"Down is quieter", QKeySequence(Qt::Key_Down), "volume 45"},
        {"Right goes 5 s on", QKeySequence(Qt::Key_Right), "position +5"},
        {"Left goes 5 s back", QKeySequence(Qt::Key_Left), "position -5"},
        {"F goes full screen", QKeySequence(Qt::Key_F), "full screen"},
        {"Esc comes back", QKeySequence(Qt::Key_F, Qt::Key_Escape), "windowed"},
        {"the Menu key opens the menu", QKeySequence(Qt::Key_Menu), "menu"},
        {"Shift+F10 opens the menu", QKeySequence(Qt::SHIFT | Qt::Key_F10), "menu"},
    };
    for (const char *focus : {"player", "video"})
        for (const auto &row : rows)
            QTest::addRow("%s: %s", focus, row.tag)
                << QString::fromLatin1(focus) << row.keys << QString::fromLatin1(row.outcome);
}

// The player's keys, with the player focused (as Tab leaves it) or the video (as a
// click leaves it), held to what the engine then reports.
void PlayerTest::keys()
{
    QFETCH(QString, focus);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, outcome);

    VideoPlayer player;
    QVERIFY(showAtSize(player));
    player.setUrl(clip(QStringLiteral("yellow90.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), 20000);
    player.seekTo(30);
    QTRY_VERIFY(player.position() >= 30);
    // Paused, the position holds still for the seeks to be measured.
    player.pause();
    QTRY_COMPARE(player.statusText(), QStringLiteral("已暂停"));
    QTRY_COMPARE(player.volume(), 50);
    QVERIFY(!player.isMuted());
    const double before = player.position();

    QWindow *keyboard = videoSurface();
    if (focus == QLatin1String("player")) {
        player.activateWindow();
        player.setFocus();
        QTRY_VERIFY(player.hasFocus());
        keyboard = player.windowHandle();
    }
    QSignalSpy fullScreen(&player, &VideoPlayer::fullScreenChanged);

    if (outcome == QLatin1String("menu")) {
        QPoint at;
        QStringList entries;
        readMenu([&] { QTest::keySequence(keyboard, keys); },
                 [&](QMenu &menu) {
                     at = menu.pos();
                     for (QAction *a : menu.actions())
                         entries.append(a->text());
                 });
        // At the centre of the video, as there is no mouse pointer to open it at.
        QCOMPARE(at, videoSurface()->mapToGlobal(
                         QPoint(videoSurface()->width() / 2, videoSurface()->height() / 2)));
        QVERIFY(entries.contains(QStringLiteral("播放速度")));
        return;
    }

    QTest::keySequence(keyboard, keys);
    if (outcome == QLatin1String("playing")) {
        QTRY_VERIFY(player.isPlaying());
    } else if (outcome == QLatin1String("stopped")) {
        QTRY_COMPARE(player.statusText(), QStringLiteral("已停止"));
        QTRY_COMPARE(player.position(), 0.0); // the engine let go of the clip
        QCOMPARE(player.state(), VideoPlayer::State::Stopped);
    } else if (outcome == QLatin1String("muted")) {
        QTRY_VERIFY(player.isMuted());
    } else if (outcome.startsWith(QLatin1String("volume "))) {
        QTRY_COMPARE(player.volume(), outcome.mid(7).toInt());
    } else if (outcome.startsWith(QLatin1String("position "))) {
        const double to = before + outcome.mid(9).toDouble();
        QTRY_VERIFY2(qAbs(player.position() - to) < 0.3,
                     qPrintable(QString::number(player.position())));
    } else if (outcome == QLatin1String("full screen")) {
        QVERIFY(player.isFullScreen());
    } else if (outcome == QLatin1String("windowed")) {
        QVERIFY(!player.isFullScreen());
        QCOMPARE(fullScreen.size(), 2);
    } else {
        QFAIL(qPrintable(outcome));
    }
}

void PlayerTest::resume_data()
{
    QTest::addColumn<QByteArray>("before"); // the state file before the first start; null: none
    QTest::addColumn<QString>("steps");     // see resume()

    const QByteArray none;
    QTest::newRow("kept on pause, after a restart")
        << none
        << QStringLiteral("play A, from 0, seek 40, pause, kept 40, restart, play A, from 40");
    QTest::newRow("kept on closing")
        << none << QStringLiteral("play A, from 0, seek 40, restart, play A, from 40");
    QTest::newRow("kept every 10 s while playing")
        << none << QStringLiteral("play A, from 0, seek 30, kept 30");
    QTest::newRow("kept by Stop: played again, it goes on")
        << none << QStringLiteral("play A, from 0, seek 40, stop, Space, from 40");
    QTest::newRow("switching titles")
        << none
        << QStringLiteral("play A, from 0, seek 40, play B, from 0, seek 20, play A, from 40, "
                          "play B, from 20");
    QTest::newRow("shorter than a minute")
        << none
        << QStringLiteral("play short, from 0, seek 20, pause, restart, play short, from 0");
    QTest::newRow("within the first 5 s")
        << none << QStringLiteral("play A, from 0, seek 3, pause, restart, play A, from 0");
    QTest::newRow("back within the first 5 s")
        << none << QStringLiteral("play A, from 0, seek 40, pause, seek 2, stop, play A, from 0");
    QTest::newRow("within the last 5 %")
        << none << QStringLiteral("play A, from 0, seek 87, pause, restart, play A, from 0");
    QTest::newRow("played to its end")
        << none << QStringLiteral("play A, from 0, seek 40, pause, Space, end, play A, from 0");

    // A damaged file is ignored, and replaced by the next save.
    const QString damaged =
        QStringLiteral("play A, from 0, sound 50, seek 40, pause, restart, play A, from 40");
    QTest::newRow("damaged: not JSON") << QByteArray("\0\xff\xfe{[", 5) << damaged;
    QTest::newRow("damaged: cut short")
        << QByteArray(R"({"volume":30,"muted":true,"titles":[{"key":")") << damaged;
    QTest::newRow("damaged: nonsense")
        << QByteArray(R"({"volume":"loud","muted":3,"titles":{"key":"A"}})") << damaged;
    QTest::newRow("damaged: empty") << QByteArray("") << damaged;
}

// Where a title got to, as the engine reports it when the title is played again.
// Steps: play TITLE (A and B are one 90 s clip, short a 30 s one), from SECONDS (where
// playback starts, and what the status says), seek SECONDS, pause, stop, Space, end
// (plays to the end), restart (a new player, as after closing the program), kept
// SECONDS (what the state file holds for A by then), sound VOLUME (and not muted).
void PlayerTest::resume()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, steps);

    if (!before.isNull()) {
        QVERIFY(QDir().mkpath(QFileInfo(PlayerMemory::defaultPath()).absolutePath()));
        QFile file(PlayerMemory::defaultPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    std::unique_ptr<VideoPlayer> player;
    QStringList said; // the status line, since the title was last opened
    const auto start = [&] {
        player = std::make_unique<VideoPlayer>();
        connect(player.get(), &VideoPlayer::statusChanged, this,
                [&](const QString &text) { said.append(text); });
        return showAtSize(*player);
    };
    QVERIFY(start());

    for (const QString &step : steps.split(QStringLiteral(", "))) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString what = step.section(QLatin1Char(' '), 1);
        const double seconds = what.toDouble();
        if (verb == QLatin1String("play")) {
            said.clear();
            player->setUrl(clip(what == QLatin1String("short") ? QStringLiteral("red30.mp4")
                                                               : QStringLiteral("yellow90.mp4")),
                           what.toUtf8());
        } else if (verb == QLatin1String("from")) {
            // Once the first frame is up (the status no longer says it is opening): the
            // engine may not have reported a stop yet when a title is played again.
            QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying() && player->position() > 0 &&
                                         player->statusText() != QStringLiteral("正在打开…"),
                                     20000);
            const double at = player->position();
            QVERIFY2(at >= seconds - 0.3 && at < seconds + 2,
                     qPrintable(step + QStringLiteral(": ") + QString::number(at)));
            const QString resumed =
                QStringLiteral("从 %1 继续播放")
                    .arg(QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("mm:ss")));
            if (seconds > 0)
                QVERIFY2(said.contains(resumed), qPrintable(said.join(QLatin1Char('|'))));
            else
                QVERIFY2(said.contains(QStringLiteral("正在播放")) &&
                             said.filter(QStringLiteral("继续播放")).isEmpty(),
                         qPrintable(said.join(QLatin1Char('|'))));
        } else if (verb == QLatin1String("seek")) {
            player->seekTo(seconds);
            QTRY_VERIFY(player->position() >= seconds && player->position() < seconds + 2);
        } else if (verb == QLatin1String("pause")) {
            player->pause();
            QTRY_COMPARE(player->statusText(), QStringLiteral("已暂停"));
        } else if (verb == QLatin1String("stop")) {
            player->stop();
            QTRY_COMPARE(player->statusText(), QStringLiteral("已停止"));
        } else if (verb == QLatin1String("Space")) {
            said.clear();
            QTest::keyClick(player.get(), Qt::Key_Space);
        } else if (verb == QLatin1String("end")) {
            player->seekTo(88);
            QTRY_COMPARE_WITH_TIMEOUT(player->statusText(), QStringLiteral("播放结束"), 20000);
        } else if (verb == QLatin1String("restart")) {
            player.reset();
            QVERIFY(start());
        } else if (verb == QLatin1String("kept")) {
            const QByteArray key = PlayerMemory::keyOf("A");
            QTRY_VERIFY_WITH_TIMEOUT(PlayerMemory().position(key) >= seconds, 15000);
        } else if (verb == QLatin1String("sound")) {
            QTRY_COMPARE(player->volume(), int(seconds));
            QVERIFY(!player->isMuted());
        } else {
            QFAIL(qPrintable(step));
        }
    }
}

// The volume and mute as they were left, from one start to the next.
void PlayerTest::rememberedSound()
{
    {
        VideoPlayer first;
        QVERIFY(showAtSize(first));
        first.setUrl(clip(QStringLiteral("green.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(first.isPlaying(), 20000);
        // The first start has the program's own.
        QTRY_COMPARE(first.volume(), 50);
        QVERIFY(!first.isMuted());
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&first, Qt::Key_Down);
        QTest::keyClick(&first, Qt::Key_M);
        QTRY_COMPARE(first.volume(), 35);
        QTRY_VERIFY(first.isMuted());
    }
    // What the player made is the user's alone.
    const QString path = PlayerMemory::defaultPath();
    QCOMPARE(QFile::permissions(path),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(QFile::permissions(QFileInfo(path).absolutePath()),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                 QFile::WriteUser | QFile::ExeUser);

    VideoPlayer second;
    QVERIFY(showAtSize(second));
    second.setUrl(clip(QStringLiteral("red.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(second.isPlaying(), 20000);
    QTRY_COMPARE(second.volume(), 35);
    QVERIFY(second.isMuted());
}

// At most MaxTitles are kept, the least recently played going first; the file and
// the directories made for it are the user's alone.
void PlayerTest::stateFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new/state/vormila/state.json"));
    const auto key = [](int i) { return PlayerMemory::keyOf(QByteArray::number(i)); };
    {
        PlayerMemory state(path);
        for (int i = 0; i < PlayerMemory::MaxTitles; ++i)
            state.setPosition(key(i), 10 + i);
        state.setPosition(key(0), 6); // played again: the most recent now
        state.setPosition(key(PlayerMemory::MaxTitles), 7);
        QVERIFY(PlayerMemory::writeFile(path, state.takeForSaving()));
    }
    const PlayerMemory read(path);
    QCOMPARE(read.position(key(0)), 6.0);
    QCOMPARE(read.position(key(1)), 0.0);
    QCOMPARE(read.position(key(2)), 12.0);
    QCOMPARE(read.position(key(PlayerMemory::MaxTitles)), 7.0);

    QCOMPARE(QFile::permissions(path),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    for (const char *made : {"new", "new/state", "new/state/vormila"})
        QVERIFY2(QFile::permissions(dir.filePath(QString::fromLatin1(made))) ==
                     (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                      QFile::WriteUser | QFile::ExeUser),
                 made);
}

void PlayerTest::tracks_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("entries"); // as a screen reader reads them
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("property"); // what the engine reports then
    QTest::addColumn<double>("value");

    const QStringList speeds{QStringLiteral("0.5×"), QStringLiteral("0.75×"),
                             QStringLiteral("1×"),   QStringLiteral("1.25×"),
                             QStringLiteral("1.5×"), QStringLiteral("2×")};
    QTest::newRow("the other audio track")
        << QStringLiteral("音轨")
        << QStringList{QStringLiteral("低音 [chi]"), QStringLiteral("高音 [eng]")}
        << QStringLiteral("低音 [chi]") << QStringLiteral("高音 [eng]") << QStringLiteral("aid")
        << 2.0;
    QTest::newRow("subtitles off")
        << QStringLiteral("字幕") << QStringList{QStringLiteral("关闭"), QStringLiteral("中文")}
        << QStringLiteral("中文") << QStringLiteral("关闭") << QStringLiteral("sid") << 0.0;
    QTest::newRow("half speed") << QStringLiteral("播放速度") << speeds << QStringLiteral("1×")
                                << QStringLiteral("0.5×") << QStringLiteral("speed") << 0.5;
    QTest::newRow("double speed") << QStringLiteral("播放速度") << speeds << QStringLiteral("1×")
                                  << QStringLiteral("2×") << QStringLiteral("speed") << 2.0;
}

// The menu's tracks and speeds are the engine's, the current one checked; a choice
// reaches the engine.
void PlayerTest::tracks()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);
    QFETCH(QString, current);
    QFETCH(QString, choice);
    QFETCH(QString, property);
    QFETCH(double, value);

    VideoPlayer player;
    QVERIFY(showAtSize(player));
    player.setUrl(m_served.filePath(QStringLiteral("tracks.mkv")));
    QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), 20000);
    QTRY_VERIFY(player.audioTrack() == 1 && player.subtitleTrack() == 1);
    QCOMPARE(player.speed(), 1.0);

    // Opens the menu with its key, reads the submenu and picks `pick` in it.
    const auto open = [&](const QString &pick, QStringList *names, QString *checked) {
        readMenu([&] { QTest::keyClick(&player, Qt::Key_Menu); },
                 [&](QMenu &top) {
                     QMenu *submenu = nullptr;
                     for (QAction *a : top.actions())
                         if (a->text() == menu)
                             submenu = a->menu();
                     if (!submenu)
                         return;
                     QAccessibleInterface *list = QAccessible::queryAccessibleInterface(submenu);
                     for (int i = 0; list && i < list->childCount(); ++i) {
                         names->append(list->child(i)->text(QAccessible::Name));
                         if (list->child(i)->state().checked)
                             *checked = names->last();
                     }
                     for (QAction *a : submenu->actions())
                         if (a->text() == pick)
                             a->trigger();
                 });
    };
    QStringList names;
    QString checked;
    open(choice, &names, &checked);
    QCOMPARE(names, entries);
    QCOMPARE(checked, current);

    const auto reported = [&] {
        return property == QLatin1String("aid")   ? player.audioTrack()
               : property == QLatin1String("sid") ? player.subtitleTrack()
                                                  : player.speed();
    };
    QTRY_COMPARE(reported(), value);
    names.clear();
    open(QString(), &names, &checked);
    QCOMPARE(checked, choice);
}

QTEST_MAIN(PlayerTest)
#include "tst_player.moc"
