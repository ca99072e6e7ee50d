// The start: what reaches the screen before the playback engine is loaded, what the
// engine finds when it comes, and the window when no engine comes at all.

#include "Catalogue.h"
#include "HttpFileServer.h"
#include "MainWindow.h"
#include "PlayerTesting.h"
#include "ShownWindow.h"
#include "TestDatabase.h"
#include "VideoPlayer.h"

#include <QCursor>
#include <QLineEdit>
#include <QListView>
#include <QOpenGLWindow>
#include <QScreen>
#include <QSlider>
#include <QToolButton>
#include <QtTest>
#include <clocale>

namespace {

// Whether libmpv is loaded into this process.
bool engineLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libmpv.so");
}

// What the first frame must not wait for, of what is loaded into this process: the
// playback engine, Qt's image-format plugins, and the desktop's icon theme (Qt maps its
// cache to look an icon up).
QStringList heavyLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    const QByteArray mapped = maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    QStringList loaded;
    if (mapped.contains("/libmpv.so"))
        loaded.append(QStringLiteral("engine"));
    if (mapped.contains("/imageformats/"))
        loaded.append(QStringLiteral("image plugins"));
    if (mapped.contains("/icon-theme.cache"))
        loaded.append(QStringLiteral("icon theme"));
    return loaded;
}

// The engine's surface, once the engine has shown it; one player at a time here.
QOpenGLWindow *engineSurface()
{
    for (QWindow *w : QGuiApplication::allWindows())
        if (auto *gl = qobject_cast<QOpenGLWindow *>(w); gl && gl->isExposed())
            return gl;
    return nullptr;
}

// The colour at the centre of the player's video area, as the display shows it: there
// may be no engine to draw it yet.
QColor screenCentre(const QWidget *player)
{
    const QWidget *video = named(player, QStringLiteral("视频"));
    if (!video)
        return {};
    const QPoint at = video->mapToGlobal(video->rect().center());
    return video->screen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
}

// Notes, for each watched widget, what of heavyLoaded() was loaded when it was first
// painted.
class FirstPaints : public QObject
{
public:
    QMap<QString, QStringList> loadedAt;

    void watch(QWidget *widget, const QString &name)
    {
        m_names.insert(widget, name);
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QString name = m_names.value(watched);
        if (event->type() == QEvent::Paint && !loadedAt.contains(name))
            loadedAt.insert(name, heavyLoaded());
        return false;
    }

private:
    QHash<QObject *, QString> m_names;
};

// The window shown and listed, the pointer resting on its video (where it asks for
// nothing), and every event the window had by then handled, its first paint's own
// included: the window at rest.
bool restOnVideo(MainWindow &window)
{
    // First in the screen's corner, left of where the list will be, as a window shown
    // under the pointer may take it for the user's.
    QWidget *video = named(playerOf(&window), QStringLiteral("视频"));
    if (!video || !movePointer(QGuiApplication::primaryScreen()->geometry().topLeft()) ||
        !showListed(window) || !movePointer(video->mapToGlobal(video->rect().center())))
        return false;
    QCoreApplication::processEvents();
    return true;
}

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    // First: nothing may have loaded the engine into the process before it.
    void paintedBeforeEngine();
    void reachForATitle_data();
    void reachForATitle();
    void beforeEngine_data();
    void beforeEngine();
    void withoutEngine_data();
    void withoutEngine();
    void engineLeavesTheLocaleAlone();

private:
    QString m_red;
    std::unique_ptr<QTemporaryDir> m_config;
};

void StartupTest::initTestCase()
{
    PlayerEngine::prepareProcess();
    QString why;
    if (!TestDatabase::available(&why))
        QFAIL(qPrintable(why));
    const QString media = qEnvironmentVariable("VORMILA_TEST_MEDIA");
    m_red = media + QStringLiteral("/red.mp4");
    QVERIFY2(QFile::exists(m_red), "VORMILA_TEST_MEDIA must name the generated clips");
    QVERIFY(TestDatabase::createCatalogue(
        QStringLiteral("s_titles"), {{QStringLiteral("'红'"), QStringLiteral("'%1'").arg(m_red)},
                                     {QStringLiteral("'星际穿越'"), QStringLiteral("'u-2'")},
                                     {QStringLiteral("'千与千寻'"), QStringLiteral("'u-3'")}}));
}

// Each test starts as on a first run: nothing remembered from another (the volume, say).
void StartupTest::init()
{
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->filePath(QStringLiteral("config"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_config->filePath(QStringLiteral("state"))));
}

// The window comes without the engine, and stays without it at rest: the engine is
// loaded when the user reaches for a title (here, the pointer comes over the list), and
// its surface shows then, black. Its first frame is drawn without the image-format
// plugins and the icon theme too: its icons are the program's own.
void StartupTest::paintedBeforeEngine()
{
    QVERIFY2(heavyLoaded().isEmpty(), qPrintable(heavyLoaded().join(QStringLiteral(", ")) +
                                                 QStringLiteral(" loaded before the window")));
    MainWindow window(TestDatabase::settings(QStringLiteral("s_titles")));
    auto *list = listOf(&window);
    auto *player = playerOf(&window);
    auto *bar = window.findChild<QWidget *>(QStringLiteral("controlBar"));
    QVERIFY(list && player && bar);
    FirstPaints paints;
    paints.watch(&window, QStringLiteral("window"));
    paints.watch(list->viewport(), QStringLiteral("list"));
    paints.watch(bar, QStringLiteral("control bar"));

    QVERIFY(restOnVideo(window));
    QVERIFY2(!player->playback()->engine()->isLaunched(), "the engine was started at rest");
    QVERIFY2(!engineLoaded(), "the engine was loaded at rest");
    const QMap<QString, QStringList> notLoaded{{QStringLiteral("window"), {}},
                                               {QStringLiteral("list"), {}},
                                               {QStringLiteral("control bar"), {}}};
    QCOMPARE(paints.loadedAt, notLoaded);

    QTest::mouseMove(list->viewport(), list->visualRect(list->model()->index(0, 0)).center());
    QTRY_VERIFY_WITH_TIMEOUT(engineSurface(), 20000);
    QVERIFY(engineLoaded());
    QTRY_COMPARE(screenCentre(player), QColor(Qt::black));
    QTRY_COMPARE(player->playback()->volume(), 50);
    QVERIFY(!player->playback()->isMuted());
    QCOMPARE(player->playback()->phase(), Playback::Phase::Idle);
}

void StartupTest::reachForATitle_data()
{
    QTest::addColumn<QString>("reach");
    QTest::newRow("a title pressed") << QStringLiteral("press");
    QTest::newRow("a key on the list") << QStringLiteral("key");
    QTest::newRow("the search field") << QStringLiteral("search");
}

// Each way the user reaches for a title starts the engine.
void StartupTest::reachForATitle()
{
    QFETCH(QString, reach);
    MainWindow window(TestDatabase::settings(QStringLiteral("s_titles")));
    auto *list = listOf(&window);
    QVERIFY(list);
    const PlayerEngine *engine = playerOf(&window)->playback()->engine();
    QVERIFY(restOnVideo(window));
    QVERIFY(!engine->isLaunched());

    const QPoint first = list->visualRect(list->model()->index(0, 0)).center();
    if (reach == QLatin1String("press")) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first);
    } else if (reach == QLatin1String("key")) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
    } else {
        window.onSearchRequested();
        auto *search = named<QLineEdit>(&window, QStringLiteral("搜索片名"));
        QVERIFY(search && search->isVisible());
        QTest::keyClick(search, Qt::Key_A);
    }
    QVERIFY(engine->isLaunched());
    QTRY_VERIFY_WITH_TIMEOUT(engineSurface(), 20000);
    QCOMPARE(playerOf(&window)->playback()->phase(), Playback::Phase::Idle);
}

void StartupTest::beforeEngine_data()
{
    QTest::addColumn<int>("volume"); // set on the slider; -1: left alone
    QTest::addColumn<bool>("mute");  // the mute button pressed
    QTest::addColumn<bool>("play");  // the red clip asked for, over HTTP
    QTest::addColumn<bool>("stop");  // then the stop button pressed
    QTest::addColumn<Playback::Phase>("phase");
    using P = Playback::Phase;
    QTest::newRow("volume and mute") << 30 << true << false << false << P::Idle;
    QTest::newRow("a title") << -1 << false << true << false << P::Playing;
    QTest::newRow("a title, muted") << 70 << true << true << false << P::Playing;
    QTest::newRow("a title, then stop") << -1 << false << true << true << P::Stopped;
}

// What the controls are told while the engine is still loading is what it does once
// it is there.
void StartupTest::beforeEngine()
{
    QFETCH(int, volume);
    QFETCH(bool, mute);
    QFETCH(bool, play);
    QFETCH(bool, stop);
    QFETCH(Playback::Phase, phase);

    VideoPlayer player;
    player.resize(800, 600);
    player.show();
    auto *slider = named<QSlider>(&player, QStringLiteral("音量"));
    auto *muteButton = named<QToolButton>(&player, QStringLiteral("静音"));
    auto *stopButton = named<QToolButton>(&player, QStringLiteral("停止"));
    QVERIFY(slider && muteButton && stopButton);
    // Nothing has asked for the engine yet.
    QVERIFY(!engineSurface());
    if (volume >= 0)
        slider->setValue(volume);
    if (mute)
        muteButton->click();
    HttpFileServer server(QFileInfo(m_red).path());
    QVERIFY(server.start());
    if (play)
        player.setUrl(server.url(QStringLiteral("red.mp4")));
    if (stop)
        stopButton->click();
    // The user reaches for a title (a title played has started the engine already).
    player.prepare();

    // What the engine itself reports, once it is up.
    QTRY_VERIFY_WITH_TIMEOUT(engineSurface(), 20000);
    const int expectedVolume = volume >= 0 ? volume : 50;
    QTRY_COMPARE(player.playback()->volume(), expectedVolume);
    QTRY_COMPARE(player.playback()->isMuted(), mute);
    QCOMPARE(slider->value(), expectedVolume);
    if (play && !stop) {
        QTRY_VERIFY_WITH_TIMEOUT(player.playback()->isMoving(), 20000);
        QTRY_VERIFY2(isRed(screenCentre(&player)), qPrintable(screenCentre(&player).name()));
    } else {
        // Once what waited for the engine has been handed to it (a title stopped
        // meanwhile was taken back), and in the time a title takes to start, nothing
        // has, nor asked for the clip.
        QTRY_VERIFY_WITH_TIMEOUT(player.playback()->engine()->isReady(), 20000);
        QTest::qWait(500); // the engine says nothing of a title it never opens: no event
        QVERIFY(!player.playback()->isMoving());
        QCOMPARE(screenCentre(&player), QColor(Qt::black));
        QCOMPARE(server.paths(), QStringList());
    }
    QCOMPARE(player.playback()->phase(), phase);
}

void StartupTest::withoutEngine_data()
{
    QTest::addColumn<QByteArray>("library"); // what the program loads as the engine
    QTest::newRow("library missing") << QByteArray("/nonexistent/libmpv.so.2");
    QTest::newRow("not the engine") << QByteArray("libc.so.6");
}

// No engine: the window still lists and says why nothing plays; a title played says it again.
void StartupTest::withoutEngine()
{
    QFETCH(QByteArray, library);
    qputenv("VORMILA_MPV_LIBRARY", library);
    const auto restore = qScopeGuard([] { qunsetenv("VORMILA_MPV_LIBRARY"); });
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("the playback engine cannot start")));

    MainWindow window(TestDatabase::settings(QStringLiteral("s_titles")));
    auto *list = listOf(&window);
    auto *player = playerOf(&window);
    QVERIFY(list && player);
    QVERIFY(showListed(window));
    QCOMPARE(list->model()->rowCount(), 3);

    // A title clicked: the engine is asked for, and fails.
    const QPoint first = list->visualRect(list->model()->index(0, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first);
    QTRY_COMPARE_WITH_TIMEOUT(player->playback()->failure().cause, Playback::FailureCause::NoEngine,
                              20000);

    // The red clip, double-clicked.
    QSignalSpy looked(&window.catalogue(), &Catalogue::lookupFinished);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, first);
    QVERIFY(looked.wait(30000));
    QCOMPARE(player->url(), m_red);
    QCOMPARE(player->playback()->phase(), Playback::Phase::Failed);
    QCOMPARE(player->playback()->failure().cause, Playback::FailureCause::NoEngine);
    QVERIFY(window.isVisible());
    QVERIFY(!engineSurface());
    QCOMPARE(screenCentre(player), QColor(Qt::black));

    // The video area answers the mouse as the engine's surface would.
    auto *video = named<QWidget>(player, QStringLiteral("视频"));
    QVERIFY(video);
    QTest::mouseDClick(video, Qt::LeftButton, {}, video->rect().center());
    QVERIFY(player->isFullScreen());
}

// mpv reads numbers with the C library, in the C locale only. The program sets that
// once as it starts, before any thread of its own runs (the catalogue's connection is
// begun on one): the engine never changes the process's locale itself, behind the back
// of a thread that may be reading it.
void StartupTest::engineLeavesTheLocaleAlone()
{
    QVERIFY(std::setlocale(LC_NUMERIC, "C.UTF-8"));
    const auto restore = qScopeGuard([] { PlayerEngine::prepareProcess(); });
    VideoPlayer player;
    player.resize(800, 600);
    player.show();
    player.prepare();
    PlayerEngine *engine = player.playback()->engine();
    QTRY_VERIFY_WITH_TIMEOUT(engine->isReady() || engine->hasFailed(), 20000);
    QCOMPARE(QByteArray(std::setlocale(LC_NUMERIC, nullptr)), QByteArray("C.UTF-8"));
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
