/*
 * Builds one QAction for each Command and keeps it in step with Playback. Commands flow one way: a
 * click, or a key matched by trigger(), fires the action, and the constructor's connections turn
 * that into a Playback call. State flows back through Playback's signals into the show…() methods,
 * which set text, icon, tooltip, check mark and enabled state. The actions must exist before they
 * are described or connected, since both look them up in m_actions.
 */
#include "PlayerActions.h"

#include "Playback.h"
#include "PlayerLimits.h"
#include "PngIcon.h"

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QSignalBlocker>

namespace {

// One of the control bar's icons, in every size it was rendered in.
QIcon ownIcon(QLatin1String name)
{
    QStringList files;
    // "play" gives :/player/play-16.png, play-32.png and play-48.png; a new icon needs all three
    // names.
    for (const int size : {16, 32, 48})
        files.append(QStringLiteral(":/player/%1-%2.png").arg(name).arg(size));
    return pngIcon(files);
}

// A key as the tooltips name it: as the desktop writes it, but for the keys a Chinese
// keyboard's users call by another name or know by their arrows.
QString keyText(const QKeySequence &key)
{
    static const std::pair<int, const char16_t *> names[] = {
        {Qt::Key_Space, u"空格"}, {Qt::Key_Left, u"←"}, {Qt::Key_Right, u"→"},
        {Qt::Key_Up, u"↑"},       {Qt::Key_Down, u"↓"},
    };
    // Only a single key without modifiers matches the table: Space gives 空格, while Shift+Space
    // falls through to the desktop's own text.
    if (key.count() == 1)
        for (const auto &[code, name] : names)
            if (key[0] == QKeyCombination(Qt::Key(code)))
                return QString::fromUtf16(name);
    return key.toString(QKeySequence::NativeText);
}

} // namespace

PlayerActions::PlayerActions(Playback *playback, QObject *parent)
    : QObject(parent), m_playback(playback), m_playIcon(ownIcon(QLatin1String("play"))),
      m_pauseIcon(ownIcon(QLatin1String("pause"))), m_soundIcon(ownIcon(QLatin1String("volume"))),
      m_mutedIcon(ownIcon(QLatin1String("muted")))
{
    using C = Command;
    // Each Command needs its make() here, before anything below: action() returns null until then,
    // and trigger() walks every slot without a null check.
    make(C::PlayPause, QStringLiteral("播放"), {Qt::Key_Space});
    make(C::Stop, QStringLiteral("停止"), {Qt::Key_S});
    make(C::FullScreen, QStringLiteral("全屏"), {Qt::Key_F});
    make(C::LeaveFullScreen, QStringLiteral("退出全屏"), {Qt::Key_Escape});
    make(C::Mute, QStringLiteral("静音"), {Qt::Key_M});
    make(C::Louder, QStringLiteral("增大音量"), {Qt::Key_Up});
    make(C::Quieter, QStringLiteral("减小音量"), {Qt::Key_Down});
    // The same constant feeds the text and the seekBy() calls below, so the menu names the jump
    // that is made.
    const QString seekStep = QString::number(PlayerLimits::SeekStep);
    make(C::Forward, QStringLiteral("前进 %1 秒").arg(seekStep), {Qt::Key_Right});
    make(C::Back, QStringLiteral("后退 %1 秒").arg(seekStep), {Qt::Key_Left});
    make(C::PreviousChapter, QStringLiteral("上一章节"), {Qt::Key_PageUp});
    make(C::NextChapter, QStringLiteral("下一章节"), {Qt::Key_PageDown});
    // VLC's keys: PgUp and PgDn are the chapters'.
    make(C::PreviousTitle, QStringLiteral("上一部"), {Qt::Key_P});
    make(C::NextTitle, QStringLiteral("下一部"), {Qt::Key_N});
    // VLC's key for a snapshot; S alone is Stop.
    make(C::Screenshot, QStringLiteral("截图"), {QKeySequence(Qt::SHIFT | Qt::Key_S)});
    make(C::Info, QStringLiteral("播放信息"), {Qt::Key_I});
    // Shift+F10 is the menu key of keyboards without one.
    make(C::Menu, QStringLiteral("菜单"), {Qt::Key_Menu, QKeySequence(Qt::SHIFT | Qt::Key_F10)});

    action(C::Stop)->setIcon(ownIcon(QLatin1String("stop")));
    describe(C::Stop);
    action(C::FullScreen)->setIcon(ownIcon(QLatin1String("fullscreen")));
    action(C::FullScreen)->setCheckable(true);
    action(C::Mute)->setCheckable(true);
    describe(C::Mute);
    describe(C::Screenshot);
    action(C::Info)->setCheckable(true);
    describe(C::Info);
    describe(C::PreviousTitle);
    describe(C::NextTitle);
    // The group is exclusive by default: checking one mode unchecks the one before.
    auto *modes = new QActionGroup(this);
    for (const PlayModeEntry &entry : PlayModes) {
        auto *choice = new QAction(QString::fromUtf16(entry.text), this);
        choice->setCheckable(true);
        modes->addAction(choice);
        // Filed by the mode's value, not by its place in PlayModes, so the table can be reordered
        // freely.
        m_playModes[static_cast<size_t>(entry.mode)] = choice;
        // triggered comes from the user's choice only; the setChecked() in showPlayMode() does not
        // send it, so the mode is not set again.
        connect(choice, &QAction::triggered, playback,
                [playback, mode = entry.mode] { playback->setPlayMode(mode); });
    }

    connect(action(C::PlayPause), &QAction::triggered, playback, &Playback::togglePause);
    connect(action(C::Stop), &QAction::triggered, playback, &Playback::stop);
    // toggled, not triggered: LeaveFullScreen only unchecks this action, and the text and tooltip
    // must follow then too.
    connect(action(C::FullScreen), &QAction::toggled, this, &PlayerActions::showFullScreen);
    connect(action(C::LeaveFullScreen), &QAction::triggered, action(C::FullScreen),
            [this] { action(Command::FullScreen)->setChecked(false); });
    connect(action(C::Mute), &QAction::toggled, playback, &Playback::setMuted);
    // Steps from the volume last asked for, not the engine's: that one is -1 until the engine
    // reports, and lags behind when the key is held down.
    connect(action(C::Louder), &QAction::triggered, playback, [playback] {
        playback->setVolume(playback->requestedVolume() + PlayerLimits::VolumeStep);
    });
    connect(action(C::Quieter), &QAction::triggered, playback, [playback] {
        playback->setVolume(playback->requestedVolume() - PlayerLimits::VolumeStep);
    });
    connect(action(C::Forward), &QAction::triggered, playback,
            [playback] { playback->seekBy(PlayerLimits::SeekStep); });
    connect(action(C::Back), &QAction::triggered, playback,
            [playback] { playback->seekBy(-PlayerLimits::SeekStep); });
    connect(action(C::PreviousChapter), &QAction::triggered, playback,
            [playback] { playback->stepChapter(-1); });
    connect(action(C::NextChapter), &QAction::triggered, playback,
            [playback] { playback->stepChapter(1); });

    // The signals tell only of later changes, so each show…() also runs once below to set the
    // starting look.
    connect(playback, &Playback::stateChanged, this, &PlayerActions::showPlayState);
    connect(playback, &Playback::mutedChanged, this, &PlayerActions::showMuted);
    connect(playback, &Playback::muteRequested, this, &PlayerActions::showMuted);
    connect(playback, &Playback::chaptersChanged, this, &PlayerActions::showChapters);
    connect(playback, &Playback::playModeChanged, this, &PlayerActions::showPlayMode);
    showPlayMode();
    showPlayState();
    showFullScreen(false);
    showMuted(playback->isMuteRequested());
    showChapters();
}

QString PlayerActions::withKey(const QString &name, const QString &key)
{
    // Both parts go in with one arg() call, so a "%2" inside the name would stay as it is. 停止 and
    // S give 停止（S）.
    return QStringLiteral("%1（%2）").arg(name, key);
}

QString PlayerActions::keyOf(Command command) const
{
    const QList<QKeySequence> keys = action(command)->shortcuts();
    return keys.isEmpty() ? QString() : keyText(keys.first());
}

void PlayerActions::describe(Command command, const QString &keys)
{
    // The tooltip is a copy of the text as it is now: call this again after each setText().
    action(command)->setToolTip(
        withKey(action(command)->text(), keys.isEmpty() ? keyOf(command) : keys));
}

QAction *PlayerActions::make(Command command, const QString &text, const QList<QKeySequence> &keys)
{
    auto *made = new QAction(text, this);
    made->setShortcuts(keys);
    // Shown in the menu, and never a shortcut of the window (see the class).
    made->setShortcutContext(Qt::WidgetShortcut);
    m_actions[static_cast<size_t>(command)] = made;
    return made;
}

bool PlayerActions::trigger(const QKeyEvent *key) const
{
    // Arrows on the keypad carry KeypadModifier and would not equal Qt::Key_Right without it
    // removed. The other modifiers stay and must match exactly, so Shift+S takes a screenshot and
    // S stops.
    const QKeySequence pressed(
        QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    for (QAction *candidate : m_actions) {
        // A disabled action lets its key go by: Escape outside full screen returns false, and the
        // caller may use it otherwise.
        if (candidate->isEnabled() && candidate->shortcuts().contains(pressed)) {
            candidate->trigger();
            return true;
        }
    }
    return false;
}

void PlayerActions::showPlayState()
{
    const bool playing = m_playback->state() == Playback::State::Playing;
    QAction *playPause = action(Command::PlayPause);
    // Names what the next press does, not the present state; paused and stopped both offer 播放.
    const QString name = playing ? QStringLiteral("暂停") : QStringLiteral("播放");
    playPause->setText(name);
    describe(Command::PlayPause);
    playPause->setIcon(playing ? m_pauseIcon : m_playIcon);
}

void PlayerActions::showFullScreen(bool fullScreen)
{
    QAction *toggle = action(Command::FullScreen);
    toggle->setText(fullScreen ? QStringLiteral("退出全屏") : QStringLiteral("全屏"));
    // In full screen, the key that only leaves it works too.
    describe(Command::FullScreen, fullScreen ? keyOf(Command::FullScreen) + QStringLiteral(" 或 ") +
                                                   keyOf(Command::LeaveFullScreen)
                                             : keyOf(Command::FullScreen));
    // Enabled in full screen only, which keeps trigger() from taking Escape at other times.
    action(Command::LeaveFullScreen)->setEnabled(fullScreen);
}

void PlayerActions::showMuted(bool muted)
{
    QAction *mute = action(Command::Mute);
    // Set before the blocker, which would also silence the changed() signal the new icon sends.
    mute->setIcon(muted ? m_mutedIcon : m_soundIcon);
    // The engine says so after the button: told back, the button must not ask again.
    const QSignalBlocker blocker(mute);
    mute->setChecked(muted);
}

void PlayerActions::showChapters()
{
    // Depends only on there being chapters, not on the current one: both stay enabled at the first
    // and the last.
    const bool any = !m_playback->chapters().isEmpty();
    action(Command::PreviousChapter)->setEnabled(any);
    action(Command::NextChapter)->setEnabled(any);
}

void PlayerActions::showPlayMode()
{
    playModeAction(m_playback->playMode())->setChecked(true);
}
