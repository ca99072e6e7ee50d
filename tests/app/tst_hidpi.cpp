// The real window on a display scaled twice over (QT_SCALE_FACTOR=2, set by
// tests/app/run-hidpi, on a screen big enough for it).

#include "Catalogue.h"
#include "MainWindow.h"
#include "PlayerTesting.h"
#include "ShownWindow.h"
#include "TestDatabase.h"
#include "VideoPlayer.h"
#include "WindowTests.h"

#include <QAbstractButton>
#include <QListView>
#include <QOpenGLWindow>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

class HiDpiTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void drawnAtDeviceResolution();

private:
    QTemporaryDir m_dir; // the clip, and what the player remembers
};

void HiDpiTest::initTestCase()
{
    const QString why = prepareWindowTests(m_dir);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY2(qgetenv("QT_SCALE_FACTOR") == "2", "run with tests/app/run-hidpi");
    // Bigger than the video area even in device pixels (1600×1200): drawn scaled down
    // to the area's width, 1600×900, between black bars.
    QVERIFY(createRedHdCatalogue(QStringLiteral("h_titles"), m_dir.path()));
}

void HiDpiTest::drawnAtDeviceResolution()
{
    MainWindow window(TestDatabase::settings(QStringLiteral("h_titles")));
    QVERIFY(showListed(window));
    QCOMPARE(window.devicePixelRatio(), 2.0);

    // The window as the X server has it: twice its size in device pixels.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                   QString::number(window.winId())});
    QVERIFY(xdotool.waitForFinished(10000) && xdotool.exitCode() == 0);
    QSize onServer;
    for (const QByteArray &line : xdotool.readAllStandardOutput().split('\n')) {
        if (line.startsWith("WIDTH="))
            onServer.setWidth(line.mid(6).toInt());
        else if (line.startsWith("HEIGHT="))
            onServer.setHeight(line.mid(7).toInt());
    }
    QCOMPARE(onServer, window.size() * 2);

    // The list's text, read back from the screen: drawn at device resolution, not
    // drawn at half and doubled, where every aligned 2×2 block is one colour.
    auto *list = window.findChild<QListView *>(QStringLiteral("列表框1"));
    QVERIFY(list);
    QTRY_VERIFY(list->visualRect(list->model()->index(1, 0)).isValid());
    const QRect rows = list->visualRect(list->model()->index(0, 0))
                           .united(list->visualRect(list->model()->index(1, 0)))
                           .translated(list->viewport()->mapTo(&window, QPoint(0, 0)));
    // The share of the aligned 2×2 blocks with ink in them that are not one colour.
    const auto drawnSharp = [&](QString *said) {
        const QImage text =
            window.screen()
                ->grabWindow(window.winId(), rows.x(), rows.y(), rows.width(), rows.height())
                .toImage();
        if (text.size() != rows.size() * 2) {
            *said = QStringLiteral("grabbed %1×%2").arg(text.width()).arg(text.height());
            return false;
        }
        const QRgb background = text.pixel(text.width() - 1, text.height() - 1);
        int inked = 0, split = 0;
        for (int y = 0; y + 1 < text.height(); y += 2) {
            for (int x = 0; x + 1 < text.width(); x += 2) {
                const QRgb block[] = {text.pixel(x, y), text.pixel(x + 1, y), text.pixel(x, y + 1),
                                      text.pixel(x + 1, y + 1)};
                if (std::all_of(std::begin(block), std::end(block),
                                [&](QRgb p) { return p == background; }))
                    continue;
                ++inked;
                if (std::any_of(std::begin(block), std::end(block),
                                [&](QRgb p) { return p != block[0]; }))
                    ++split;
            }
        }
        *said = QStringLiteral("%1 of %2 blocks").arg(split).arg(inked);
        // Drawn at half and doubled, next to none is split; drawn sharp, some half of them
        // are, more or fewer as the rows' height puts the text on even or odd pixels.
        return inked > 100 && split * 3 > inked;
    };
    // As soon as the rows are on the screen.
    QString said;
    QTRY_VERIFY2(drawnSharp(&said), qPrintable(said));

    // Every icon in the window has a picture for twice its size, not one scaled up.
    const QList<QAbstractButton *> buttons = window.findChildren<QAbstractButton *>();
    QVERIFY(!buttons.isEmpty());
    for (QAbstractButton *button : buttons) {
        if (button->icon().isNull() || !button->isVisible())
            continue;
        const QPixmap drawn = button->icon().pixmap(button->iconSize(), 2.0);
        QVERIFY2(drawn.size() == button->iconSize() * 2, qPrintable(button->accessibleName()));
    }
    QTRY_COMPARE(window.windowIcon().pixmap(QSize(32, 32), 2.0).size(), QSize(64, 64));

    // The video fills its area at full device resolution: the picture reaches both
    // sides of a framebuffer twice the area's size.
    auto *player = playerOf(&window);
    QOpenGLWindow *video = videoSurfaceOf(player);
    QVERIFY(video);
    player->prepare();
    QVERIFY(QTest::qWaitForWindowExposed(video));
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);
    QImage frame;
    QTRY_VERIFY_WITH_TIMEOUT((frame = video->grabFramebuffer(),
                              isRed(frame.pixelColor(frame.width() / 2, frame.height() / 2))),
                             10000);
    QCOMPARE(frame.size(), video->size() * 2);
    const int middle = frame.height() / 2;
    QVERIFY2(isRed(frame.pixelColor(1, middle)) &&
                 isRed(frame.pixelColor(frame.width() - 2, middle)),
             "the picture does not reach both sides");
    // 16:9 in a 4:3 area: black above and below, as wide as it can be.
    const int bar = (frame.height() - frame.width() * 9 / 16) / 2;
    QCOMPARE(frame.pixelColor(frame.width() / 2, bar / 2), QColor(Qt::black));
    QVERIFY(isRed(frame.pixelColor(frame.width() / 2, bar + 4)));
}

QTEST_MAIN(HiDpiTest)
#include "tst_hidpi.moc"
