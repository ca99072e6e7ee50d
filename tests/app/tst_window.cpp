// The window as one uses it every day: resized and maximized, brought back where it
// was, the catalogue listed again with F5, long titles read in full, and a catalogue
// in Unicode. The real window, a real server and the real engine.

#include "BrowserSpy.h"
#include "Catalogue.h"
#include "MainWindow.h"
#include "PlayerActions.h"
#include "PlayerTesting.h"
#include "ServerScript.h"
#include "ShownWindow.h"
#include "StatusBoard.h"
#include "TestDatabase.h"
#include "TestMetaTypes.h"
#include "TitleFilter.h"
#include "VideoPlayer.h"
#include "WindowMemory.h"
#include "WindowTests.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

const QString Home = QStringLiteral("http://127.0.0.1:9/home");

// Where a widget is, in its window's coordinates.
QRect inWindow(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint()), widget->size());
}

// Presses OK on each error box as it comes up, noting its text, until stopped.
class BoxCloser : public QObject
{
public:
    QStringList seen;
    BoxCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen.append(box->text());
                box->button(QMessageBox::Ok)->click();
            }
        });
        m_timer.start(50);
    }

private:
    QTimer m_timer;
};

} // namespace

class WindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void sizes_data();
    void sizes();
    void placementRemembered();
    void placementOffEveryScreen();
    void refreshShowsChanges();
    void refreshTwice();
    void refreshAfterFailedStart();
    void longTitleReadInFull();
    void unicodeCatalogue_data();
    void unicodeCatalogue();

private:
    BrowserSpy m_pages;
    QTemporaryDir m_dir; // clips made here, and what the window remembers
};

void WindowTest::initTestCase()
{
    const QString why = prepareWindowTests(m_dir, QStringLiteral("state"));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(createRedHdCatalogue(QStringLiteral("v_big"), m_dir.path()));
}

void WindowTest::init()
{
    m_pages.opened.clear();
    // Each test starts from a first start: the window remembers nothing.
    QVERIFY(QDir(m_dir.filePath(QStringLiteral("state"))).removeRecursively());
    // The pointer rests in the screen's corner, away from where the list will be: one
    // left over the list by an earlier test is a user reaching for a title, and the
    // connection begun for it would take the server's first answer from the listing.
    QVERIFY(movePointer(QGuiApplication::primaryScreen()->geometry().topLeft()));
}

void WindowTest::sizes_data()
{
    QTest::addColumn<QSize>("size"); // the window resized to it; invalid: maximized
    QTest::newRow("larger") << QSize(1100, 700);
    QTest::newRow("larger still") << QSize(1240, 760);
    QTest::newRow("maximized") << QSize();
}

// The video takes what the window gains, and the picture with it; the list keeps its
// width, and the control bar stays under the video. Full screen comes back to the
// window as it was.
void WindowTest::sizes()
{
    QFETCH(QSize, size);

    MainWindow window(TestDatabase::settings(QStringLiteral("v_big")));
    QVERIFY(showListed(window));
    QCOMPARE(window.size(), QSize(977, 600));
    auto *list = listOf(&window);
    auto *player = playerOf(&window);
    auto *video = named(player, QStringLiteral("视频"));
    auto *bar = player->findChild<QWidget *>(QStringLiteral("playerChrome"));
    QVERIFY(video && bar);
    list->setCurrentIndex(list->model()->index(0, 0));
    window.onListDoubleClick(list->currentIndex());
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);

    if (size.isValid()) {
        window.resize(size);
        QTRY_COMPARE(window.size(), size);
    } else {
        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        QTRY_VERIFY(window.width() > 977);
    }
    QTRY_COMPARE(inWindow(video).width(), window.width() - 176 - 1);
    QCOMPARE(list->width(), 176);
    QCOMPARE(inWindow(list).right(), window.width() - 1);
    QCOMPARE(inWindow(bar).top(), inWindow(video).bottom() + 1);
    QCOMPARE(inWindow(bar).width(), inWindow(video).width());
    QCOMPARE(inWindow(bar).bottom(), window.height() - 1);
    // A 16:9 picture in a wider area than it is tall: it spans the area's width.
    QOpenGLWindow *surface = videoSurfaceOf(player);
    const auto spansTheWidth = [&] {
        const QImage frame = surface->grabFramebuffer();
        const int y = frame.height() / 2;
        return frame.width() >= video->width() && isNear(frame.pixelColor(4, y), Qt::red) &&
               isNear(frame.pixelColor(frame.width() - 5, y), Qt::red);
    };
    QTRY_VERIFY_WITH_TIMEOUT(spansTheWidth(), 10000);

    // Some window managers (evilwm among them) call a window maximized both ways full
    // screen too: back is the state it had, whatever that was.
    const QRect before = window.geometry();
    const Qt::WindowStates state = stateOf(window);
    QAction *fullScreen = player->actions()->action(PlayerActions::Command::FullScreen);
    fullScreen->trigger();
    QTRY_VERIFY(window.isFullScreen());
    QVERIFY(!list->isVisible());
    fullScreen->trigger();
    QTRY_COMPARE(stateOf(window), state);
    QTRY_COMPARE(window.geometry(), before);
    QVERIFY(list->isVisible());
    QTRY_COMPARE(list->width(), 176);
}

// A dragged divider and a resized, moved window are as they were at the next start.
void WindowTest::placementRemembered()
{
    QRect geometry;
    int listWidth = 0;
    {
        MainWindow first(TestDatabase::settings(QStringLiteral("v_big")));
        QVERIFY(showListed(first));
        auto *divider = first.findChild<QSplitter *>(QStringLiteral("divider"));
        QVERIFY(divider);
        // Dragged 100 pixels to the left, by the mouse.
        QSplitterHandle *handle = divider->handle(1);
        const QPoint grip(handle->width() / 2, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip - QPoint(100, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(100, 0));
        // The pointer may take the one-pixel divider off its centre.
        QTRY_VERIFY(qAbs(listOf(&first)->width() - 276) <= 3);
        first.resize(1100, 680);
        first.move(60, 40);
        QTRY_VERIFY(first.size() == QSize(1100, 680) && first.pos() == QPoint(60, 40));
        geometry = first.geometry();
        listWidth = listOf(&first)->width();
        first.close();
    }
    MainWindow second(TestDatabase::settings(QStringLiteral("v_big")));
    QVERIFY(showListed(second));
    QTRY_COMPARE(second.geometry(), geometry);
    QTRY_COMPARE(listOf(&second)->width(), listWidth);
}

// A window remembered where no screen is any more (a second screen unplugged) comes
// back on the screen there is.
void WindowTest::placementOffEveryScreen()
{
    QWidget elsewhere;
    elsewhere.setGeometry(5000, 4000, 977, 600);
    WindowMemory::Placement placement{elsewhere.saveGeometry(), {}};
    {
        WindowMemory memory;
        memory.write(placement);
    }
    MainWindow window(TestDatabase::settings(QStringLiteral("v_big")));
    QVERIFY(showListed(window));
    const QRect screen = window.screen()->availableGeometry();
    QTRY_VERIFY2(screen.contains(window.geometry()),
                 qPrintable(QStringLiteral("%1,%2 %3×%4")
                                .arg(window.geometry().x())
                                .arg(window.geometry().y())
                                .arg(window.geometry().width())
                                .arg(window.geometry().height())));
    QCOMPARE(window.size(), QSize(977, 600));
}

// Titles added and removed on the server show after F5; the selection and what plays
// stay; the publisher's page opened once, after the first listing.
void WindowTest::refreshShowsChanges()
{
    QVERIFY(TestDatabase::createCatalogue(
        QStringLiteral("v_refresh"),
        {{QStringLiteral("'红'"),
          QStringLiteral("'%1'").arg(m_dir.filePath(QStringLiteral("red1080.mp4")))},
         {QStringLiteral("'乙'"), QStringLiteral("'u-yi'")},
         {QStringLiteral("'丙'"), QStringLiteral("'u-bing'")}}));
    MainWindow window(TestDatabase::settings(QStringLiteral("v_refresh"), Home));
    QVERIFY(showListed(window));
    auto *list = listOf(&window);
    auto *player = playerOf(&window);
    window.onListDoubleClick(list->model()->index(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);
    list->setCurrentIndex(list->model()->index(1, 0));

    QVERIFY(
        TestDatabase::run(QStringLiteral("DELETE FROM v_refresh.movie WHERE movie_name = '丙';"
                                         "INSERT INTO v_refresh.movie VALUES ('丁', 'u-ding');")));
    QSignalSpy listed(&window.catalogue(), &Catalogue::listingFinished);
    QApplication::setActiveWindow(&window);
    QTRY_VERIFY(window.isActiveWindow());
    QTest::keyClick(list, Qt::Key_F5);
    QVERIFY(listed.wait(30000));
    QCOMPARE(shownTitles(list->model()),
             (QStringList{QStringLiteral("红"), QStringLiteral("乙"), QStringLiteral("丁")}));
    QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("乙"));
    QVERIFY(player->playback()->isMoving());
    QCOMPARE(player->playback()->nowPlayingTitle(), QStringLiteral("红"));
    QCOMPARE(m_pages.opened, QList<QUrl>{QUrl(Home)});

    // The list's own menu says the same, with its key.
    QAction *refresh = nullptr;
    for (QAction *action : list->actions())
        if (action->text() == QStringLiteral("刷新片单"))
            refresh = action;
    QVERIFY(refresh);
    QCOMPARE(refresh->shortcut(), QKeySequence(Qt::Key_F5));
    QCOMPARE(list->contextMenuPolicy(), Qt::ActionsContextMenu);
}

// F5 twice, the second while the first listing runs: one listing's titles, not two.
void WindowTest::refreshTwice()
{
    QVERIFY(TestDatabase::createNumbered(QStringLiteral("v_many"), 200000));
    MainWindow window(TestDatabase::settings(QStringLiteral("v_many")));
    QVERIFY(showListed(window));
    auto *list = listOf(&window);
    QSignalSpy listed(&window.catalogue(), &Catalogue::listingFinished);
    window.onRefresh();
    // The first titles of the first refresh are in: it is well under way.
    QTRY_VERIFY(list->model()->rowCount() > 0 && window.catalogue().isListing());
    window.onRefresh();
    QVERIFY(listed.wait(60000));
    // Every listing's thread has ended, the first one's too: what it still sent is in
    // the window's queue, and the window has had it.
    QVERIFY(Catalogue::waitForWorkers(30000));
    QCoreApplication::processEvents();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(list->model()->rowCount(), 200000);
    QCOMPARE(list->model()->index(199999, 0).data().toString(), QStringLiteral("电影200000"));
}

// The catalogue's server is down as the window starts: the boxes, then the status says
// F5 tries again; once it is up, F5 lists, and the page opens then.
void WindowTest::refreshAfterFailedStart()
{
    FaultProxy server;
    QVERIFY(server.start({QStringLiteral("down"), QStringLiteral("pass")}));
    CatalogueSettings settings = TestDatabase::settings(QStringLiteral("v_big"), Home);
    settings.port = server.port();
    settings.tls = CatalogueSettings::Tls::Off;
    MainWindow window(settings);
    auto *player = playerOf(&window);
    BoxCloser boxes;
    QVERIFY(showListed(window));
    QApplication::setActiveWindow(&window);
    QTRY_VERIFY(window.isActiveWindow());
    QCOMPARE(boxes.seen, (QStringList{QStringLiteral("连接服务器失败，错误代码：00"),
                                      QStringLiteral("连接服务器失败，错误代码：02")}));
    const auto catalogueSays = [player] { return player->statusBoard()->current().catalogue.kind; };
    QCOMPARE(catalogueSays(), CatalogueStatus::Kind::Failed);
    QVERIFY(m_pages.opened.isEmpty());

    QSignalSpy listed(&window.catalogue(), &Catalogue::listingFinished);
    QTest::keyClick(&window, Qt::Key_F5);
    QVERIFY(listed.wait(30000));
    QCOMPARE(listOf(&window)->model()->rowCount(), 2);
    QCOMPARE(m_pages.opened, QList<QUrl>{QUrl(Home)});
    QCOMPARE(catalogueSays(), CatalogueStatus::Kind::Quiet);
    QCOMPARE(boxes.seen.size(), 2);
}

// A title too long for the list is read in full (its first 512 bytes) in its tooltip
// and by screen readers.
void WindowTest::longTitleReadInFull()
{
    // A 600-byte title: longer than the catalogue's usual column holds.
    QVERIFY(TestDatabase::run(
        QStringLiteral("DROP DATABASE IF EXISTS v_long; CREATE DATABASE v_long; USE v_long;") +
        TestDatabase::movieTable().replace(QStringLiteral("VARCHAR(255)"), QStringLiteral("TEXT")) +
        QStringLiteral("INSERT INTO movie VALUES (REPEAT('长', 300), 'u-long');")));
    MainWindow window(TestDatabase::settings(QStringLiteral("v_long")));
    QVERIFY(showListed(window));
    auto *list = listOf(&window);
    const QModelIndex first = list->model()->index(0, 0);
    const QString expected = QString(256, u'长') + QStringLiteral("…");
    QCOMPARE(first.data(Qt::ToolTipRole).toString(), expected);
    QAccessibleInterface *listed = QAccessible::queryAccessibleInterface(list);
    QVERIFY(listed);
    QString spoken;
    for (int i = 0; i < listed->childCount(); ++i)
        if (listed->child(i)->role() == QAccessible::ListItem)
            spoken = listed->child(i)->text(QAccessible::Name);
    QCOMPARE(spoken, expected);
}

void WindowTest::unicodeCatalogue_data()
{
    QTest::addColumn<Charset>("charset");
    QTest::addColumn<QStringList>("titles"); // as listed
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("utf8mb4") << Charset::Utf8mb4
                             << QStringList{QStringLiteral("笑脸 😀"), QStringLiteral("𠀀 Rare"),
                                            QStringLiteral("Alien")}
                             << QStringLiteral("😀") << QStringList{QStringLiteral("笑脸 😀")};
    QTest::newRow("utf8mb4, a character outside GBK")
        << Charset::Utf8mb4
        << QStringList{QStringLiteral("笑脸 😀"), QStringLiteral("𠀀 Rare"), QStringLiteral("Alien")}
        << QStringLiteral("𠀀") << QStringList{QStringLiteral("𠀀 Rare")};
    QTest::newRow("utf8mb4, Latin in either case")
        << Charset::Utf8mb4
        << QStringList{QStringLiteral("笑脸 😀"), QStringLiteral("𠀀 Rare"), QStringLiteral("Alien")}
        << QStringLiteral("rARE") << QStringList{QStringLiteral("𠀀 Rare")};
    // The server sends what GBK cannot hold as question marks, as it always did.
    QTest::newRow("gbk, as before")
        << Charset::Gbk
        << QStringList{QStringLiteral("笑脸 ?"), QStringLiteral("? Rare"), QStringLiteral("Alien")}
        << QStringLiteral("alien") << QStringList{QStringLiteral("Alien")};
}

// A catalogue whose titles hold characters beyond GBK: listed exactly, found by the
// search, and played by a double-click, with the connection in utf8mb4.
void WindowTest::unicodeCatalogue()
{
    QFETCH(Charset, charset);
    QFETCH(QStringList, titles);
    QFETCH(QString, search);
    QFETCH(QStringList, found);

    QVERIFY(TestDatabase::run(
        QStringLiteral("DROP DATABASE IF EXISTS v_unicode; CREATE DATABASE v_unicode;"
                       "USE v_unicode;") +
        TestDatabase::movieTable().replace(QStringLiteral("gbk"), QStringLiteral("utf8mb4")) +
        QStringLiteral("INSERT INTO movie VALUES ('笑脸 😀', 'u-smile'), ('𠀀 Rare', 'u-rare'),"
                       " ('Alien', 'u-alien');")));
    CatalogueSettings settings = TestDatabase::settings(QStringLiteral("v_unicode"));
    settings.charset = charset;
    MainWindow window(settings);
    QVERIFY(showListed(window));
    auto *list = listOf(&window);
    QCOMPARE(shownTitles(list->model()), titles);

    window.onSearchRequested(search);
    const auto *shown = qobject_cast<const TitleFilterModel *>(list->model());
    QTRY_VERIFY(shown->isMatched());
    QCOMPARE(shownTitles(shown), found);

    // The match, double-clicked: its address is played, and the caption names it.
    QSignalSpy looked(&window.catalogue(), &Catalogue::lookupFinished);
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QVERIFY(looked.wait(30000));
    const QString address =
        found.first().contains(QStringLiteral("Rare"))    ? QStringLiteral("u-rare")
        : found.first().contains(QStringLiteral("Alien")) ? QStringLiteral("u-alien")
                                                          : QStringLiteral("u-smile");
    QCOMPARE(playerOf(&window)->url(), address);
    QCOMPARE(window.windowTitle(), QStringLiteral("Vormila视频播放器 - ") + found.first());
}

QTEST_MAIN(WindowTest)
#include "tst_window.moc"
