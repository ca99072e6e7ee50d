// See before you seek: the frame over the seek bar from a clip whose colour tells the
// second, local, over HTTP and as HLS; the preview's engine let go; none for a live
// title; the film's frames while hovering. Screenshots, their pixels, name and the
// reasons they can fail; 播放信息 drawn and taken away.
//
// Run by tests/player/run-small-disks, which gives it a full folder and a read-only one.

#include "ControlBar.h"
#include "FakeEngine.h"
#include "HttpFileServer.h"
#include "PlayerActions.h"
#include "PlayerTesting.h"
#include "Screenshots.h"
#include "SeekPreview.h"
#include "StatusLine.h"
#include "VideoPlayer.h"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLWindow>
#include <QSlider>
#include <QStyle>
#include <QtTest>

namespace {

// The colour of second `second` of seconds.mp4: red for its bit 0, green 1, blue 2.
QColor colourOfSecond(int second)
{
    return QColor(second & 1 ? 255 : 0, second & 2 ? 255 : 0, second & 4 ? 255 : 0);
}

// Each channel full or empty, as in the clip: its colours, once encoded and decoded,
// are only that far from the pure ones.
bool isColourOfSecond(const QColor &seen, int second)
{
    const QColor want = colourOfSecond(second);
    const auto near = [](int got, int wanted) { return wanted ? got > 180 : got < 100; };
    return near(seen.red(), want.red()) && near(seen.green(), want.green()) &&
           near(seen.blue(), want.blue());
}

// The seek bar of the player, and the point on it of `seconds`.
QSlider *barOf(VideoPlayer *player)
{
    return named<QSlider>(player, QStringLiteral("进度"));
}

int xOf(QSlider *bar, double seconds)
{
    return QStyle::sliderPositionFromValue(bar->minimum(), bar->maximum(),
                                           static_cast<int>(seconds * 1000), bar->width());
}

// The pointer moved to `at` on `widget`, as the widget sees it. (The screen's own
// pointer stays in a corner: its moves would reach the window later, from wherever it
// was, mixed with these.)
void pointTo(QWidget *widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

void hoverAt(QSlider *bar, double seconds)
{
    pointTo(bar, QPoint(xOf(bar, seconds), bar->height() / 2));
}

// A preview engine that makes a frame of one colour at once, and counts what it is asked.
class FakePreview : public PreviewEngine
{
public:
    using PreviewEngine::PreviewEngine;
    QStringList asked;
    void open(const QString &address) override
    {
        asked << QStringLiteral("open ") + address;
        m_address = address;
    }
    // The frame carries the address it was made from.
    void request(double seconds, int width) override
    {
        asked << QStringLiteral("frame %1").arg(seconds);
        QImage frame(width, width * 3 / 4, QImage::Format_RGB32);
        frame.fill(colourOfSecond(static_cast<int>(seconds)));
        frame.setText(QStringLiteral("address"), m_address);
        QMetaObject::invokeMethod(
            this, [this, seconds, frame] { Q_EMIT frameReady(seconds, frame); },
            Qt::QueuedConnection);
    }

private:
    QString m_address;
};

// A seek bar over the fake engine, with its preview, whose engines are fakes too.
struct PreviewedBar
{
    FakeEngine *engine = new FakeEngine; // the playback's
    Playback playback{engine};
    QWidget window;
    QSlider *bar = new QSlider(Qt::Horizontal, &window);
    FakePreview *fake = nullptr; // the last preview engine made
    int made = 0;
    SeekPreview preview{&playback, bar, [this](QObject *parent) {
                            ++made;
                            return fake = new FakePreview(parent);
                        }};

    bool show()
    {
        bar->resize(400, 20);
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

} // namespace

class PreviewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup() { deleteLeftWindows(); }
    // The previews let go close on threads of their own: the process ends after them.
    void cleanupTestCase() { QVERIFY(PlayerEngine::waitForPreviews(20000)); }
    void frameOfTheTime_data();
    void frameOfTheTime();
    void engineLetGo();
    void engineLetGoOverAStalledStream();
    void noneForLive();
    void framesOfTheTitlePlaying();
    void filmKeepsItsFrames();
    void screenshot();
    void screenshotCannotBeSaved_data();
    void screenshotCannotBeSaved();
    void playbackInfo_data();
    void playbackInfo();

private:
    QString clip(const QString &name) const { return m_media.filePath(name); }
    // A player shown, playing `address` as `title`, paused once its first second runs.
    std::unique_ptr<VideoPlayer> pausedOn(const QString &address, const QString &title = {},
                                          const PlayerSettings &settings = {});

    QTemporaryDir m_state;
    QDir m_media;
    HttpFileServer *m_http = nullptr;
};

void PreviewTest::initTestCase()
{
    QVERIFY2(preparePlayerTests(m_state, m_media, QStringLiteral("seconds.mp4")), NoTestMedia);
    QCursor::setPos(0, 0);
    m_http = new HttpFileServer(m_media.path(), this);
    QVERIFY(m_http->start());
}

std::unique_ptr<VideoPlayer> PreviewTest::pausedOn(const QString &address, const QString &title,
                                                   const PlayerSettings &settings)
{
    auto player = shownPlayer(settings);
    if (!player)
        return {};
    player->setUrl(address, title.toUtf8(), title);
    if (!QTest::qWaitFor(
            [&] { return player->playback()->isMoving() && player->playback()->position() > 0.1; },
            20000))
        return {};
    player->playback()->pause();
    if (!QTest::qWaitFor([&] { return player->playback()->state() == VideoPlayer::State::Paused; },
                         5000))
        return {};
    return player;
}

void PreviewTest::frameOfTheTime_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("local file") << "local";
    QTest::newRow("over HTTP") << "http";
    QTest::newRow("HLS, two renditions") << "hls";
}

// The frame of the second under the pointer: not the one playing (black, the first
// second), not a neighbour's. Hovering again shows the frame kept, with no new decode.
void PreviewTest::frameOfTheTime()
{
    QFETCH(QString, where);
    const QString address = where == QLatin1String("local") ? clip(QStringLiteral("seconds.mp4"))
                            : where == QLatin1String("http")
                                ? m_http->url(QStringLiteral("seconds.mp4"))
                                : m_http->url(QStringLiteral("hls/seconds/master.m3u8"));
    m_http->requests.clear();
    const auto player = pausedOn(address);
    QVERIFY(player);
    QTRY_VERIFY(player->playback()->duration() > 7);
    QSlider *bar = barOf(player.get());
    SeekPreview *preview = player->seekPreview();
    QVERIFY(bar && preview);

    for (const double seconds : {3.6, 5.4, 6.5, 3.6}) {
        hoverAt(bar, seconds);
        QTRY_VERIFY(preview->popup()->isVisible());
        QCOMPARE(int(preview->shownTime()), int(seconds));
        QTRY_VERIFY_WITH_TIMEOUT(!preview->shownFrame().isNull(), 10000);
        const QImage frame = preview->shownFrame();
        QCOMPARE(frame.width(), qRound(SeekPreview::Width * bar->devicePixelRatioF()));
        QVERIFY2(
            isColourOfSecond(frame.pixelColor(frame.width() / 2, frame.height() / 2), int(seconds)),
            qPrintable(QStringLiteral("at %1 s: %2")
                           .arg(seconds)
                           .arg(frame.pixelColor(frame.width() / 2, frame.height() / 2).name())));
        // The label shows it, with its time.
        const auto *time = preview->popup()->findChildren<QLabel *>().value(1);
        QVERIFY(time && time->text() == clockText(seconds));
    }
    // Still playing its first second: the preview never moved the film.
    QCOMPARE(int(player->playback()->position()), 0);
    QVERIFY(isColourOfSecond(videoCentre(player.get()), 0));
    // Off the bar: the preview goes.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar, &leave);
    QTRY_VERIFY(!preview->popup()->isVisible());
    if (where == QLatin1String("hls")) {
        // The smallest rendition's segments, which the film itself does not play.
        QVERIFY2(!m_http->paths().filter(QStringLiteral("v1_")).isEmpty(),
                 qPrintable(m_http->paths().join(u' ')));
    }
}

// Let go after its idle time, and made again at the next hover.
void PreviewTest::engineLetGo()
{
    const auto player = pausedOn(clip(QStringLiteral("seconds.mp4")));
    QVERIFY(player);
    QSlider *bar = barOf(player.get());
    SeekPreview *preview = player->seekPreview();
    preview->setIdleMs(500);
    QVERIFY(!preview->hasEngine());
    hoverAt(bar, 2.5);
    QTRY_VERIFY(preview->hasEngine());
    QTRY_VERIFY_WITH_TIMEOUT(!preview->shownFrame().isNull(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!preview->hasEngine(), 5000);
    hoverAt(bar, 4.5);
    QVERIFY(preview->hasEngine());
    QTRY_VERIFY_WITH_TIMEOUT(isColourOfSecond(preview->shownFrame().pixelColor(10, 10), 4), 10000);
}

// Let go while its read is held up by a server that has stopped answering, the engine
// closes on its own thread: the window's thread is back before it has closed.
void PreviewTest::engineLetGoOverAStalledStream()
{
    QVERIFY(PlayerEngine::waitForPreviews(20000)); // none left of the tests before
    auto *server = new HttpFileServer(m_media.path(), this);
    server->ranges = true;
    QVERIFY(server->start());
    server->breakFirst(QStringLiteral("red30.mp4"), 64 * 1024, HttpFileServer::Break::Hang);
    EngineSettings settings;
    settings.networkTimeout = 10; // a held-up read gives up after this
    auto *preview = PlayerEngine::createPreview(settings, nullptr);
    preview->open(server->url(QStringLiteral("red30.mp4")));
    preview->request(20.5, 160);
    QTRY_VERIFY(!server->requests.isEmpty());
    QTest::qWait(1000); // what was sent is read; the engine waits for more
    delete preview;
    // Back, and the engine not yet closed: its close was left to its own thread.
    QVERIFY(!PlayerEngine::waitForPreviews(0));
    // It closes by itself, the server still silent.
    QVERIFY(PlayerEngine::waitForPreviews(20000));
    delete server;
}

// A title with no duration has no preview, and makes no engine; a title with one asks
// each second once.
void PreviewTest::noneForLive()
{
    PreviewedBar shown;
    auto &[engine, playback, window, bar, fake, made, preview] = shown;
    QVERIFY(shown.show());

    playback.open(QStringLiteral("http://127.0.0.1:9/live.m3u8"), "live", QStringLiteral("live"));
    engine->playFile(0);
    pointTo(bar, QPoint(150, 10));
    QVERIFY(!preview.popup()->isVisible());
    QCOMPARE(made, 0);

    engine->playFile(100);
    bar->setRange(0, 100000);
    const auto hoverAndWait = [&](int x) {
        pointTo(bar, QPoint(x, 10));
        return QTest::qWaitFor([&] { return !preview.shownFrame().isNull(); }, 5000);
    };
    QVERIFY(hoverAndWait(200));
    QVERIFY(hoverAndWait(100));
    QVERIFY(hoverAndWait(200)); // seen before: kept, not asked again
    QCOMPARE(made, 1);
    QCOMPARE(fake->asked,
             (QStringList{QStringLiteral("open http://127.0.0.1:9/live.m3u8"),
                          QStringLiteral("frame 50.5"), QStringLiteral("frame 25.5")}));
}

// The frames of one title are never shown over another's bar: after a switch, the
// second already seen for the last title is the new title's frame, from the new title.
void PreviewTest::framesOfTheTitlePlaying()
{
    PreviewedBar shown;
    auto &[engine, playback, window, bar, fake, made, preview] = shown;
    bar->setRange(0, 100000);
    QVERIFY(shown.show());
    const auto frameAt = [&](int x) {
        pointTo(bar, QPoint(x, 10));
        if (!QTest::qWaitFor([&] { return !preview.shownFrame().isNull(); }, 5000))
            return QStringLiteral("no frame");
        return preview.shownFrame().text(QStringLiteral("address"));
    };

    const QString first = QStringLiteral("http://127.0.0.1:9/first.mp4");
    const QString second = QStringLiteral("http://127.0.0.1:9/second.mp4");
    playback.open(first, "first", QStringLiteral("first"));
    engine->playFile(100);
    QCOMPARE(frameAt(200), first);
    QCOMPARE(frameAt(100), first);

    playback.open(second, "second", QStringLiteral("second"));
    engine->playFile(100);
    QCOMPARE(frameAt(200), second);
    QCOMPARE(frameAt(100), second);
    QCOMPARE(fake->asked.mid(3),
             (QStringList{QStringLiteral("open ") + second, QStringLiteral("frame 50.5"),
                          QStringLiteral("frame 25.5")}));
}

// While the pointer sweeps the bar the film goes on drawing its frames.
void PreviewTest::filmKeepsItsFrames()
{
    const auto player = shownPlayer();
    QVERIFY(player);
    player->setUrl(clip(QStringLiteral("red30.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving() && player->playback()->position() > 0.5,
                             20000);
    QSlider *bar = barOf(player.get());
    int swapped = 0;
    connect(videoSurfaceOf(player.get()), &QOpenGLWindow::frameSwapped, this, [&] { ++swapped; });
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; clock.elapsed() < 3000; ++i) {
        pointTo(bar, QPoint((i * 37) % bar->width(), bar->height() / 2));
        QTest::qWait(20);
    }
    QVERIFY(player->seekPreview()->hasEngine());
    // 25 frames a second: most of them drawn, in spite of the preview's decoding.
    QVERIFY2(swapped > 50, qPrintable(QString::number(swapped)));
    QVERIFY(player->playback()->isMoving());
}

// The frame at the video's own size, its pixels, named after the title and the time.
void PreviewTest::screenshot()
{
    QTemporaryDir pictures;
    qputenv("XDG_PICTURES_DIR", pictures.path().toUtf8());
    const auto player = pausedOn(clip(QStringLiteral("seconds.mp4")), QStringLiteral("甲/乙: 丙"));
    QVERIFY(player);
    player->playback()->seekTo(5.5);
    QTRY_VERIFY(player->playback()->position() >= 5);
    QTRY_VERIFY(isColourOfSecond(videoCentre(player.get()), 5));

    QAction *screenshot = player->actions()->action(PlayerActions::Command::Screenshot);
    QCOMPARE(screenshot->toolTip(), QStringLiteral("截图（Shift+S）"));
    QSignalSpy written(player->findChild<ScreenshotWriter *>(), &ScreenshotWriter::saved);
    screenshot->trigger();
    const QString path = pictures.filePath(QStringLiteral("Vormila/甲_乙_ 丙 00-00-05.png"));
    QVERIFY(written.wait(10000));
    QCOMPARE(written.first().first().toString(), path);
    QCOMPARE(player->statusText(), QStringLiteral("已暂停 · 截图已保存：") + path);
    const QImage saved(path);
    QCOMPARE(saved.size(), QSize(640, 480));
    QVERIFY2(isColourOfSecond(saved.pixelColor(320, 240), 5),
             qPrintable(saved.pixelColor(320, 240).name()));
    // The film did not stop for it: paused it was, paused it is, where it was.
    QCOMPARE(player->playback()->state(), VideoPlayer::State::Paused);

    // A second one of the same second does not replace the first.
    screenshot->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(pictures.filePath(QStringLiteral("Vormila/甲_乙_ 丙 00-00-05-2.png"))),
        10000);
}

void PreviewTest::screenshotCannotBeSaved_data()
{
    QTest::addColumn<QByteArray>("folder"); // the variable naming it
    QTest::addColumn<QString>("reason");
    QTest::newRow("disk full") << QByteArray("VORMILA_TEST_FULL_DIR") << "磁盘已满";
    QTest::newRow("read-only") << QByteArray("VORMILA_TEST_READONLY_DIR") << "文件夹是只读的";
}

// The status line says why, and nothing else happens: no box, the film as it was.
void PreviewTest::screenshotCannotBeSaved()
{
    QFETCH(QByteArray, folder);
    QFETCH(QString, reason);
    const QString dir = qEnvironmentVariable(folder.constData());
    QVERIFY2(!dir.isEmpty(), "run with tests/player/run-small-disks");
    qputenv("XDG_PICTURES_DIR", dir.toUtf8());
    const auto player = pausedOn(clip(QStringLiteral("seconds.mp4")), QStringLiteral("Red"));
    QVERIFY(player);
    QSignalSpy failed(player->findChild<ScreenshotWriter *>(), &ScreenshotWriter::failed);
    player->actions()->action(PlayerActions::Command::Screenshot)->trigger();
    QVERIFY(failed.wait(10000));
    QCOMPARE(player->statusText(), QStringLiteral("已暂停 · 无法保存截图：") + reason);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(player->playback()->state(), VideoPlayer::State::Paused);
}

// 播放信息: the codec and size of the clip, drawn over the picture, and gone when off.
void PreviewTest::playbackInfo_data()
{
    QTest::addColumn<QByteArray>("hwdec"); // VORMILA_HWDEC
    QTest::addColumn<QString>("engine");   // what the engine is told
    QTest::newRow("auto-safe") << QByteArray("auto-safe") << QStringLiteral("auto-safe");
    QTest::newRow("no") << QByteArray("no") << QStringLiteral("no");
    QTest::newRow("a bad value keeps the default")
        << QByteArray("bogus") << QStringLiteral("auto-safe");
}

// 播放信息 over a clip played with each hardware decoding setting: this machine has no
// device, so each plays, decoded in software.
void PreviewTest::playbackInfo()
{
    QFETCH(QByteArray, hwdec);
    QFETCH(QString, engine);
    qputenv("VORMILA_HWDEC", hwdec);
    const auto restore = qScopeGuard([] { qunsetenv("VORMILA_HWDEC"); });
    const PlayerSettings settings =
        Settings::load(m_state.filePath(QStringLiteral("none.conf"))).player;
    QCOMPARE(settings.engine.hwdec, engine);

    const auto player = pausedOn(clip(QStringLiteral("seconds.mp4")), {}, settings);
    QVERIFY(player);
    player->playback()->seekTo(1.5); // red
    QTRY_VERIFY(isColourOfSecond(videoCentre(player.get()), 1));
    QOpenGLWindow *video = videoSurfaceOf(player.get());
    // The panel's text: light pixels in the corner, where there are none of the film's
    // red or of the black beside it.
    const auto textInCorner = [&] {
        const QImage frame = video->grabFramebuffer();
        int light = 0;
        for (int y = 0; y < std::min(frame.height(), 160); ++y)
            for (int x = 0; x < std::min(frame.width(), 320); ++x)
                light += isNear(frame.pixelColor(x, y), QColor(0xee, 0xee, 0xee));
        return light;
    };
    QCOMPARE(textInCorner(), 0);

    QAction *info = player->actions()->action(PlayerActions::Command::Info);
    QCOMPARE(info->toolTip(), QStringLiteral("播放信息（I）"));
    player->setFocus();
    QTest::keyClick(player.get(), Qt::Key_I);
    QVERIFY(info->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(player->infoText().contains(QStringLiteral("视频：h264 640×480")),
                             5000);
    QVERIFY(player->infoText().contains(QStringLiteral("解码：软件")));
    // Drawn over the picture.
    QTRY_VERIFY(textInCorner() > 100);

    QTest::keyClick(player.get(), Qt::Key_I);
    QVERIFY(player->infoText().isEmpty());
    QTRY_COMPARE(textInCorner(), 0);
}

QTEST_MAIN(PreviewTest)
#include "tst_preview.moc"
