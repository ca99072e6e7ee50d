// The player's controls, keys and menu on a real display with the real engine: each
// command held to what the engine then reports.

#include "PlayerActions.h"
#include "PlayerTesting.h"
#include "VideoPlayer.h"

#include <QAccessible>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

using Phase = Playback::Phase;

class ControlsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init() { QVERIFY(QDir(m_state.filePath(QStringLiteral("vormila"))).removeRecursively()); }
    // Nothing a test made outlives it, whether it passed or not.
    void cleanup();
    void controls();
    void contextMenu();
    void keys_data();
    void keys();
    void tracks_data();
    void tracks();
    void chapterMenu_data();
    void chapterMenu();

private:
    // Opens the video's menu with its key, finds the submenu `title` in it, and hands
    // over the submenu's entries as a screen reader reads them, the checked one, and
    // whether the submenu is enabled; then picks `pick` in it, if that is there.
    struct Submenu
    {
        QStringList entries;
        QString checked;
        bool enabled = false;
    };
    Submenu openSubmenu(VideoPlayer &player, const QString &title, const QString &pick = {});
    QString clip(const QString &name) const { return m_media.filePath(name); }
    QDir m_media;
    QTemporaryDir m_made;  // clips made here
    QTemporaryDir m_state; // XDG_STATE_HOME: what the players remember
};

void ControlsTest::initTestCase()
{
    QVERIFY2(preparePlayerTests(m_state, m_media, QStringLiteral("yellow90.mp4")), NoTestMedia);
    QVERIFY(m_made.isValid());
    const QDir made(m_made.path());

    // A clip with two audio tracks of different tones and a subtitle track, in Matroska,
    // which keeps the tracks' names (mp4 drops them). The subtitles' file is not named
    // after the clip: the engine would load it as subtitles of their own.
    QFile subtitles(made.filePath(QStringLiteral("subtitles.srt")));
    QVERIFY(subtitles.open(QIODevice::WriteOnly));
    subtitles.write(QStringLiteral("1\n00:00:00,000 --> 00:00:30,000\n你好\n").toUtf8());
    subtitles.close();
    QVERIFY(
        runFfmpeg(QStringLiteral("-f lavfi -i color=c=0x808080:size=160x120:rate=10 -f lavfi -i "
                                 "sine=frequency=300 -f lavfi -i sine=frequency=1200 -i "
                                 "subtitles.srt -t 30 -map 0 -map 1 -map 2 -map 3 -c:v libx264 "
                                 "-preset ultrafast -pix_fmt yuv420p -c:a aac -c:s srt "
                                 "-metadata:s:a:0 title=低音 -metadata:s:a:0 language=chi "
                                 "-metadata:s:a:1 title=高音 -metadata:s:a:1 language=eng "
                                 "-metadata:s:s:0 title=中文 -disposition:s:0 default tracks.mkv")
                      .split(QLatin1Char(' ')),
                  m_made.path()));
    // A 30 s clip in three chapters, named as a film's would be.
    QVERIFY(makeChapteredClip(m_made.path()));
}

void ControlsTest::cleanup()
{
    QVERIFY2(deleteLeftWindows() == 0, "a test left a window behind");
}

void ControlsTest::controls()
{
    const auto player = shownPlayer();
    QVERIFY(player);

    QStringList names;
    for (QWidget *w : player->findChildren<QWidget *>())
        if (w->isVisible())
            names << w->accessibleName() << w->accessibleDescription();
    for (const char *expected : {"播放", "停止", "进度", "时间", "静音", "音量", "全屏", "状态"})
        QVERIFY2(names.contains(QString::fromUtf8(expected)), expected);
    auto *volume = named<QSlider>(player.get(), QStringLiteral("音量"));
    auto *mute = named<QToolButton>(player.get(), QStringLiteral("静音"));
    QVERIFY(volume && mute);
    // The engine's own volume, as it reports it.
    QTRY_COMPARE(player->playback()->volume(), 50);
    QVERIFY(!player->playback()->isMuted());

    player->setUrl(clip(QStringLiteral("green.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);

    // The slider and the mute button reach the engine.
    volume->setValue(30);
    QTRY_COMPARE(player->playback()->volume(), 30);
    mute->click();
    QTRY_VERIFY(player->playback()->isMuted());
    mute->click();
    QTRY_VERIFY(!player->playback()->isMuted());

    // Space pauses and resumes; the button says what a press will do.
    auto *pause = named<QToolButton>(player.get(), QStringLiteral("暂停"));
    QVERIFY(pause);
    QCOMPARE(pause->toolTip(), QStringLiteral("暂停（空格）"));
    QTest::keyClick(player.get(), Qt::Key_Space);
    QTRY_VERIFY(!player->playback()->isMoving());
    QTRY_COMPARE(player->playback()->phase(), Phase::Paused);
    QCOMPARE(pause->accessibleName(), QStringLiteral("播放"));
    QTest::keyClick(player.get(), Qt::Key_Space);
    QTRY_VERIFY(player->playback()->isMoving());

    // F and the full-screen button go through the one fullScreen property.
    auto *fullScreen = named<QToolButton>(player.get(), QStringLiteral("全屏"));
    QVERIFY(fullScreen);
    QSignalSpy changes(player.get(), &VideoPlayer::fullScreenChanged);
    QTest::keyClick(player.get(), Qt::Key_F);
    QVERIFY(player->isFullScreen());
    QCOMPARE(fullScreen->accessibleName(), QStringLiteral("退出全屏"));
    QCOMPARE(fullScreen->toolTip(), QStringLiteral("退出全屏（F 或 Esc）"));
    QTest::keyClick(player.get(), Qt::Key_Escape);
    QVERIFY(!player->isFullScreen());
    fullScreen->click();
    QVERIFY(player->isFullScreen());
    fullScreen->click();
    QVERIFY(!player->isFullScreen());
    QCOMPARE(changes.size(), 4);
}

void ControlsTest::contextMenu()
{
    const auto player = shownPlayer();
    QVERIFY(player);
    QOpenGLWindow *video = videoSurfaceOf(player.get());
    QVERIFY(video);
    // The engine's surface, once it is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(video));

    QStringList entries;
    QVERIFY(readMenu([&] { QTest::mouseClick(video, Qt::RightButton, {}, QPoint(100, 100)); },
                     [&](QMenu &menu) {
                         for (QAction *a : menu.actions())
                             if (!a->isSeparator())
                                 entries.append(a->text());
                     }));
    QCOMPARE(
        entries,
        (QStringList{QStringLiteral("播放"), QStringLiteral("停止"), QStringLiteral("上一部"),
                     QStringLiteral("下一部"), QStringLiteral("播放模式"), QStringLiteral("全屏"),
                     QStringLiteral("静音"), QStringLiteral("截图"), QStringLiteral("播放信息"),
                     QStringLiteral("清晰度"), QStringLiteral("音轨"), QStringLiteral("字幕"),
                     QStringLiteral("播放速度"), QStringLiteral("章节")}));
    QVERIFY(!player->isFullScreen());
}

void ControlsTest::keys_data()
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
        {"Esc alone is not the player's", QKeySequence(Qt::Key_Escape), "windowed, untouched"},
        {"Ctrl+F is not the player's", QKeySequence(Qt::CTRL | Qt::Key_F), "windowed, untouched"},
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
void ControlsTest::keys()
{
    QFETCH(QString, focus);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, outcome);

    const auto player = shownPlayer();
    QVERIFY(player);
    Playback *playback = player->playback();
    player->setUrl(clip(QStringLiteral("yellow90.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);
    player->playback()->seekTo(30);
    QTRY_VERIFY(player->playback()->position() >= 30);
    // Paused, the position holds still for the seeks to be measured.
    player->playback()->pause();
    QTRY_COMPARE(playback->phase(), Phase::Paused);
    QTRY_COMPARE(player->playback()->volume(), 50);
    QVERIFY(!player->playback()->isMuted());
    const double before = player->playback()->position();

    player->activateWindow();
    if (focus == QLatin1String("player"))
        player->setFocus();
    else
        QTest::mouseClick(videoSurfaceOf(player.get()), Qt::LeftButton, {}, QPoint(20, 20));
    QTRY_VERIFY(QApplication::focusWidget() == player.get() ||
                player->isAncestorOf(QApplication::focusWidget()));
    // As from the keyboard: to the window that has the focus.
    QWindow *keyboard = player->windowHandle();
    QSignalSpy fullScreen(player.get(), &VideoPlayer::fullScreenChanged);

    if (outcome == QLatin1String("menu")) {
        QRect shown;
        QRect screen;
        QStringList entries;
        QVERIFY(readMenu([&] { QTest::keySequence(keyboard, keys); },
                         [&](QMenu &menu) {
                             shown = menu.geometry();
                             screen = menu.screen()->availableGeometry();
                             for (QAction *a : menu.actions())
                                 entries.append(a->text());
                         }));
        QOpenGLWindow *video = videoSurfaceOf(player.get());
        // At the centre of the video, as there is no mouse pointer to open it at; a menu
        // taller than the room below it goes up as far as it must, as every menu does.
        const QPoint centre = video->mapToGlobal(QPoint(video->width() / 2, video->height() / 2));
        QCOMPARE(shown.left(), centre.x());
        if (centre.y() + shown.height() - 1 <= screen.bottom())
            QCOMPARE(shown.top(), centre.y());
        else
            QCOMPARE(shown.bottom(), screen.bottom());
        QVERIFY(entries.contains(QStringLiteral("播放速度")));
        return;
    }

    QTest::keySequence(keyboard, keys);
    if (outcome == QLatin1String("playing")) {
        QTRY_VERIFY(player->playback()->isMoving());
    } else if (outcome == QLatin1String("stopped")) {
        QTRY_COMPARE(playback->phase(), Phase::Stopped);
        QTRY_COMPARE(player->playback()->position(), 0.0); // the engine let go of the clip
        QCOMPARE(player->playback()->state(), VideoPlayer::State::Stopped);
    } else if (outcome == QLatin1String("muted")) {
        QTRY_VERIFY(player->playback()->isMuted());
    } else if (outcome.startsWith(QLatin1String("volume "))) {
        QTRY_COMPARE(player->playback()->volume(), outcome.mid(7).toInt());
    } else if (outcome.startsWith(QLatin1String("position "))) {
        const double to = before + outcome.mid(9).toDouble();
        QTRY_VERIFY2(qAbs(player->playback()->position() - to) < 0.3,
                     qPrintable(QString::number(player->playback()->position())));
    } else if (outcome == QLatin1String("full screen")) {
        QVERIFY(player->isFullScreen());
    } else if (outcome == QLatin1String("windowed")) {
        QVERIFY(!player->isFullScreen());
        QCOMPARE(fullScreen.size(), 2);
    } else if (outcome == QLatin1String("windowed, untouched")) {
        // Left to the window: nothing of the player's changed.
        QTest::qWait(200); // paused, the engine says nothing unless asked: no event to wait on
        QVERIFY(!player->isFullScreen());
        QCOMPARE(fullScreen.size(), 0);
        QCOMPARE(playback->phase(), Phase::Paused);
        QCOMPARE(player->playback()->position(), before);
    } else {
        QFAIL(qPrintable(outcome));
    }
}

ControlsTest::Submenu ControlsTest::openSubmenu(VideoPlayer &player, const QString &title,
                                                const QString &pick)
{
    Submenu found;
    readMenu([&] { QTest::keyClick(&player, Qt::Key_Menu); },
             [&](QMenu &top) {
                 QMenu *submenu = nullptr;
                 for (QAction *a : top.actions())
                     if (a->text() == title)
                         submenu = a->menu();
                 if (!submenu)
                     return;
                 found.enabled = submenu->isEnabled();
                 QAccessibleInterface *list = QAccessible::queryAccessibleInterface(submenu);
                 for (int i = 0; list && i < list->childCount(); ++i) {
                     found.entries.append(list->child(i)->text(QAccessible::Name));
                     if (list->child(i)->state().checked)
                         found.checked = found.entries.last();
                 }
                 for (QAction *a : submenu->actions())
                     if (!pick.isEmpty() && a->text() == pick)
                         a->trigger();
             });
    return found;
}

void ControlsTest::tracks_data()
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
void ControlsTest::tracks()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);
    QFETCH(QString, current);
    QFETCH(QString, choice);
    QFETCH(QString, property);
    QFETCH(double, value);

    const auto player = shownPlayer();
    QVERIFY(player);
    player->setUrl(m_made.filePath(QStringLiteral("tracks.mkv")));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving(), 20000);
    QTRY_VERIFY(player->playback()->audioTrack() == 1 && player->playback()->subtitleTrack() == 1);
    QCOMPARE(player->playback()->speed(), 1.0);

    Submenu shown = openSubmenu(*player, menu, choice);
    QCOMPARE(shown.entries, entries);
    QCOMPARE(shown.checked, current);

    const auto reported = [&] {
        return property == QLatin1String("aid")   ? player->playback()->audioTrack()
               : property == QLatin1String("sid") ? player->playback()->subtitleTrack()
                                                  : player->playback()->speed();
    };
    QTRY_COMPARE(reported(), value);
    QCOMPARE(openSubmenu(*player, menu).checked, choice);
}

void ControlsTest::chapterMenu_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("steps"); // see chapterMenu()
    QTest::newRow("the chapters, the current one checked")
        << QStringLiteral("chapters.mkv") << QStringLiteral("shows 开场|相遇|告别, checked 开场");
    QTest::newRow("a chapter chosen in the menu")
        << QStringLiteral("chapters.mkv") << QStringLiteral("choose 告别, at 20, checked 告别");
    QTest::newRow("PgDn is the next chapter")
        << QStringLiteral("chapters.mkv") << QStringLiteral("PgDn, at 10, PgDn, at 20");
    QTest::newRow("PgUp is the one before")
        << QStringLiteral("chapters.mkv") << QStringLiteral("choose 告别, at 20, PgUp, at 10");
    QTest::newRow("a clip without chapters")
        << QStringLiteral("yellow90.mp4") << QStringLiteral("disabled, PgDn, stays");
}

// Steps: shows NAMES (the 章节 submenu's first entries, |-separated), checked NAME (the
// one checked there), choose NAME (in the submenu), PgUp, PgDn, at SECONDS (playback
// lands on a chapter's start), disabled (the submenu, and the keys do nothing), stays
// (playback went on where it was).
void ControlsTest::chapterMenu()
{
    QFETCH(QString, clip);
    QFETCH(QString, steps);

    const auto player = shownPlayer();
    QVERIFY(player);
    player->setUrl(clip == QLatin1String("chapters.mkv") ? m_made.filePath(clip)
                                                         : this->clip(clip));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving() && player->playback()->position() > 0.3,
                             20000);
    double before = player->playback()->position();
    for (const QString &step : steps.split(QStringLiteral(", "))) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString rest = step.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("shows")) {
            const Submenu shown = openSubmenu(*player, QStringLiteral("章节"));
            const QStringList expected = rest.split(QLatin1Char('|'));
            QCOMPARE(shown.entries.mid(0, expected.size()), expected);
            QVERIFY(shown.enabled);
        } else if (verb == QLatin1String("checked")) {
            QTRY_COMPARE(openSubmenu(*player, QStringLiteral("章节")).checked, rest);
        } else if (verb == QLatin1String("choose")) {
            openSubmenu(*player, QStringLiteral("章节"), rest);
        } else if (verb == QLatin1String("PgUp") || verb == QLatin1String("PgDn")) {
            before = player->playback()->position();
            QTest::keyClick(player.get(),
                            verb == QLatin1String("PgUp") ? Qt::Key_PageUp : Qt::Key_PageDown);
        } else if (verb == QLatin1String("at")) {
            const double at = rest.toDouble();
            QTRY_VERIFY2(player->playback()->position() >= at &&
                             player->playback()->position() < at + 2,
                         qPrintable(QString::number(player->playback()->position())));
        } else if (verb == QLatin1String("disabled")) {
            QVERIFY(!openSubmenu(*player, QStringLiteral("章节")).enabled);
            QVERIFY(!player->actions()->action(PlayerActions::Command::NextChapter)->isEnabled());
        } else if (verb == QLatin1String("stays")) {
            // Played on for a few frames since the key: the engine has long had whatever
            // the key asked of it.
            QTRY_VERIFY(player->playback()->position() >= before + 0.5);
            QVERIFY2(player->playback()->position() >= before &&
                         player->playback()->position() < before + 1.5,
                     qPrintable(QString::number(player->playback()->position())));
        } else {
            QFAIL(qPrintable(step));
        }
    }
}

QTEST_MAIN(ControlsTest)
#include "tst_controls.moc"
