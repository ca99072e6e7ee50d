// The real window, on a real display, filled from a real server.

#include "BrowserSpy.h"
#include "Catalogue.h"
#include "MainWindow.h"
#include "PlayerTesting.h"
#include "Screenshots.h"
#include "ShownWindow.h"
#include "Skin.h"
#include "StatusBoard.h"
#include "TestDatabase.h"
#include "TestMetaTypes.h"
#include "TitleBatches.h"
#include "TitleFilter.h"
#include "TitleListModel.h"
#include "VideoPlayer.h"
#include "WindowTests.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QOpenGLWindow>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

class MainWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init()
    {
        m_browser.opened.clear();
        // Each test starts from a first start: the player remembers nothing.
        QVERIFY(QDir(m_state.filePath(QStringLiteral("vormila"))).removeRecursively());
    }
    void layout();
    void errorBox_data();
    void errorBox();
    void fillsFromCatalogue();
    void closeDuringListing_data();
    void closeDuringListing();
    void doubleClickPlays_data();
    void doubleClickPlays();
    void hostileTitles_data();
    void hostileTitles();
    void fullScreen_data();
    void fullScreen();
    void fullScreenWhilePlaying();
    void filterMatching_data();
    void filterMatching();
    void keys_data();
    void keys();
    void playerFocus_data();
    void playerFocus();
    void openingFeedback_data();
    void openingFeedback();
    void answerAlreadyQueued();
    void resumeByTitle();
    void keysAfterMenu_data();
    void keysAfterMenu();

private:
    BrowserSpy m_browser;
    QTemporaryDir m_state; // XDG_STATE_HOME: what the player remembers
};

void MainWindowTest::initTestCase()
{
    const QString why = prepareWindowTests(m_state);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const QString media = qEnvironmentVariable("VORMILA_TEST_MEDIA");
    QVERIFY2(QFile::exists(media + QStringLiteral("/yellow90.mp4")), "run with scripts/test");
    // Two titles of one address: only the title tells them apart.
    QVERIFY(TestDatabase::createCatalogue(
        QStringLiteral("w_play2"),
        {{QStringLiteral("'甲'"), QStringLiteral("'%1/yellow90.mp4'").arg(media)},
         {QStringLiteral("'乙'"), QStringLiteral("'%1/yellow90.mp4'").arg(media)}}));
    QVERIFY(TestDatabase::createCatalogue(
        QStringLiteral("w_small"),
        {{QStringLiteral("'星际穿越'"), QStringLiteral("'/nonexistent/a.mp4'")},
         {QStringLiteral("'Tom''s Holiday'"), QStringLiteral("'lavfi://color'")},
         {QStringLiteral("'千与千寻'"), QStringLiteral("''")}}));
    QVERIFY(TestDatabase::createCatalogue(
        QStringLiteral("w_keys"), {{QStringLiteral("'千与千寻'"), QStringLiteral("'u-1'")},
                                   {QStringLiteral("'Tom''s Holiday'"), QStringLiteral("'u-2'")},
                                   {QStringLiteral("'Zorro'"), QStringLiteral("'u-3'")}}));
    QVERIFY(TestDatabase::createNumbered(QStringLiteral("w_large"), 1000000));
}

void MainWindowTest::layout()
{
    MainWindow window(TestDatabase::settings(QStringLiteral("w_small")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(), QStringLiteral("Vormila在线视频"));
    QCOMPARE(window.size(), QSize(977, 600));
    // Given once the first frame is out.
    QTRY_VERIFY(!window.windowIcon().isNull());
    auto *player = playerOf(&window);
    auto *list = listOf(&window);
    QVERIFY(player && list);
    // Where they are in the window: the player, a one-pixel gap, the list.
    QCOMPARE(QRect(player->mapTo(&window, QPoint()), player->size()), QRect(0, 0, 800, 600));
    QCOMPARE(QRect(list->mapTo(&window, QPoint()), list->size()), QRect(801, 0, 176, 600));
    QCOMPARE(list->model()->rowCount(), 0);
    QCOMPARE(player->url(), QString());
    QVERIFY(!player->isFullScreen());

    // What a screen reader says of each control.
    const auto spoken = [](QWidget *widget) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(widget);
        return a ? a->text(QAccessible::Name) : QString();
    };
    QCOMPARE(spoken(list), QStringLiteral("影片列表"));
    QCOMPARE(spoken(player), QStringLiteral("播放器"));
    QStringList controls;
    for (QWidget *control : player->findChildren<QWidget *>())
        if (qobject_cast<QAbstractButton *>(control) || qobject_cast<QAbstractSlider *>(control))
            controls.append(spoken(control));
    controls.sort();
    QStringList expected{QStringLiteral("播放"), QStringLiteral("停止"), QStringLiteral("进度"),
                         QStringLiteral("静音"), QStringLiteral("音量"), QStringLiteral("全屏")};
    expected.sort();
    QCOMPARE(controls, expected);
}

void MainWindowTest::errorBox_data()
{
    QTest::addColumn<CatalogueError>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("00") << CatalogueError::ConnectFailed
                        << QStringLiteral("连接服务器失败，错误代码：00");
    QTest::newRow("01") << CatalogueError::CharsetFailed
                        << QStringLiteral("连接服务器失败，错误代码：01");
    QTest::newRow("02") << CatalogueError::QueryFailed
                        << QStringLiteral("连接服务器失败，错误代码：02");
}

void MainWindowTest::errorBox()
{
    QFETCH(CatalogueError, error);
    QFETCH(QString, text);

    MainWindow window(TestDatabase::settings(QStringLiteral("w_small")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QString seenText, seenTitle;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QStringList buttons;
    bool modal = false;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        seenText = box->text();
        seenTitle = box->windowTitle();
        seenIcon = box->icon();
        modal = box->isModal();
        for (QAbstractButton *b : box->buttons())
            buttons.append(b->text());
        box->button(QMessageBox::Ok)->click();
    });
    window.showError(error); // returns only once OK has been pressed

    QCOMPARE(seenText, text);
    QCOMPARE(seenTitle, QString());
    QCOMPARE(seenIcon, QMessageBox::Critical);
    QVERIFY(modal);
    QCOMPARE(buttons.size(), 1);
}

void MainWindowTest::fillsFromCatalogue()
{
    MainWindow window(TestDatabase::settings(QStringLiteral("w_small"),
                                             QStringLiteral("http://127.0.0.1:9/home")));
    window.show();
    const QAbstractItemModel *model = listOf(&window)->model();

    // The skin is on before the first title is listed.
    qApp->setStyleSheet(QString());
    skinSetAero(false);
    int skinnedAtFirstTitle = -1;
    connect(model, &QAbstractItemModel::rowsInserted, this, [&] {
        if (skinnedAtFirstTitle < 0)
            skinnedAtFirstTitle =
                isAeroOn() && !qApp->styleSheet().isEmpty() && window.property("aero").toBool();
    });
    QSignalSpy listed(&window.catalogue(), &Catalogue::listingFinished);
    window.onWindowCreated();
    QVERIFY(listed.wait(60000));
    QCOMPARE(skinnedAtFirstTitle, 1);

    QCOMPARE(shownTitles(model),
             (QStringList{QStringLiteral("星际穿越"), QStringLiteral("Tom's Holiday"),
                          QStringLiteral("千与千寻")}));
    QCOMPARE(m_browser.opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/home"))});
}

void MainWindowTest::closeDuringListing_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("closed") << false;
    QTest::newRow("closed and destroyed") << true;
}

void MainWindowTest::closeDuringListing()
{
    QFETCH(bool, destroy);

    auto *window = new MainWindow(TestDatabase::settings(
        QStringLiteral("w_large"), QStringLiteral("http://127.0.0.1:9/home")));
    const auto cleanup = qScopeGuard([&] { delete window; });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QAbstractItemModel *model = listOf(window)->model();
    QSignalSpy finished(&window->catalogue(), &Catalogue::listingFinished);

    // The user closes the window as soon as the first titles show, the way the
    // window manager's close button does: from the event loop. Rows are counted as
    // they reach the list, for as long as it exists.
    int listed = 0, listedAtClose = -1;
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &, int first, int last) {
                listed += last - first + 1;
                if (listedAtClose >= 0)
                    return;
                listedAtClose = listed;
                QMetaObject::invokeMethod(
                    this,
                    [&] {
                        window->close();
                        if (destroy) {
                            delete window;
                            window = nullptr;
                        }
                    },
                    Qt::QueuedConnection);
            });
    window->onWindowCreated();
    QTRY_VERIFY(listedAtClose > 0 && (!window || !window->isVisible()));
    const int listedAfterClose = listed;

    // Whatever the listing still had on its way is dropped: it ends with the window
    // (and, destroyed, nothing touches it again: the ASan run would say so).
    QVERIFY(Catalogue::waitForWorkers(10000));
    QCoreApplication::processEvents();
    QCOMPARE(listed, listedAfterClose);
    QVERIFY(listedAfterClose < 1000000);
    QVERIFY(m_browser.opened.isEmpty());
    QVERIFY(finished.isEmpty());
}

void MainWindowTest::doubleClickPlays_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<int>("titles"); // how many it lists
    QTest::addColumn<int>("row");    // double-clicked
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("address"); // stored for it; not one the player plays
    QTest::newRow("a title in view")
        << QStringLiteral("w_small") << 3 << 1 << QStringLiteral("Tom's Holiday")
        << QStringLiteral("lavfi://color");
    // Titles reach the list in many batches: a row far beyond the first one maps to
    // its own title, and that is the one looked up.
    QTest::newRow("a title far down a million")
        << QStringLiteral("w_large") << 1000000 << 777776 << QStringLiteral("电影777777")
        << QStringLiteral("u-777777");
}

void MainWindowTest::doubleClickPlays()
{
    QFETCH(QString, catalogue);
    QFETCH(int, titles);
    QFETCH(int, row);
    QFETCH(QString, title);
    QFETCH(QString, address);

    MainWindow window(TestDatabase::settings(catalogue));
    QVERIFY(showListed(window));
    auto *list = listOf(&window);
    auto *player = playerOf(&window);
    QCOMPARE(list->model()->rowCount(), titles);

    QSignalSpy looked(&window.catalogue(), &Catalogue::lookupFinished);
    const QModelIndex index = list->model()->index(row, 0);
    QCOMPARE(index.data().toString(), title);
    // A long list is laid out a slice at a time: scroll until the row is in view.
    const auto scrolledTo = [&] {
        list->scrollTo(index);
        return list->viewport()->rect().contains(list->visualRect(index));
    };
    QTRY_VERIFY(scrolledTo());
    const QPoint at = list->visualRect(index).center();
    // A double-click is a click followed by a second press within the interval.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(looked.wait(30000));
    QCOMPARE(window.windowTitle(), QStringLiteral("Vormila视频播放器 - ") + title);
    QCOMPARE(player->url(), address);
    QCOMPARE(player->playback()->phase(), Playback::Phase::Failed);
    QCOMPARE(player->playback()->failure().cause, Playback::FailureCause::Refused);
}

void MainWindowTest::hostileTitles_data()
{
    QTest::addColumn<QString>("title"); // SQL expression, gbk
    QTest::addColumn<QString>("shownStart");
    QTest::addColumn<bool>("clipped");

    const QString gbk = QStringLiteral("CONVERT('%1' USING gbk)");
    QTest::newRow("13.5 MB title") << QStringLiteral("REPEAT(%1, 6750000)").arg(gbk.arg(u"长"))
                                   << QStringLiteral("长长长长") << true;
    QTest::newRow("long Latin title")
        << QStringLiteral("REPEAT('ab', 300000)") << QStringLiteral("abab") << true;
    QTest::newRow("512 bytes, shown whole")
        << QStringLiteral("REPEAT(%1, 256)").arg(gbk.arg(u"长")) << QString(256, u'长') << false;
}

// Titles a catalogue should not hold but may: listed and shown clipped, and still
// looked up by their exact bytes.
void MainWindowTest::hostileTitles()
{
    QFETCH(QString, title);
    QFETCH(QString, shownStart);
    QFETCH(bool, clipped);

    QVERIFY(TestDatabase::run(
        QStringLiteral("DROP DATABASE IF EXISTS w_hostile; CREATE DATABASE w_hostile;"
                       "CREATE TABLE w_hostile.movie (movie_name LONGTEXT, movie_url MEDIUMTEXT)"
                       " CHARACTER SET gbk;"
                       "INSERT INTO w_hostile.movie VALUES (%1, 'http://127.0.0.1:9/hostile'),"
                       " ('Next', 'u');")
            .arg(title)));
    MainWindow window(TestDatabase::settings(QStringLiteral("w_hostile")));
    QVERIFY(showListed(window));
    auto *list = listOf(&window);
    QCOMPARE(list->model()->rowCount(), 2);

    const QString shown = list->model()->index(0, 0).data().toString();
    QVERIFY2(shown.startsWith(shownStart), qPrintable(shown.left(20)));
    QCOMPARE(shown.endsWith(QStringLiteral("…")), clipped);
    QVERIFY(shown.size() <= 520);
    QCOMPARE(list->model()->index(1, 0).data().toString(), QStringLiteral("Next"));

    QSignalSpy looked(&window.catalogue(), &Catalogue::lookupFinished);
    list->setCurrentIndex(list->model()->index(0, 0));
    window.onListDoubleClick(list->currentIndex());
    QVERIFY(looked.wait(60000));
    QCOMPARE(playerOf(&window)->url(), QStringLiteral("http://127.0.0.1:9/hostile"));
    QVERIFY(window.windowTitle().startsWith(QStringLiteral("Vormila视频播放器 - ")));
    QCOMPARE(window.windowTitle().endsWith(QStringLiteral("…")), clipped);
    QVERIFY(window.windowTitle().size() <= 540);
}

void MainWindowTest::fullScreen_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("leaveBy");
    QTest::newRow("double-click twice")
        << Qt::LeftButton << Qt::KeyboardModifiers() << QStringLiteral("double-click");
    QTest::newRow("right button with Shift")
        << Qt::RightButton << Qt::KeyboardModifiers(Qt::ShiftModifier)
        << QStringLiteral("double-click");
    QTest::newRow("leave with Esc")
        << Qt::LeftButton << Qt::KeyboardModifiers() << QStringLiteral("Esc");
    QTest::newRow("leave with the button")
        << Qt::LeftButton << Qt::KeyboardModifiers() << QStringLiteral("button");
    // Full screen left without the player: the window manager's own key, say.
    QTest::newRow("leave by the window's state")
        << Qt::LeftButton << Qt::KeyboardModifiers() << QStringLiteral("window");
}

void MainWindowTest::fullScreen()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, leaveBy);

    MainWindow window(TestDatabase::settings(QStringLiteral("w_small")));
    QVERIFY(showListed(window));
    auto *list = listOf(&window);
    auto *player = playerOf(&window);
    QWindow *video = videoSurfaceOf(player);
    QVERIFY(video);
    // The user reaches for a title: the engine's surface comes.
    player->prepare();
    QVERIFY(QTest::qWaitForWindowExposed(video));
    list->setCurrentIndex(list->model()->index(2, 0));
    window.move(120, 90);
    QTRY_COMPARE(window.pos(), QPoint(120, 90));
    const QRect windowed = window.geometry();

    const auto doubleClick = [&] {
        const QPoint centre(video->width() / 2, video->height() / 2);
        QTest::mouseClick(video, button, modifiers, centre);
        QTest::mouseDClick(video, button, modifiers, centre);
    };

    // Nothing has been played yet: a double-click still goes full screen.
    doubleClick();
    QVERIFY(player->isFullScreen());
    QTRY_VERIFY(window.isFullScreen());
    QTRY_COMPARE(window.geometry(), window.screen()->geometry());
    QCOMPARE(player->geometry(), window.rect());
    QVERIFY(!list->isVisible());

    if (leaveBy == QLatin1String("Esc")) {
        QTest::keyClick(player, Qt::Key_Escape);
    } else if (leaveBy == QLatin1String("button")) {
        QTest::mouseMove(video,
                         QPoint(video->width() / 2, video->height() / 2)); // the bar comes back
        auto *exit = named<QToolButton>(player, QStringLiteral("退出全屏"));
        QVERIFY(exit);
        QTRY_VERIFY(exit->isVisible());
        exit->click();
    } else if (leaveBy == QLatin1String("window")) {
        window.windowHandle()->showNormal();
    } else {
        doubleClick();
    }

    QTRY_VERIFY(!player->isFullScreen());
    QTRY_VERIFY(!window.isFullScreen());
    QTRY_COMPARE(window.geometry(), windowed);
    QCOMPARE(player->geometry(), QRect(0, 0, 800, 600));
    QVERIFY(list->isVisible());
    QCOMPARE(list->currentIndex().row(), 2);

    // The player's one record of the mode followed: a double-click enters it again.
    doubleClick();
    QTRY_VERIFY(window.isFullScreen());
}

// The picture survives the window changing size under it, both ways.
void MainWindowTest::fullScreenWhilePlaying()
{
    const QString media = qEnvironmentVariable("VORMILA_TEST_MEDIA");
    QVERIFY2(QFile::exists(media + QStringLiteral("/red30.mp4")), "run with scripts/test");
    QVERIFY(TestDatabase::createCatalogue(
        QStringLiteral("w_play"),
        {{QStringLiteral("'红'"), QStringLiteral("'%1/red30.mp4'").arg(media)}}));
    MainWindow window(TestDatabase::settings(QStringLiteral("w_play")));
    QVERIFY(showListed(window));
    auto *list = listOf(&window);
    auto *player = playerOf(&window);
    QOpenGLWindow *video = videoSurfaceOf(player);
    QVERIFY(video);
    const auto centreIsRed = [&] {
        const QImage frame = video->grabFramebuffer();
        return isRed(frame.pixelColor(frame.width() / 2, frame.height() / 2));
    };

    list->setCurrentIndex(list->model()->index(0, 0));
    window.onListDoubleClick(list->currentIndex());
    QTRY_VERIFY_WITH_TIMEOUT(centreIsRed(), 10000);

    player->setFullScreen(true);
    QTRY_VERIFY(window.isFullScreen());
    QTRY_COMPARE(video->size(), window.screen()->size());
    QTRY_VERIFY(centreIsRed());
    player->setFullScreen(false);
    QTRY_VERIFY(!window.isFullScreen());
    QTRY_COMPARE(video->width(), 800);
    QTRY_VERIFY(centreIsRed());
    QVERIFY(player->playback()->isMoving());
}

void MainWindowTest::filterMatching_data()
{
    QTest::addColumn<QStringList>("before"); // listed before the text is typed
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("after"); // listed while the filter is on
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<Charset>("charset");

    const QStringList titles{QStringLiteral("千与千寻"),
                             QStringLiteral("Alien"),
                             QStringLiteral("星际穿越"),
                             QStringLiteral("ALIENS 异形2"),
                             QStringLiteral("The Shawshank Redemption"),
                             QStringLiteral("千年女优"),
                             QStringLiteral("The Matrix")};
    QTest::newRow("Chinese") << titles << QStringLiteral("千") << QStringList{}
                             << QStringList{QStringLiteral("千与千寻"), QStringLiteral("千年女优")}
                             << Charset::Gbk;
    QTest::newRow("Latin in either case")
        << titles << QStringLiteral("alIEN") << QStringList{}
        << QStringList{QStringLiteral("Alien"), QStringLiteral("ALIENS 异形2")} << Charset::Gbk;
    QTest::newRow("every word, in any order")
        << titles << QStringLiteral("  redemption	THE ") << QStringList{}
        << QStringList{QStringLiteral("The Shawshank Redemption")} << Charset::Gbk;
    QTest::newRow("Chinese and Latin words")
        << titles << QStringLiteral("异形 aliens") << QStringList{}
        << QStringList{QStringLiteral("ALIENS 异形2")} << Charset::Gbk;
    // What a Chinese input method's space bar types (U+3000) parts words too.
    QTest::newRow("words apart by a full-width space")
        << titles << QStringLiteral("异形\u3000aliens") << QStringList{}
        << QStringList{QStringLiteral("ALIENS 异形2")} << Charset::Gbk;
    QTest::newRow("no match") << titles << QStringLiteral("Zulu") << QStringList{} << QStringList{}
                              << Charset::Gbk;
    QTest::newRow("only spaces: every title")
        << titles << QStringLiteral("   ") << QStringList{} << titles << Charset::Gbk;
    QTest::newRow("a character GBK has not")
        << titles << QStringLiteral("😀") << QStringList{} << QStringList{} << Charset::Gbk;
    // 丄 is 0x81 0x41 in GBK: its second byte is an "A" to a byte search.
    QTest::newRow("a letter inside a Chinese character")
        << QStringList{QStringLiteral("丄"), QStringLiteral("a 片")} << QStringLiteral("A")
        << QStringList{} << QStringList{QStringLiteral("a 片")} << Charset::Gbk;
    // 乤 is 0x81 0x61: its second byte is the very letter typed, whatever the case.
    QTest::newRow("a lower-case letter inside a Chinese character")
        << QStringList{QStringLiteral("乤"), QStringLiteral("a 片")} << QStringLiteral("a")
        << QStringList{} << QStringList{QStringLiteral("a 片")} << Charset::Gbk;
    QTest::newRow("titles that arrive while filtering")
        << titles << QStringLiteral("the")
        << QStringList{QStringLiteral("Them!"), QStringLiteral("霸王别姬"),
                       QStringLiteral("Breathe")}
        << QStringList{QStringLiteral("The Shawshank Redemption"), QStringLiteral("The Matrix"),
                       QStringLiteral("Them!"), QStringLiteral("Breathe")}
        << Charset::Gbk;

    // UTF-8 (utf8mb4): every character, and still only whole ones.
    const QStringList unicode{QStringLiteral("笑脸 😀"), QStringLiteral("𠀀 Rare"),
                              QStringLiteral("Ãlien"), QStringLiteral("ALIENS 异形2")};
    QTest::newRow("utf8mb4: an emoji") << unicode << QStringLiteral("😀") << QStringList{}
                                       << QStringList{QStringLiteral("笑脸 😀")} << Charset::Utf8mb4;
    QTest::newRow("utf8mb4: a character GBK has not")
        << unicode << QStringLiteral("𠀀") << QStringList{}
        << QStringList{QStringLiteral("𠀀 Rare")} << Charset::Utf8mb4;
    QTest::newRow("utf8mb4: Latin in either case, and not inside another letter")
        << unicode << QStringLiteral("alien") << QStringList{}
        << QStringList{QStringLiteral("ALIENS 异形2")} << Charset::Utf8mb4;
    QTest::newRow("utf8mb4: Chinese and Latin words")
        << unicode << QStringLiteral("异形 ALIENS") << QStringList{}
        << QStringList{QStringLiteral("ALIENS 异形2")} << Charset::Utf8mb4;
}

void MainWindowTest::filterMatching()
{
    QFETCH(QStringList, before);
    QFETCH(QString, text);
    QFETCH(QStringList, after);
    QFETCH(QStringList, shown);
    QFETCH(Charset, charset);

    TitleListModel titles;
    titles.setCharset(charset);
    TitleFilterModel filter(&titles);
    filter.setCharset(charset);
    titles.appendTitles(batchOf(before, charset));
    filter.setFilterText(text);
    if (!after.isEmpty())
        titles.appendTitles(batchOf(after, charset));
    QTRY_VERIFY(filter.isMatched());
    QCOMPARE(shownTitles(&filter), shown);
    // Each row still leads to its own title's bytes.
    for (int row = 0; row < filter.rowCount(); ++row)
        QCOMPARE(titles.index(filter.titleRow(row)).data().toString(), shown[row]);

    filter.setFilterText(QString());
    QCOMPARE(shownTitles(&filter), before + after);
}

void MainWindowTest::keys_data()
{
    QTest::addColumn<QString>("keys");       // what the user does, see below
    QTest::addColumn<QString>("played");     // the title looked up, or null
    QTest::addColumn<QString>("searchText"); // null: the search field is closed
    QTest::addColumn<int>("shownRows");
    QTest::addColumn<QString>("selected");

    QTest::newRow("Enter plays the selected title")
        << QStringLiteral("select 1, Enter") << QStringLiteral("Tom's Holiday") << QString() << 3
        << QStringLiteral("Tom's Holiday");
    QTest::newRow("Down selects the first title")
        << QStringLiteral("Down") << QString() << QString() << 3 << QStringLiteral("千与千寻");
    QTest::newRow("Ctrl+F opens the search field")
        << QStringLiteral("Ctrl+F") << QString() << QStringLiteral("") << 3 << QString();
    QTest::newRow("typing on the list searches")
        << QStringLiteral("type 千") << QString() << QStringLiteral("千") << 1
        << QStringLiteral("千与千寻");
    QTest::newRow("typed in pinyin initials, Enter plays the first match")
        << QStringLiteral("type qyqx, Enter") << QStringLiteral("千与千寻")
        << QStringLiteral("qyqx") << 1 << QStringLiteral("千与千寻");
    QTest::newRow("Down and Enter in the field play a match")
        << QStringLiteral("type o, Down, Enter") << QStringLiteral("Zorro") << QStringLiteral("o")
        << 2 << QStringLiteral("Zorro");
    QTest::newRow("the field's clear button shows every title again")
        << QStringLiteral("type 千, clear") << QString() << QStringLiteral("") << 3
        << QStringLiteral("千与千寻");
    QTest::newRow("Esc closes the field and keeps the selection")
        << QStringLiteral("type tom, Esc") << QString() << QString() << 3
        << QStringLiteral("Tom's Holiday");
}

void MainWindowTest::keys()
{
    QFETCH(QString, keys);
    QFETCH(QString, played);
    QFETCH(QString, searchText);
    QFETCH(int, shownRows);
    QFETCH(QString, selected);

    MainWindow window(TestDatabase::settings(QStringLiteral("w_keys")));
    // As the program starts: the listing begins before the window is shown, and a quick
    // catalogue has its titles in before the window has the focus.
    QSignalSpy listed(&window.catalogue(), &Catalogue::listingFinished);
    window.onWindowCreated();
    QVERIFY(listed.wait(60000));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    auto *list = listOf(&window);
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("搜索"));
    QVERIFY(search);
    QTRY_VERIFY(list->hasFocus());
    QSignalSpy looked(&window.catalogue(), &Catalogue::lookupFinished);

    const auto *shown = qobject_cast<const TitleFilterModel *>(list->model());
    QVERIFY(shown);
    for (const QString &step : keys.split(QStringLiteral(", "))) {
        // A user waits for the list to show the matches before the next key.
        QTRY_VERIFY(shown->isMatched());
        QWidget *focused = QApplication::focusWidget();
        if (step.startsWith(QLatin1String("select ")))
            list->setCurrentIndex(list->model()->index(step.mid(7).toInt(), 0));
        else if (step.startsWith(QLatin1String("type ")))
            // Character by character, to whatever has the keyboard then.
            for (const QChar c : step.mid(5))
                QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown,
                                    QString(c), Qt::NoModifier);
        else if (step == QLatin1String("Ctrl+F"))
            QTest::keySequence(&window, QKeySequence::Find);
        else if (step == QLatin1String("clear")) {
            // The field's own button, shown once it holds text.
            QToolButton *clear = nullptr;
            for (auto *button : search->findChildren<QToolButton *>())
                if (button->isVisible())
                    clear = button;
            QVERIFY(clear);
            QTest::mouseClick(clear, Qt::LeftButton);
        } else
            QTest::keyClick(focused, step == QLatin1String("Enter")  ? Qt::Key_Return
                                     : step == QLatin1String("Down") ? Qt::Key_Down
                                                                     : Qt::Key_Escape);
    }

    if (played.isNull()) {
        QVERIFY(looked.isEmpty());
    } else {
        QVERIFY(looked.size() == 1 || looked.wait(30000));
        QCOMPARE(window.windowTitle(), QStringLiteral("Vormila视频播放器 - ") + played);
    }
    if (searchText.isNull()) {
        QVERIFY(search->isHidden());
        QVERIFY(list->hasFocus());
    } else {
        QVERIFY(search->isVisible());
        QCOMPARE(search->text(), searchText);
        QCOMPARE(search->accessibleName(), QStringLiteral("搜索片名"));
    }
    QTRY_COMPARE(list->model()->rowCount(), shownRows);
    QCOMPARE(list->currentIndex().data().toString(), selected);
}

void MainWindowTest::playerFocus_data()
{
    QTest::addColumn<QString>("keys");  // pressed once a title plays and the list has the keyboard
    QTest::addColumn<QString>("focus"); // list or player, after each of them
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<bool>("playing");

    const auto row = [](const char *tag, const char *keys, const char *focus, bool fullScreen,
                        bool playing) {
        QTest::newRow(tag) << QString::fromLatin1(keys) << QString::fromLatin1(focus) << fullScreen
                           << playing;
    };
    row("Tab goes to the player", "Tab", "player", false, true);
    row("Tab again comes back", "Tab, Tab", "player, list", false, true);
    row("Shift+Tab comes back", "Tab, Backtab", "player, list", false, true);
    row("Space on the player pauses", "Tab, Space", "player, player", false, false);
    row("F on the player is full screen, not a search", "Tab, F", "player, player", true, true);
    row("Esc on the player leaves full screen", "Tab, F, Esc", "player, player, player", false,
        true);
    row("Space on the clicked video pauses", "click, Space", "player, player", false, false);
    row("Tab from the clicked video comes back", "click, Tab", "player, list", false, true);
}

// Tab moves the keyboard between the list and the player, and the player's keys work
// wherever in it the keyboard is.
void MainWindowTest::playerFocus()
{
    QFETCH(QString, keys);
    QFETCH(QString, focus);
    QFETCH(bool, fullScreen);
    QFETCH(bool, playing);

    MainWindow window(TestDatabase::settings(QStringLiteral("w_play2")));
    QVERIFY(showListed(window));
    QApplication::setActiveWindow(&window);
    auto *list = listOf(&window);
    auto *player = playerOf(&window);
    list->setCurrentIndex(list->model()->index(0, 0));
    window.onListDoubleClick(list->currentIndex());
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);
    QTRY_VERIFY(list->hasFocus());
    QOpenGLWindow *video = videoSurfaceOf(player);
    QVERIFY(video);

    // Who has the keyboard: a widget, never the video's own window.
    const auto keyboard = [&] {
        QWidget *focused = QApplication::focusWidget();
        if (focused == list)
            return QStringLiteral("list");
        if (focused && (focused == player || player->isAncestorOf(focused)))
            return QStringLiteral("player");
        return focused ? QString::fromLatin1(focused->metaObject()->className())
                       : QStringLiteral("nothing");
    };
    const QStringList owners = focus.split(QStringLiteral(", "));
    const QStringList steps = keys.split(QStringLiteral(", "));
    QCOMPARE(owners.size(), steps.size());
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (steps[i] == QLatin1String("click")) {
            QTest::mouseClick(video, Qt::LeftButton, {}, QPoint(20, 20));
        } else {
            // As from the keyboard: to the window that has the focus.
            const Qt::Key key = steps[i] == QLatin1String("Tab")       ? Qt::Key_Tab
                                : steps[i] == QLatin1String("Backtab") ? Qt::Key_Backtab
                                : steps[i] == QLatin1String("Space")   ? Qt::Key_Space
                                : steps[i] == QLatin1String("F")       ? Qt::Key_F
                                                                       : Qt::Key_Escape;
            QTest::keyClick(QGuiApplication::focusWindow(), key,
                            key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        }
        QTRY_COMPARE(keyboard(), owners[i]);
    }
    QCOMPARE(player->isFullScreen(), fullScreen);
    QTRY_COMPARE(player->playback()->isMoving(), playing);
    QVERIFY(window.findChild<QLineEdit *>(QStringLiteral("搜索"))->isHidden());
}

namespace {

// xdotool, run to its end while the window goes on answering; its output.
QString xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 10000))
        tool.kill();
    return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
}

QStringList pointerAt(QPoint global)
{
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

} // namespace

void MainWindowTest::keysAfterMenu_data()
{
    QTest::addColumn<QString>("menu");  // whose: the video's or the list's
    QTest::addColumn<QString>("entry"); // chosen in it; none: closed with Esc
    QTest::addColumn<QString>("key");   // then pressed, as xdotool names it
    QTest::addColumn<QString>("outcome");
    QTest::newRow("Esc, then Space pauses") << "video"
                                            << ""
                                            << "space"
                                            << "paused";
    QTest::newRow("Esc, then I shows the info") << "video"
                                                << ""
                                                << "i"
                                                << "info";
    QTest::newRow("Esc, then Up is louder") << "video"
                                            << ""
                                            << "Up"
                                            << "louder";
    QTest::newRow("静音, then Space pauses") << "video"
                                             << "静音"
                                             << "space"
                                             << "paused";
    QTest::newRow("停止, then Space plays") << "video"
                                            << "停止"
                                            << "space"
                                            << "playing";
    QTest::newRow("截图, then I shows the info") << "video"
                                                 << "截图"
                                                 << "i"
                                                 << "info";
    QTest::newRow("截图, then Left goes back") << "video"
                                               << "截图"
                                               << "Left"
                                               << "back";
    QTest::newRow("the list's, then Down goes down the list") << "list"
                                                              << ""
                                                              << "Down"
                                                              << "row 1";
}

// With the real display's events (xdotool): the keys go after a menu closes where they
// went before it opened, whether it was closed with Esc or an entry was chosen in it.
void MainWindowTest::keysAfterMenu()
{
    QFETCH(QString, menu);
    QFETCH(QString, entry);
    QFETCH(QString, key);
    QFETCH(QString, outcome);
    QTemporaryDir pictures;
    qputenv("XDG_PICTURES_DIR", pictures.path().toUtf8());

    MainWindow window(TestDatabase::settings(QStringLiteral("w_play2")));
    QVERIFY(showListed(window));
    auto *list = listOf(&window);
    auto *player = playerOf(&window);
    list->setCurrentIndex(list->model()->index(0, 0));
    window.onListDoubleClick(list->currentIndex());
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving() && player->playback()->position() > 0.5,
                             20000);
    // Far enough in for Left to go back, which playing on never does.
    player->playback()->seekTo(30);
    QTRY_VERIFY(player->playback()->position() >= 30);
    QOpenGLWindow *video = videoSurfaceOf(player);
    QVERIFY(QTest::qWaitForWindowExposed(video));
    QSignalSpy screenshotSaved(player->findChild<ScreenshotWriter *>(), &ScreenshotWriter::saved);
    QVERIFY(screenshotSaved.isValid());

    // Where the menu is opened: the video, clicked first, as a viewer does.
    QPoint at = video->mapToGlobal(QPoint(video->width() / 2, video->height() / 2));
    if (menu == QLatin1String("list"))
        at = list->viewport()->mapToGlobal(list->visualRect(list->currentIndex()).topLeft() +
                                           QPoint(10, 5));
    xdotool(pointerAt(at));
    if (menu == QLatin1String("video")) {
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY(!list->hasFocus()); // the click took the keyboard from the list
        QTest::qWait(QApplication::doubleClickInterval()); // the next press is no double-click
    }

    // Closed from outside its own event loop, by the display's events too.
    bool shown = false;
    QTimer reader;
    connect(&reader, &QTimer::timeout, this, [&] {
        auto *open = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!open || shown)
            return;
        shown = true;
        QAction *chosen = nullptr;
        for (QAction *a : open->actions())
            if (a->text() == entry)
                chosen = a;
        const QString command =
            chosen ? QStringLiteral("xdotool %1 click 1")
                         .arg(pointerAt(open->mapToGlobal(open->actionGeometry(chosen).center()))
                                  .join(u' '))
                   : QStringLiteral("xdotool key Escape");
        QProcess::startDetached(QStringLiteral("sh"),
                                {QStringLiteral("-c"), QStringLiteral("sleep 0.3; ") + command});
    });
    reader.start(50);
    xdotool({QStringLiteral("click"), QStringLiteral("3")});
    QTRY_VERIFY_WITH_TIMEOUT(shown && !QApplication::activePopupWidget(), 10000);
    reader.stop();
    if (entry == QStringLiteral("静音"))
        QTRY_VERIFY(player->playback()->isMuted());
    else if (entry == QStringLiteral("停止"))
        QTRY_COMPARE(player->playback()->state(), VideoPlayer::State::Stopped);
    else if (entry == QStringLiteral("截图"))
        QTRY_COMPARE_WITH_TIMEOUT(screenshotSaved.size(), 1, 10000);

    const double before = player->playback()->position();
    xdotool({QStringLiteral("key"), key});
    if (outcome == QLatin1String("paused"))
        QTRY_COMPARE(player->playback()->state(), VideoPlayer::State::Paused);
    else if (outcome == QLatin1String("playing"))
        QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 10000);
    else if (outcome == QLatin1String("info"))
        QTRY_VERIFY(!player->infoText().isEmpty());
    else if (outcome == QLatin1String("louder"))
        QTRY_COMPARE(player->playback()->volume(), 55);
    else if (outcome == QLatin1String("back"))
        QTRY_VERIFY2(player->playback()->position() < before - 3,
                     qPrintable(QString::number(player->playback()->position())));
    else if (outcome == QLatin1String("row 1"))
        QTRY_COMPARE(list->currentIndex().row(), 1);
    else
        QFAIL(qPrintable(outcome));
}

void MainWindowTest::openingFeedback_data()
{
    QTest::addColumn<bool>("found");
    QTest::addColumn<QStringList>("said"); // what the status line has to say, from Enter on
    QTest::newRow("found: opening until the first frame")
        << true << QStringList{QStringLiteral("opening"), QStringLiteral("Playing")};
    QTest::newRow("gone from the catalogue: as before")
        << false << QStringList{QStringLiteral("opening"), QStringLiteral("Idle")};
}

// From Enter on the list the status says the title is opening, before its address has
// come back from the server, until the first frame.
void MainWindowTest::openingFeedback()
{
    QFETCH(bool, found);
    QFETCH(QStringList, said);

    const QString media = qEnvironmentVariable("VORMILA_TEST_MEDIA");
    QVERIFY(TestDatabase::createCatalogue(
        QStringLiteral("w_open"),
        {{QStringLiteral("'红'"), QStringLiteral("'%1/red30.mp4'").arg(media)}}));
    MainWindow window(TestDatabase::settings(QStringLiteral("w_open")));
    QVERIFY(showListed(window));
    auto *list = listOf(&window);
    auto *player = playerOf(&window);
    list->setCurrentIndex(list->model()->index(0, 0));
    if (!found)
        QVERIFY(TestDatabase::run(QStringLiteral("DELETE FROM w_open.movie")));

    // Whether the title is opening (its address on its way, or the engine opening it),
    // or else the phase, each time that changes.
    Playback *playback = player->playback();
    QStringList seen;
    connect(playback, &Playback::statusChanged, this, [&] {
        const QString now =
            playback->isAwaitingAddress() || playback->phase() == Playback::Phase::Opening
                ? QStringLiteral("opening")
                : QString::fromLatin1(
                      QMetaEnum::fromType<Playback::Phase>().valueToKey(int(playback->phase())));
        if (seen.value(seen.size() - 1) != now)
            seen.append(now);
    });
    QSignalSpy looked(&window.catalogue(), &Catalogue::lookupFinished);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(playback->isAwaitingAddress());
    QVERIFY(player->url().isEmpty()); // the lookup has not answered yet
    QVERIFY(looked.wait(30000));
    if (found)
        QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);
    QCOMPARE(seen, said);
}

// The first title's address is already on its way to the window, queued, when the user
// double-clicks another: the window plays the second, never the first.
void MainWindowTest::answerAlreadyQueued()
{
    MainWindow window(TestDatabase::settings(QStringLiteral("w_keys")));
    QVERIFY(showListed(window));
    auto *list = listOf(&window);
    auto *player = playerOf(&window);
    QSignalSpy looked(&window.catalogue(), &Catalogue::lookupFinished);
    window.onListDoubleClick(list->model()->index(0, 0));
    // The event loop is held until the lookup's answer has been posted.
    QVERIFY(Catalogue::waitForWorkers(30000));
    window.onListDoubleClick(list->model()->index(2, 0));
    QVERIFY(looked.wait(30000));
    QVERIFY(Catalogue::waitForWorkers(30000));
    QCoreApplication::processEvents();
    QCOMPARE(looked.size(), 1);
    QCOMPARE(player->url(), QStringLiteral("u-3"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Vormila视频播放器 - Zorro"));
}

// Where a title got to is the title's, even when two titles share an address, and even
// when the selection moves on before the address comes.
void MainWindowTest::resumeByTitle()
{
    MainWindow window(TestDatabase::settings(QStringLiteral("w_play2")));
    QVERIFY(showListed(window));
    auto *list = listOf(&window);
    auto *player = playerOf(&window);
    const auto play = [&](int row, int selectedNext) {
        list->setCurrentIndex(list->model()->index(row, 0));
        QTest::keyClick(list, Qt::Key_Return);
        // The selection may move on at once, before the lookup can answer.
        list->setCurrentIndex(list->model()->index(selectedNext, 0));
    };

    play(0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving() && player->playback()->position() > 0,
                             20000);
    QVERIFY(player->playback()->position() < 2);
    player->playback()->seekTo(40);
    QTRY_VERIFY(player->playback()->position() >= 40);

    play(1, 0);
    // What plays, as the desktop's media controls have it, is the title itself; the
    // caption names it.
    QTRY_COMPARE(player->playback()->nowPlayingTitle(), QStringLiteral("乙"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Vormila视频播放器 - 乙"));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving() && player->playback()->position() > 0,
                             20000);
    QVERIFY2(player->playback()->position() < 2,
             qPrintable(QString::number(player->playback()->position())));

    play(0, 0);
    QTRY_COMPARE(player->playback()->nowPlayingTitle(), QStringLiteral("甲"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Vormila视频播放器 - 甲"));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving() && player->playback()->position() > 0,
                             20000);
    QVERIFY2(player->playback()->position() >= 40 && player->playback()->position() < 45,
             qPrintable(QString::number(player->playback()->position())));
    // The status says where it went on from.
    QCOMPARE(int(player->playback()->resumedFrom()), 40);
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
