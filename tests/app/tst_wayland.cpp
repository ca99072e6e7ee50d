// The real window natively on Wayland (tests/app/run-wayland: a headless Weston of its
// own, at the scale the run gives): it lists, plays into the video's subsurface, goes
// full screen and back, takes keys and menus, and remembers its size, all drawn at the
// screen's own resolution. What is on the screen is read back from the compositor.
//
// The compositor has no seat, so nothing outside can type or click: input is given in
// the process (QTest), and the window is made Qt's active one by hand.

#include "BrowserSpy.h"
#include "Catalogue.h"
#include "MainWindow.h"
#include "PlayerActions.h"
#include "PlayerTesting.h"
#include "ShownWindow.h"
#include "TestDatabase.h"
#include "VideoPlayer.h"
#include "WindowTests.h"

#include <QGuiApplication>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QResizeEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

namespace {

// The desktop's colour (scripts/lib/wayland.sh): where it shows, no window is.
constexpr QRgb Desktop = 0xffff00ff;

// The compositor's screen, read back (the compositor answers weston-screenshooter: the
// run starts it so). Null when it could not be read.
QImage compositorScreen()
{
    QTemporaryDir dir;
    QProcess shooter;
    shooter.setWorkingDirectory(dir.path());
    shooter.start(QStringLiteral("weston-screenshooter"), QStringList{});
    if (!shooter.waitForFinished(10000) || shooter.exitStatus() != QProcess::NormalExit ||
        shooter.exitCode() != 0)
        return {};
    const QStringList shots = QDir(dir.path()).entryList({QStringLiteral("*.png")});
    if (shots.size() != 1)
        return {};
    return QImage(QDir(dir.path()).filePath(shots.first())).convertToFormat(QImage::Format_RGB32);
}

// The box of the screen that is not the desktop: the window, its frame included.
QRect windowOn(const QImage &screen)
{
    int left = screen.width(), top = screen.height(), right = -1, bottom = -1;
    for (int y = 0; y < screen.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            if ((line[x] | 0xff000000) == Desktop)
                continue;
            left = qMin(left, x);
            right = qMax(right, x);
            top = qMin(top, y);
            bottom = qMax(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Where `widget` is on the screen, in the screen's pixels, given the window's box on it.
QRect onScreen(const QWidget *widget, const QRect &window)
{
    const QWidget *top = widget->window();
    const qreal ratio = top->devicePixelRatioF();
    const QMargins frame = top->windowHandle()->frameMargins();
    const QPoint at = widget->mapTo(top, QPoint(0, 0)) + QPoint(frame.left(), frame.top());
    return QRect(window.topLeft() + QPoint(qRound(at.x() * ratio), qRound(at.y() * ratio)),
                 QSize(qRound(widget->width() * ratio), qRound(widget->height() * ratio)));
}

// The share of the ink in `drawn` (its pixels other than its background's colour) that
// the screen shows unchanged, from `at` or within a few pixels of it (the frame's
// margins are rounded at a fractional scale).
double shownUnchanged(const QImage &screen, const QImage &drawn, QPoint at)
{
    const QRgb background = drawn.pixel(drawn.width() - 1, drawn.height() - 1);
    const auto same = [](QRgb a, QRgb b) {
        return qAbs(qRed(a) - qRed(b)) <= 8 && qAbs(qGreen(a) - qGreen(b)) <= 8 &&
               qAbs(qBlue(a) - qBlue(b)) <= 8;
    };
    double best = 0;
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            qint64 ink = 0, shown = 0;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    const QRgb pixel = drawn.pixel(x, y);
                    if (pixel == background)
                        continue;
                    ++ink;
                    const QPoint p = at + QPoint(x + dx, y + dy);
                    if (screen.rect().contains(p) && same(screen.pixel(p), pixel))
                        ++shown;
                }
            }
            if (ink > 0)
                best = qMax(best, double(shown) / ink);
        }
    }
    return best;
}

// The sizes a window takes, as the platform resizes it.
class SizesTaken : public QObject
{
public:
    explicit SizesTaken(QWidget *window) { window->installEventFilter(this); }
    QList<QSize> sizes;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            sizes.append(static_cast<QResizeEvent *>(event)->size());
        return false;
    }
};

} // namespace

class WaylandTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup() { QVERIFY2(deleteLeftWindows() == 0, "a test left a window behind"); }
    void listsAndPlays();
    void fullScreenAndBack_data();
    void fullScreenAndBack();
    void keysAndMenu();
    void sizeRemembered();

private:
    // The window shown, listed, Qt's active window, its first title playing.
    bool showPlaying(MainWindow &window);

    BrowserSpy m_pages;  // the catalogue's page goes nowhere
    QTemporaryDir m_dir; // the clip, and what the window remembers
    qreal m_ratio = 1;   // device pixels a pixel, as the run asks for them
};

void WaylandTest::initTestCase()
{
    const QString why = prepareWindowTests(m_dir, QStringLiteral("state"));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    bool scaled = false;
    m_ratio = qEnvironmentVariableIntValue("VORMILA_WAYLAND_SCALE", &scaled);
    QVERIFY2(scaled, "run with tests/app/run-wayland");
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        m_ratio *= qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    QVERIFY(createRedHdCatalogue(QStringLiteral("w_titles"), m_dir.path()));
}

void WaylandTest::init()
{
    // Each test starts from a first start: the window remembers nothing.
    QVERIFY(QDir(m_dir.filePath(QStringLiteral("state"))).removeRecursively());
}

bool WaylandTest::showPlaying(MainWindow &window)
{
    if (!showListed(window))
        return false;
    // No seat, so the compositor never gives the window the keyboard: Qt is told.
    QApplication::setActiveWindow(&window);
    auto *list = listOf(&window);
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);
    return QTest::qWaitFor([&] { return playerOf(&window)->playback()->isMoving(); }, 20000);
}

// Listed, played by Enter into the video's subsurface, at the screen's resolution: the
// list's text is on the screen as Qt drew it at that resolution (not drawn small and
// scaled up by the compositor), and the picture fills its area's framebuffer at the
// same resolution, where the screen shows it.
void WaylandTest::listsAndPlays()
{
    MainWindow window(TestDatabase::settings(QStringLiteral("w_titles")));
    QVERIFY(showPlaying(window));
    QCOMPARE(window.devicePixelRatioF(), m_ratio);
    auto *list = listOf(&window);
    QCOMPARE(list->model()->rowCount(), 2);
    QCOMPARE(list->model()->index(1, 0).data().toString(), QStringLiteral("星际穿越 Interstellar"));

    // The engine draws at device resolution: its framebuffer is the area's size in
    // device pixels, and the 16:9 picture spans its width.
    auto *player = playerOf(&window);
    QOpenGLWindow *video = videoSurfaceOf(player);
    QVERIFY(video);
    QImage frame;
    QTRY_VERIFY_WITH_TIMEOUT((frame = video->grabFramebuffer(),
                              isRed(frame.pixelColor(frame.width() / 2, frame.height() / 2))),
                             10000);
    const QSize device(qRound(video->width() * m_ratio), qRound(video->height() * m_ratio));
    QVERIFY2(qAbs(frame.width() - device.width()) <= 1 &&
                 qAbs(frame.height() - device.height()) <= 1,
             qPrintable(QStringLiteral("framebuffer %1×%2 for %3×%4 device pixels")
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(device.width())
                            .arg(device.height())));
    QVERIFY(isRed(frame.pixelColor(2, frame.height() / 2)) &&
            isRed(frame.pixelColor(frame.width() - 3, frame.height() / 2)));

    // On the screen: the window at its size in device pixels, the picture in the video
    // area (the subsurface is placed where the area is), and the list's rows as Qt drew
    // them at the window's ratio, pixel for pixel.
    const auto videoWidget = named(player, QStringLiteral("视频"));
    QVERIFY(videoWidget);
    QString said;
    const auto shownRight = [&] {
        const QImage screen = compositorScreen();
        const QRect box = windowOn(screen);
        if (screen.isNull() || box.isNull()) {
            said = QStringLiteral("the screen could not be read, or holds no window");
            return false;
        }
        const QSize framed = window.frameGeometry().size() * m_ratio;
        if (qAbs(box.width() - framed.width()) > 2 || qAbs(box.height() - framed.height()) > 2) {
            said = QStringLiteral("the window is %1×%2 on the screen, %3×%4 expected")
                       .arg(box.width())
                       .arg(box.height())
                       .arg(framed.width())
                       .arg(framed.height());
            return false;
        }
        const QRect area = onScreen(videoWidget, box);
        if (!isRed(screen.pixelColor(area.center())) ||
            isRed(screen.pixelColor(onScreen(list, box).center()))) {
            said = QStringLiteral("the picture is not where the video area is");
            return false;
        }
        const QRect rows = list->visualRect(list->model()->index(0, 0))
                               .united(list->visualRect(list->model()->index(1, 0)));
        const QImage drawn =
            list->viewport()->grab(rows).toImage().convertToFormat(QImage::Format_RGB32);
        if (drawn.size() !=
            QSize(qRound(rows.width() * m_ratio), qRound(rows.height() * m_ratio))) {
            said = QStringLiteral("the rows are drawn at %1×%2")
                       .arg(drawn.width())
                       .arg(drawn.height());
            return false;
        }
        const QRect viewport = onScreen(list->viewport(), box);
        const double unchanged = shownUnchanged(
            screen, drawn,
            viewport.topLeft() + QPoint(qRound(rows.x() * m_ratio), qRound(rows.y() * m_ratio)));
        said = QStringLiteral("%1 % of the rows' ink is on the screen as drawn")
                   .arg(unchanged * 100, 0, 'f', 1);
        return unchanged > 0.9;
    };
    // Waited for by the clock: a screen read takes a good part of a second, which
    // QTRY's count of tries would multiply.
    QVERIFY2(QTest::qWaitFor(shownRight, 10000), qPrintable(said));
}

void WaylandTest::fullScreenAndBack_data()
{
    QTest::addColumn<QSize>("size"); // the window resized to it first; empty: as opened;
                                     // invalid: maximized
    QTest::newRow("as opened") << QSize(0, 0);
    QTest::newRow("resized") << QSize(1100, 700);
    QTest::newRow("maximized") << QSize();
}

// A double-click on the video: the window covers the whole screen, the picture with
// it; another: the window is as it was, maximized included. Three times over, as the
// way back once raced with the compositor. Maximized, the window takes no size of its
// own on the way back (the compositor ends a client that commits one): only the sizes
// the compositor gives, full screen's and maximized's.
void WaylandTest::fullScreenAndBack()
{
    QFETCH(QSize, size);

    MainWindow window(TestDatabase::settings(QStringLiteral("w_titles")));
    QVERIFY(showPlaying(window));
    if (!size.isValid()) {
        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        QTRY_VERIFY(window.width() > 977 && window.height() > 600);
    } else if (!size.isEmpty()) {
        window.resize(size);
        QTRY_COMPARE(window.size(), size);
    }
    const QSize before = window.size();
    const Qt::WindowStates state = stateOf(window);
    SizesTaken taken(&window);

    QOpenGLWindow *video = videoSurfaceOf(playerOf(&window));
    QVERIFY(video && QTest::qWaitForWindowExposed(video));
    for (int round = 0; round < 3; ++round) {
        QTest::mouseDClick(video, Qt::LeftButton, {},
                           QPoint(video->width() / 2, video->height() / 2));
        QTRY_VERIFY(window.isFullScreen());
        QTRY_COMPARE(window.size(), window.screen()->size());
        QVERIFY(!listOf(&window)->isVisible());
        if (round == 0) {
            // Nothing of the desktop left, and the picture in the middle of the screen.
            const auto covered = [&] {
                const QImage screen = compositorScreen();
                return !screen.isNull() && windowOn(screen) == screen.rect() &&
                       isRed(screen.pixelColor(screen.width() / 2, screen.height() / 2));
            };
            QVERIFY(QTest::qWaitFor(covered, 10000));
        }

        taken.sizes.clear();
        QTest::mouseDClick(video, Qt::LeftButton, {},
                           QPoint(video->width() / 2, video->height() / 2));
        QTRY_VERIFY(!window.isFullScreen());
        QTRY_COMPARE(stateOf(window), state);
        QTRY_COMPARE(window.size(), before);
        QVERIFY(listOf(&window)->isVisible());
        if (state & Qt::WindowMaximized) {
            for (const QSize &seen : std::as_const(taken.sizes))
                QVERIFY2(seen == before || seen == window.screen()->size(),
                         qPrintable(QStringLiteral("the window took %1×%2 on the way back")
                                        .arg(seen.width())
                                        .arg(seen.height())));
        }
    }
}

// The keys and the video's menu, as on X11.
void WaylandTest::keysAndMenu()
{
    MainWindow window(TestDatabase::settings(QStringLiteral("w_titles")));
    QVERIFY(showPlaying(window));
    auto *player = playerOf(&window);
    QTest::keyClick(player, Qt::Key_Space);
    QTRY_COMPARE(player->playback()->phase(), Playback::Phase::Paused);
    QTest::keyClick(player, Qt::Key_Space);
    QTRY_COMPARE(player->playback()->phase(), Playback::Phase::Playing);
    const int volume = player->playback()->volume();
    QTest::keyClick(player, Qt::Key_Down);
    QTRY_VERIFY(player->playback()->volume() < volume);
    QTest::keyClick(player, Qt::Key_F);
    QTRY_VERIFY(window.isFullScreen());
    QTest::keyClick(player, Qt::Key_Escape);
    QTRY_VERIFY(!window.isFullScreen());

    QOpenGLWindow *video = videoSurfaceOf(player);
    QStringList entries;
    QVERIFY(readMenu([&] { QTest::mouseClick(video, Qt::RightButton, {}, QPoint(100, 100)); },
                     [&](QMenu &menu) {
                         QVERIFY(QTest::qWaitForWindowExposed(&menu));
                         for (QAction *a : menu.actions())
                             if (!a->isSeparator())
                                 entries.append(a->text());
                     }));
    QVERIFY2(entries.contains(QStringLiteral("全屏")) && entries.contains(QStringLiteral("章节")),
             qPrintable(entries.join(QLatin1Char(' '))));

    // After the menu, closed with Esc or with an entry chosen, the keys go to the
    // clicked video as before it opened. The headless compositor has no keyboard, so
    // no window ever has its focus: the keys are sent to the window, which hands them
    // to its focus widget, as it does with the compositor's.
    QTest::mouseClick(video, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::qWait(QApplication::doubleClickInterval()); // the next press is no double-click
    for (const QString &entry : {QString(), QStringLiteral("静音")}) {
        QVERIFY(readMenu([&] { QTest::mouseClick(video, Qt::RightButton, {}, QPoint(100, 100)); },
                         [&](QMenu &menu) {
                             for (QAction *a : menu.actions())
                                 if (a->text() == entry)
                                     menu.setActiveAction(a);
                             QTest::keyClick(&menu,
                                             entry.isEmpty() ? Qt::Key_Escape : Qt::Key_Return);
                         }));
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_COMPARE(player->playback()->isMuted(), !entry.isEmpty());
        const auto phase = player->playback()->phase();
        QTest::keyClick(window.windowHandle(), Qt::Key_Space);
        QTRY_VERIFY(player->playback()->phase() != phase);
    }
}

// A resized window comes back at that size at the next start. Where it was is not
// kept: a Wayland window cannot place itself; the compositor places it.
void WaylandTest::sizeRemembered()
{
    {
        MainWindow first(TestDatabase::settings(QStringLiteral("w_titles")));
        QVERIFY(showListed(first));
        first.resize(1100, 680);
        QTRY_COMPARE(first.size(), QSize(1100, 680));
        first.close();
    }
    MainWindow second(TestDatabase::settings(QStringLiteral("w_titles")));
    QVERIFY(showListed(second));
    QTRY_COMPARE(second.size(), QSize(1100, 680));
}

QTEST_MAIN(WaylandTest)
#include "tst_wayland.moc"
