// A catalogue watched, not a file: the marks of what was watched, 继续观看, the play
// modes over short clips, and the desktop's next and previous, on the real window
// filled from a real server and driven from the session bus by the real playerctl.

#include "Catalogue.h"
#include "ListPanel.h"
#include "MainWindow.h"
#include "PlaySequence.h"
#include "PlayerActions.h"
#include "PlayerMemory.h"
#include "PlayerTesting.h"
#include "ResumeKeeper.h"
#include "ShownWindow.h"
#include "StatusBoard.h"
#include "StatusLine.h"
#include "TestDatabase.h"
#include "TestMetaTypes.h"
#include "TitleDelegate.h"
#include "TitleListModel.h"
#include "VideoPlayer.h"
#include "WindowActions.h"

#include <QAccessible>
#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QtTest>

using Mode = Playback::PlayMode;
Q_DECLARE_METATYPE(Mode)

namespace {

// A title as the memory file keeps it: where it got to, its length, finished or not,
// when it was last played.
struct Kept
{
    const char *title;
    double position;
    double length;
    bool finished;
    qint64 played;
};

// Writes the player's memory of these titles where the player reads it.
bool writeMemory(const QList<Kept> &titles)
{
    QJsonArray entries;
    for (const Kept &kept : titles)
        entries.append(QJsonObject{
            {QStringLiteral("key"), QString::fromLatin1(PlayerMemory::keyOf(kept.title))},
            {QStringLiteral("position"), kept.position},
            {QStringLiteral("length"), kept.length},
            {QStringLiteral("finished"), kept.finished},
            {QStringLiteral("played"), kept.played}});
    const QJsonObject state{{QStringLiteral("version"), 2}, {QStringLiteral("titles"), entries}};
    return PlayerMemory::writeFile(PlayerMemory::defaultPath(),
                                   QJsonDocument(state).toJson(QJsonDocument::Compact));
}

// What a screen reader says of the list's row that shows `title`.
QString spokenRow(QListView *list, const QString &title)
{
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list);
    for (int i = 0; table && i < table->childCount(); ++i) {
        const QString name = table->child(i)->text(QAccessible::Name);
        if (name.startsWith(title))
            return name;
    }
    QStringList names;
    for (int i = 0; table && i < table->childCount(); ++i)
        names << table->child(i)->text(QAccessible::Name);
    return QStringLiteral("(no row for %1 among %2)").arg(title, names.join(u'|'));
}

// Runs a client to its end with the event loop running: the player answers it from this
// very loop. What it prints, without the line's end; standard error spoils it.
QString run(const QStringList &command)
{
    QProcess client;
    QSignalSpy finished(&client, &QProcess::finished);
    client.start(command.first(), command.mid(1));
    if (!finished.wait(20000))
        return QStringLiteral("(did not finish)");
    const QString out = QString::fromUtf8(client.readAllStandardOutput()).trimmed();
    const QString err = QString::fromUtf8(client.readAllStandardError());
    return err.isEmpty() ? out : out + QStringLiteral("(standard error: ") + err + u')';
}

QString playerctl(const QStringList &arguments)
{
    return run(QStringList{QStringLiteral("playerctl"), QStringLiteral("--player=vormila")} +
               arguments);
}

// A property of the player's MPRIS interface, as dbus-send prints its value.
QString mprisProperty(const char *name)
{
    const QString reply = run({QStringLiteral("dbus-send"), QStringLiteral("--session"),
                               QStringLiteral("--print-reply"),
                               QStringLiteral("--dest=org.mpris.MediaPlayer2.vormila"),
                               QStringLiteral("/org/mpris/MediaPlayer2"),
                               QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                               QStringLiteral("string:org.mpris.MediaPlayer2.Player"),
                               QStringLiteral("string:") + QLatin1String(name)});
    return reply.section(QStringLiteral("variant"), 1).simplified();
}

// The mark of the row of `title`, as the list's model holds it: how far it was watched
// in per cent (-1: not known), and whether it was watched to its end.
struct Mark
{
    int percent = -1;
    bool finished = false;
    bool operator==(const Mark &) const = default;
};

Mark markOf(QListView *list, const QString &title)
{
    const QModelIndex index =
        list->model()
            ->match(list->model()->index(0, 0), Qt::DisplayRole, title, 1, Qt::MatchExactly)
            .value(0);
    const QVariant progress = index.data(TitleListModel::ProgressRole);
    return {progress.isValid() ? qRound(progress.toDouble() * 100) : -1,
            index.data(TitleListModel::FinishedRole).toBool()};
}

} // namespace

class PlaylistTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void marksDrawn_data();
    void marksDrawn();
    void marksFollowPlayback();
    void continueWatching();
    void playModes_data();
    void playModes();
    void countdownCancelled_data();
    void countdownCancelled();
    void desktopNextAndLoop();
    void withoutSoundDevice();
    void settingsWarningStays();
    void currentTitleAfterRefresh();

private:
    QString m_media;
    std::unique_ptr<QTemporaryDir> m_state;
};

void PlaylistTest::initTestCase()
{
    PlayerEngine::prepareProcess();
    QString why;
    if (!TestDatabase::available(&why))
        QFAIL(qPrintable(why));
    m_media = qEnvironmentVariable("VORMILA_TEST_MEDIA");
    QVERIFY2(QFile::exists(m_media + QStringLiteral("/yellow90.mp4")), "run with scripts/test");
    const auto clip = [this](const char *name) {
        return QStringLiteral("'%1/%2.mp4'").arg(m_media, QLatin1String(name));
    };
    QVERIFY(TestDatabase::createCatalogue(QStringLiteral("p_films"),
                                          {{QStringLiteral("'Alpha'"), clip("yellow90")},
                                           {QStringLiteral("'Bravo'"), clip("yellow90")},
                                           {QStringLiteral("'Charlie'"), clip("yellow90")},
                                           {QStringLiteral("'Delta'"), clip("yellow90")}}));
    QVERIFY(TestDatabase::createCatalogue(QStringLiteral("p_clips"),
                                          {{QStringLiteral("'Red'"), clip("red")},
                                           {QStringLiteral("'Green'"), clip("green")},
                                           {QStringLiteral("'Blue'"), clip("blue")}}));
    // Refused by the address gate, missing from the disk, with no address at all.
    QVERIFY(TestDatabase::createCatalogue(
        QStringLiteral("p_broken"),
        {{QStringLiteral("'Red'"), clip("red")},
         {QStringLiteral("'Refused'"), QStringLiteral("'lavfi://color'")},
         {QStringLiteral("'Missing'"), QStringLiteral("'/nonexistent/missing.mp4'")},
         {QStringLiteral("'Blue'"), clip("blue")}}));
    QVERIFY(TestDatabase::createCatalogue(
        QStringLiteral("p_none"),
        {{QStringLiteral("'Refused'"), QStringLiteral("'lavfi://color'")},
         {QStringLiteral("'Missing'"), QStringLiteral("'/nonexistent/missing.mp4'")},
         {QStringLiteral("'Empty'"), QStringLiteral("''")}}));
}

void PlaylistTest::init()
{
    // Each test remembers only what it wrote or played itself.
    m_state = std::make_unique<QTemporaryDir>();
    QVERIFY(m_state->isValid());
    qputenv("XDG_STATE_HOME", m_state->path().toUtf8());
}

void PlaylistTest::marksDrawn_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("spoken"); // what a screen reader says of the row
    QTest::addColumn<double>("bar");     // the bar's share of the row; 0: none
    QTest::addColumn<bool>("tick");      // a tick at the row's end
    QTest::addColumn<bool>("selected");

    QTest::newRow("in progress") << "Alpha"
                                 << "Alpha · 看到 35%" << 0.35 << false << false;
    QTest::newRow("in progress, selected") << "Alpha"
                                           << "Alpha · 看到 35%" << 0.35 << false << true;
    QTest::newRow("finished") << "Bravo"
                              << "Bravo · 已看完" << 0.0 << true << false;
    // Another machine's memory: the position is past the length it knew.
    QTest::newRow("past its length") << "Charlie"
                                     << "Charlie · 看到 99%" << 1.0 << false << false;
    QTest::newRow("never played") << "Delta"
                                  << "Delta" << 0.0 << false << false;
}

// The marks as drawn: the rendered row's pixels, and what a screen reader hears of it.
void PlaylistTest::marksDrawn()
{
    QFETCH(QString, title);
    QFETCH(QString, spoken);
    QFETCH(double, bar);
    QFETCH(bool, tick);
    QFETCH(bool, selected);
    QVERIFY(writeMemory({{"Alpha", 31.5, 90, false, 300},
                         {"Bravo", 0, 90, true, 200},
                         {"Charlie", 100, 90, false, 100}}));

    MainWindow window(TestDatabase::settings(QStringLiteral("p_films")));
    QVERIFY(showListed(window));
    QListView *list = listOf(&window);
    // The list lays its rows out a batch at a time, after the listing.
    QTRY_VERIFY(list->indexAt(QPoint(1, 1)).isValid());
    const QModelIndex index =
        list->model()
            ->match(list->model()->index(0, 0), Qt::DisplayRole, title, 1, Qt::MatchExactly)
            .value(0);
    QVERIFY(index.isValid());
    if (selected)
        list->setCurrentIndex(index);
    QCOMPARE(spokenRow(list, title), spoken);
    QCOMPARE(index.data(Qt::ToolTipRole).toString(), spoken);

    const QImage image = list->viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QRect row = list->visualRect(index);
    const QColor mark =
        list->palette().color(selected ? QPalette::HighlightedText : QPalette::Highlight);
    const auto pixel = [&](int x, int y) {
        return image.pixelColor(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
    };
    // The bar, along the row's foot: its colour as far as the share watched, not beyond.
    const int foot = row.bottom() - TitleDelegate::BarHeight / 2;
    const int left = row.left() + 4, width = row.width() - 8;
    const auto barAt = [&](double share) {
        return isNear(pixel(left + static_cast<int>(width * share), foot), mark);
    };
    if (bar > 0) {
        QVERIFY(barAt(0.02));
        QVERIFY(barAt(bar - 0.04));
    }
    if (bar < 1)
        QVERIFY(!barAt(std::max(bar, 0.0) + 0.05));
    // The tick: pixels of the mark's colour at the row's end, where the name never goes.
    bool ticked = false;
    for (int x = row.right() - 20; x < row.right(); ++x)
        for (int y = row.top(); y < row.bottom() - TitleDelegate::BarHeight; ++y)
            ticked = ticked || isNear(pixel(x, y), mark);
    QCOMPARE(ticked, tick);
}

// The marks change as a title plays and ends, with no refresh, and stay through one.
void PlaylistTest::marksFollowPlayback()
{
    MainWindow window(TestDatabase::settings(QStringLiteral("p_films")));
    QVERIFY(showListed(window));
    QListView *list = listOf(&window);
    VideoPlayer *player = playerOf(&window);
    list->setCurrentIndex(list->model()->index(2, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving() && player->playback()->position() > 0,
                             20000);
    QCOMPARE(markOf(list, QStringLiteral("Charlie")), Mark());

    player->playback()->seekTo(45);
    QTRY_VERIFY(player->playback()->position() >= 45);
    player->playback()->pause();
    QTRY_COMPARE(markOf(list, QStringLiteral("Charlie")), (Mark{50, false}));

    QSignalSpy listed(&window.catalogue(), &Catalogue::listingFinished);
    QTest::keyClick(list, Qt::Key_F5);
    QVERIFY(listed.wait(20000));
    QCOMPARE(markOf(list, QStringLiteral("Charlie")), (Mark{50, false}));

    // Into its last seconds, and to its end.
    player->playback()->seekTo(88);
    player->playback()->play();
    QTRY_COMPARE_WITH_TIMEOUT(player->playback()->phase(), Playback::Phase::Ended, 20000);
    QCOMPARE(markOf(list, QStringLiteral("Charlie")), (Mark{-1, true}));
}

// Only the titles in progress, the most recently played first; the search narrows them;
// the action or Esc brings the whole catalogue back, in its order, the selection kept.
void PlaylistTest::continueWatching()
{
    QVERIFY(writeMemory({{"Gone from the catalogue", 50, 90, false, 400},
                         {"Charlie", 20, 90, false, 300},
                         {"Delta", 30, 90, false, 200},
                         {"Bravo", 0, 90, true, 150},
                         {"Alpha", 10, 90, false, 100}}));
    MainWindow window(TestDatabase::settings(QStringLiteral("p_films")));
    QVERIFY(showListed(window));
    QListView *list = listOf(&window);
    QAction *action = window.actions()->action(WindowActions::Command::ContinueWatching);
    QVERIFY(list->actions().contains(action));
    QCOMPARE(action->toolTip(), QStringLiteral("继续观看（Ctrl+H）"));
    const QStringList catalogue{QStringLiteral("Alpha"), QStringLiteral("Bravo"),
                                QStringLiteral("Charlie"), QStringLiteral("Delta")};

    list->setFocus();
    QTest::keyClick(list, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(action->isChecked());
    const QStringList inProgress{QStringLiteral("Charlie"), QStringLiteral("Delta"),
                                 QStringLiteral("Alpha")};
    QTRY_COMPARE(shownTitles(list->model()), inProgress);

    // The search narrows them, and its Esc ends the search alone.
    QTest::keyClicks(list, QStringLiteral("ta"));
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("搜索"));
    QTRY_COMPARE(shownTitles(list->model()), QStringList{QStringLiteral("Delta")});
    QTest::keyClick(search, Qt::Key_Escape);
    QTRY_COMPARE(shownTitles(list->model()), inProgress);

    // Delta chosen here stays chosen in the whole catalogue.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(!action->isChecked());
    QTRY_COMPARE(shownTitles(list->model()), catalogue);
    QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Delta"));

    // The same action again, and back by it too.
    action->trigger();
    QTRY_COMPARE(shownTitles(list->model()), inProgress);
    action->trigger();
    QTRY_COMPARE(shownTitles(list->model()), catalogue);
}

void PlaylistTest::playModes_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("search"); // what the list is narrowed to, if anything
    QTest::addColumn<QString>("first");  // the title double-clicked
    // The titles asked for, in order. * stands for any title, each once: a shuffle.
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("ends"); // the sequence stops by itself, with nothing after

    const auto titles = [](const char *list) { return QString::fromUtf8(list).split(u' '); };
    QTest::newRow("播放完停止") << "p_clips" << Mode::StopAfter << ""
                                << "Red" << titles("Red") << true;
    QTest::newRow("顺序播放") << "p_clips" << Mode::Sequential << ""
                              << "Green" << titles("Green Blue") << true;
    QTest::newRow("顺序播放, the search's matches") << "p_clips" << Mode::Sequential << "r"
                                                    << "Red" << titles("Red Green") << true;
    QTest::newRow("单片循环") << "p_clips" << Mode::RepeatOne << ""
                              << "Green" << titles("Green Green Green") << false;
    QTest::newRow("列表循环") << "p_clips" << Mode::RepeatList << ""
                              << "Green" << titles("Green Blue Red Green") << false;
    QTest::newRow("随机播放: every title once") << "p_clips" << Mode::Shuffle << ""
                                                << "Green" << titles("Green * *") << true;
    QTest::newRow("随机播放, one title shown") << "p_clips" << Mode::Shuffle << "Blue"
                                               << "Blue" << titles("Blue") << true;
    QTest::newRow("refused and missing titles skipped")
        << "p_broken" << Mode::Sequential << ""
        << "Red" << titles("Red Refused Missing Blue") << true;
    QTest::newRow("a list where nothing plays ends")
        << "p_none" << Mode::RepeatList << ""
        << "Refused" << titles("Refused Missing Empty") << true;
}

// Each mode over clips of a few seconds, each jumped to its last half second as soon as
// it plays, with a countdown of a few milliseconds a second.
void PlaylistTest::playModes()
{
    QFETCH(QString, catalogue);
    QFETCH(Mode, mode);
    QFETCH(QString, search);
    QFETCH(QString, first);
    QFETCH(QStringList, asked);
    QFETCH(bool, ends);

    MainWindow window(TestDatabase::settings(catalogue));
    QVERIFY(showListed(window));
    QListView *list = listOf(&window);
    VideoPlayer *player = playerOf(&window);
    Playback *playback = player->playback();
    window.sequence()->setSecondMs(20);
    playback->setPlayMode(mode);
    if (!search.isEmpty())
        window.onSearchRequested(search);

    QStringList seen;
    connect(window.listPanel(), &ListPanel::titleActivated, this,
            [&](const QByteArray &title) { seen.append(QString::fromUtf8(title)); });
    connect(playback, &Playback::durationChanged, this, [playback](double seconds) {
        if (seconds > 1)
            playback->seekTo(seconds - 0.5);
    });
    // The titles the sequence said it skipped.
    QStringList skipped;
    StatusBoard *board = player->statusBoard();
    connect(board, &StatusBoard::changed, this, [&] {
        const SequenceNotice &notice = board->current().sequence;
        if (notice.kind == SequenceNotice::Kind::Skipped ||
            notice.kind == SequenceNotice::Kind::NothingNext)
            skipped.append(notice.title);
    });

    const auto find = [list](const QString &title) {
        return list->model()
            ->match(list->model()->index(0, 0), Qt::DisplayRole, title, 1, Qt::MatchExactly)
            .value(0);
    };
    // The search matches as the window's events allow.
    QTRY_VERIFY(find(first).isValid());
    const QModelIndex start = find(first);
    window.onListDoubleClick(start);
    QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= asked.size(), 60000);
    if (ends) {
        // Nothing more comes: the sequence is over, not waiting.
        QTRY_VERIFY_WITH_TIMEOUT(!window.sequence()->isCountingDown() &&
                                     (playback->phase() == Playback::Phase::Ended ||
                                      playback->phase() == Playback::Phase::Failed),
                                 20000);
        QTest::qWait(1000);
    }
    playback->setPlayMode(Mode::StopAfter);

    const QStringList got = seen.mid(0, ends ? seen.size() : asked.size());
    if (asked.contains(QStringLiteral("*"))) {
        // A shuffle: each title of the list once, in some order.
        QCOMPARE(got.size(), asked.size());
        QCOMPARE(got.first(), asked.first());
        QCOMPARE(QSet<QString>(got.begin(), got.end()).size(), list->model()->rowCount());
    } else {
        QCOMPARE(got, asked);
    }
    // Each title skipped is said in the status line.
    for (const QString &title : asked)
        if (title == QLatin1String("Refused") || title == QLatin1String("Missing"))
            QVERIFY2(skipped.contains(title), qPrintable(skipped.join(u' ')));
}

void PlaylistTest::countdownCancelled_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc on the list") << "esc";
    QTest::newRow("a click on the video") << "click";
    QTest::newRow("another title chosen") << "choose";
}

// The card names the next title and counts down; Esc, a click or another title chosen
// cancels it.
void PlaylistTest::countdownCancelled()
{
    QFETCH(QString, how);
    MainWindow window(TestDatabase::settings(QStringLiteral("p_clips")));
    QVERIFY(showListed(window));
    QListView *list = listOf(&window);
    VideoPlayer *player = playerOf(&window);
    Playback *playback = player->playback();
    PlaySequence *sequence = window.sequence();
    playback->setPlayMode(Mode::Sequential);
    connect(playback, &Playback::durationChanged, this, [playback](double seconds) {
        if (seconds > 1)
            playback->seekTo(seconds - 0.5);
    });
    QStringList seen;
    connect(window.listPanel(), &ListPanel::titleActivated, this,
            [&](const QByteArray &title) { seen.append(QString::fromUtf8(title)); });

    const auto upNext = [player] { return player->statusBoard()->current().sequence; };
    using Notice = SequenceNotice;
    window.onListDoubleClick(list->model()->index(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(sequence->isCountingDown(), 30000);
    QCOMPARE(playback->phase(), Playback::Phase::Ended);
    QCOMPARE(upNext(), (Notice{Notice::Kind::UpNext, QStringLiteral("Green"), 5}));
    QTRY_COMPARE_WITH_TIMEOUT(upNext(), (Notice{Notice::Kind::UpNext, QStringLiteral("Green"), 4}),
                              3000);
    if (how == QLatin1String("esc")) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Escape);
    } else if (how == QLatin1String("click")) {
        QWidget *video = player->findChild<VideoSurface *>();
        QTest::mouseClick(video, Qt::LeftButton, {}, video->rect().center());
    } else {
        window.onListDoubleClick(list->model()->index(2, 0));
    }
    QTRY_VERIFY(!sequence->isCountingDown());
    QCOMPARE(upNext().kind, Notice::Kind::None);
    QTest::qWait(5500);
    QStringList expected{QStringLiteral("Red")};
    if (how == QLatin1String("choose"))
        expected.append(QStringLiteral("Blue"));
    QCOMPARE(seen, expected);
}

// The desktop's next and previous, and the play mode as LoopStatus and Shuffle, both
// ways: set by playerctl, the menu follows; set in the menu, playerctl reads it.
void PlaylistTest::desktopNextAndLoop()
{
    MainWindow window(TestDatabase::settings(QStringLiteral("p_clips")));
    QVERIFY(showListed(window));
    QListView *list = listOf(&window);
    VideoPlayer *player = playerOf(&window);
    PlayerActions *actions = player->actions();
    using C = PlayerActions::Command;

    QCOMPARE(playerctl({QStringLiteral("loop")}), QStringLiteral("None"));
    QCOMPARE(playerctl({QStringLiteral("shuffle")}), QStringLiteral("Off"));
    QVERIFY(actions->playModeAction(Mode::StopAfter)->isChecked());

    window.onListDoubleClick(list->model()->index(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);
    QCOMPARE(mprisProperty("CanGoNext"), QStringLiteral("boolean true"));
    QCOMPARE(mprisProperty("CanGoPrevious"), QStringLiteral("boolean false"));
    QCOMPARE(actions->action(C::NextTitle)->toolTip(), QStringLiteral("下一部（N）"));

    QCOMPARE(playerctl({QStringLiteral("next")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}),
                              QStringLiteral("Green"), 20000);
    QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Green"));
    QCOMPARE(playerctl({QStringLiteral("previous")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}),
                              QStringLiteral("Red"), 20000);
    // N, the player's key, as the desktop's next.
    player->setFocus();
    QTest::keyClick(player, Qt::Key_N);
    QTRY_COMPARE_WITH_TIMEOUT(player->playback()->nowPlayingTitle(), QStringLiteral("Green"),
                              20000);

    // Set from the desktop, shown in the menu.
    const struct
    {
        const char *command;
        const char *value;
        Mode checked;
    } fromDesktop[] = {
        {"loop", "Track", Mode::RepeatOne}, {"loop", "Playlist", Mode::RepeatList},
        {"shuffle", "On", Mode::Shuffle},   {"shuffle", "Off", Mode::Sequential},
        {"loop", "Track", Mode::RepeatOne}, {"loop", "None", Mode::Sequential},
    };
    for (const auto &step : fromDesktop) {
        const QString command = QLatin1String(step.command), value = QLatin1String(step.value);
        QCOMPARE(playerctl({command, value}), QString());
        QTRY_VERIFY2(actions->playModeAction(step.checked)->isChecked(), step.value);
        QCOMPARE(playerctl({command}), value);
    }
    // Set in the menu, read by the desktop.
    const struct
    {
        Mode mode;
        const char *loop;
        const char *shuffle;
    } fromMenu[] = {
        {Mode::RepeatList, "Playlist", "Off"},
        {Mode::Shuffle, "None", "On"},
        {Mode::RepeatOne, "Track", "Off"},
        {Mode::StopAfter, "None", "Off"},
    };
    for (const auto &step : fromMenu) {
        actions->playModeAction(step.mode)->trigger();
        QCOMPARE(playerctl({QStringLiteral("loop")}), QLatin1String(step.loop));
        QCOMPARE(playerctl({QStringLiteral("shuffle")}), QLatin1String(step.shuffle));
    }

    // In 列表循环 the first comes after the last; otherwise nothing does.
    window.onListDoubleClick(list->model()->index(2, 0));
    QTRY_COMPARE_WITH_TIMEOUT(player->playback()->nowPlayingTitle(), QStringLiteral("Blue"), 20000);
    QTRY_COMPARE(mprisProperty("CanGoNext"), QStringLiteral("boolean false"));
    QVERIFY(!actions->action(C::NextTitle)->isEnabled());
    actions->playModeAction(Mode::RepeatList)->trigger();
    QTRY_COMPARE(mprisProperty("CanGoNext"), QStringLiteral("boolean true"));
    QCOMPARE(playerctl({QStringLiteral("next")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(player->playback()->nowPlayingTitle(), QStringLiteral("Red"), 20000);

    // The mode is remembered from one start to the next.
    player->playback()->keeper()->save();
    player->playback()->keeper()->flush();
    QCOMPARE(PlayerMemory().playMode(), QStringLiteral("repeat-list"));
}

// On a machine with no sound device (this one, once the engine chooses its output as it
// does for a user), each title plays to its end without its sound and says so while it
// plays; it ends as any title ends: marked 已看完, remembered as finished, and 顺序播放
// goes on to the next, skipping nothing.
void PlaylistTest::withoutSoundDevice()
{
    NoSoundDevice noDevice;
    QVERIFY(noDevice.isValid());
    MainWindow window(TestDatabase::settings(QStringLiteral("p_clips")));
    QVERIFY(showListed(window));
    QListView *list = listOf(&window);
    VideoPlayer *player = playerOf(&window);
    Playback *playback = player->playback();
    window.sequence()->setSecondMs(20);
    playback->setPlayMode(Mode::Sequential);

    QStringList seen;
    connect(window.listPanel(), &ListPanel::titleActivated, this,
            [&](const QByteArray &title) { seen.append(QString::fromUtf8(title)); });
    // What the status line said, in turn, to tell a failure by; the titles it said were
    // silent, as each played; whether any failed or was skipped.
    QStringList said;
    QStringList toldSilent;
    bool failed = false, skipped = false;
    connect(playback, &Playback::statusChanged, this, [&] {
        const QString text = player->statusText();
        if (said.isEmpty() || said.last() != text)
            said.append(text);
        failed = failed || playback->phase() == Playback::Phase::Failed;
        if (playback->phase() == Playback::Phase::Playing && playback->isSoundDeviceMissing() &&
            !toldSilent.contains(playback->nowPlayingTitle()))
            toldSilent.append(playback->nowPlayingTitle());
    });
    connect(player->statusBoard(), &StatusBoard::changed, this, [&] {
        const SequenceNotice::Kind kind = player->statusBoard()->current().sequence.kind;
        skipped = skipped || kind == SequenceNotice::Kind::Skipped ||
                  kind == SequenceNotice::Kind::NothingNext;
    });

    window.onListDoubleClick(list->model()->index(0, 0));
    // Three clips of 5 s, each played whole, until the last is over.
    const QStringList titles{QStringLiteral("Red"), QStringLiteral("Green"),
                             QStringLiteral("Blue")};
    // (Or a failure, which is the end of it too.)
    QTRY_VERIFY2_WITH_TIMEOUT((playback->nowPlayingTitle() == titles.last() &&
                               playback->phase() == Playback::Phase::Ended) ||
                                  playback->phase() == Playback::Phase::Failed,
                              qPrintable(said.join(u'\n')), 60000);
    const QString saidAll = said.join(u'\n');
    QVERIFY2(!failed && !skipped, qPrintable(saidAll));
    QCOMPARE(playback->phase(), Playback::Phase::Ended);
    QCOMPARE(seen, titles);
    QVERIFY2(toldSilent == titles, qPrintable(toldSilent.join(u' ') + u'\n' + saidAll));
    // Played to the end, each is finished: in the list, and in the memory the next
    // start reads, from where it starts again at its beginning.
    playback->keeper()->flush();
    const PlayerMemory remembered;
    for (const QString &title : titles) {
        QCOMPARE(markOf(list, title), (Mark{-1, true}));
        const PlayerMemory::Title kept = remembered.title(PlayerMemory::keyOf(title.toUtf8()));
        QVERIFY2(kept.finished && kept.position == 0, qPrintable(title));
    }
}

// A settings file others may read is said for as long as the program runs: through a
// countdown of 列表循环, the titles it skips, and the title it plays then.
void PlaylistTest::settingsWarningStays()
{
    MainWindow window(TestDatabase::settings(QStringLiteral("p_broken")));
    QVERIFY(showListed(window));
    QListView *list = listOf(&window);
    VideoPlayer *player = playerOf(&window);
    Playback *playback = player->playback();
    StatusBoard *board = player->statusBoard();
    window.sequence()->setSecondMs(20);
    playback->setPlayMode(Mode::RepeatList);
    connect(playback, &Playback::durationChanged, this, [playback](double seconds) {
        if (seconds > 1)
            playback->seekTo(seconds - 0.5);
    });
    const QString path = m_state->filePath(QStringLiteral("vormila.ini"));
    window.warnExposedPassword(path);

    // Every line the status line shows from now on, and what the sequence said meanwhile.
    QStringList lines{player->statusText()};
    QList<SequenceNotice::Kind> told;
    connect(board, &StatusBoard::changed, this, [&] {
        lines.append(player->statusText());
        if (told.isEmpty() || told.last() != board->current().sequence.kind)
            told.append(board->current().sequence.kind);
    });
    connect(playback, &Playback::statusChanged, this, [&] { lines.append(player->statusText()); });

    window.onListDoubleClick(list->model()->index(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(playback->nowPlayingTitle() == QLatin1String("Blue") &&
                                 playback->phase() == Playback::Phase::Playing,
                             60000);
    playback->setPlayMode(Mode::StopAfter);
    using K = SequenceNotice::Kind;
    // Red counted down to Refused, which was skipped, as Missing was; Blue plays.
    QVERIFY(told.contains(K::UpNext));
    QVERIFY(told.contains(K::Skipped));
    QCOMPARE(told.last(), K::None);
    QCOMPARE(board->current().exposedSettings, path);
    const QString warning = exposedSettingsText(path);
    for (const QString &line : std::as_const(lines))
        QVERIFY2(line.contains(warning), qPrintable(line));
}

// The current title is the one asked to play last, not the one selected. A refresh that
// moves it finds it again: the next and the previous are those beside it where it is
// now, wherever the selection went meanwhile.
void PlaylistTest::currentTitleAfterRefresh()
{
    const QString clip = QStringLiteral("'%1/red.mp4'").arg(m_media);
    QVERIFY(TestDatabase::createCatalogue(QStringLiteral("p_moving"),
                                          {{QStringLiteral("'Red'"), clip},
                                           {QStringLiteral("'Green'"), clip},
                                           {QStringLiteral("'Blue'"), clip}}));
    MainWindow window(TestDatabase::settings(QStringLiteral("p_moving")));
    QVERIFY(showListed(window));
    QListView *list = listOf(&window);
    VideoPlayer *player = playerOf(&window);
    Playback *playback = player->playback();
    ListPanel *panel = window.listPanel();
    PlayerActions *actions = player->actions();
    using C = PlayerActions::Command;

    window.onListDoubleClick(list->model()->index(1, 0));
    QTRY_COMPARE_WITH_TIMEOUT(playback->nowPlayingTitle(), QStringLiteral("Green"), 20000);
    list->setCurrentIndex(list->model()->index(0, 0));
    QCOMPARE(panel->currentTitleRow(), 1);

    // Red goes to the end of the catalogue: Green, Blue, Red.
    QVERIFY(
        TestDatabase::run(QStringLiteral("USE p_moving; DELETE FROM movie WHERE movie_name = 'Red';"
                                         "INSERT INTO movie VALUES ('Red', %1);")
                              .arg(clip)));
    QSignalSpy listed(&window.catalogue(), &Catalogue::listingFinished);
    window.onRefresh();
    QVERIFY(listed.wait(20000));
    QCOMPARE(shownTitles(list->model()),
             (QStringList{QStringLiteral("Green"), QStringLiteral("Blue"), QStringLiteral("Red")}));
    QCOMPARE(panel->currentTitleRow(), 0);
    QCOMPARE(panel->currentTitle(), QByteArray("Green"));
    QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Red"));
    QTRY_VERIFY(!actions->action(C::PreviousTitle)->isEnabled());
    QVERIFY(actions->action(C::NextTitle)->isEnabled());

    actions->action(C::NextTitle)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(playback->nowPlayingTitle(), QStringLiteral("Blue"), 20000);
    QCOMPARE(panel->currentTitleRow(), 1);
    actions->action(C::PreviousTitle)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(playback->nowPlayingTitle(), QStringLiteral("Green"), 20000);
}

QTEST_MAIN(PlaylistTest)
#include "tst_playlist.moc"
