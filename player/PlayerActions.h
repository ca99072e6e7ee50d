#pragma once

#include "PlayModes.h"

#include <QIcon>
#include <QObject>
#include <array>

class Playback;
class QAction;
class QKeyEvent;

// Every command of the player, each one QAction: its name, its tooltip with its key,
// its shortcut and whether it is checked or enabled are set here, once. The control
// bar's buttons, the video's menu and the keys all use these actions.
//
// The shortcuts are shown in the menu and work through trigger(), from whichever part
// of the player has the keyboard. They are never Qt's window-wide shortcuts: S, M or F
// typed on the list searches for titles, and Space there moves the selection.
class PlayerActions : public QObject
{
    Q_OBJECT
public:
    enum class Command {
        PlayPause,
        Stop,
        FullScreen, // checkable: checked is full screen
        LeaveFullScreen,
        Mute, // checkable: checked is muted
        Louder,
        Quieter,
        Forward,
        Back,
        PreviousChapter,
        NextChapter,
        // The title before or after the one playing, in the list as shown: the list
        // decides which, and whether there is one (enabled).
        PreviousTitle,
        NextTitle,
        Screenshot, // the frame shown, saved as a picture
        Info,       // checkable: 播放信息 drawn over the video
        Menu,
    };

    explicit PlayerActions(Playback *playback, QObject *parent = nullptr);

    QAction *action(Command command) const { return m_actions[static_cast<size_t>(command)]; }
    // The play mode's command, checkable; the mode playing is the one checked.
    QAction *playModeAction(Vormila::PlayMode mode) const
    {
        return m_playModes[static_cast<size_t>(mode)];
    }
    // Triggers the enabled action whose shortcut the key is; false when none is.
    bool trigger(const QKeyEvent *key) const;

    // A command's name with its key, for a tooltip: screen readers read that out as its
    // description.
    static QString withKey(const QString &name, const QString &key);
    // The command's key as the tooltips name it: its first shortcut.
    QString keyOf(Command command) const;

private:
    QAction *make(Command command, const QString &text, const QList<QKeySequence> &keys);
    // The command's text with its key (or `keys`, when it has more than one to name),
    // as its tooltip.
    void describe(Command command, const QString &keys = {});
    void showPlayState();
    void showFullScreen(bool fullScreen);
    void showMuted(bool muted);
    void showChapters();
    void showPlayMode();

    Playback *m_playback;
    // Made once: a state change only picks one.
    QIcon m_playIcon;
    QIcon m_pauseIcon;
    QIcon m_soundIcon;
    QIcon m_mutedIcon;
    std::array<QAction *, static_cast<size_t>(Command::Menu) + 1> m_actions{};
    std::array<QAction *, PlayModeCount> m_playModes{};
};
