#pragma once

#include <QObject>

class Playback;
class PlaySequence;
class QAction;
class QWidget;

// The desktop's media controls and media keys, driving the player: MPRIS on the session
// bus on Linux; on Windows the keyboard's media keys, wherever the focus is.
class MediaControls : public QObject
{
    Q_OBJECT
public:
    // `window` is raised and closed from the desktop; `fullScreen` is the player's
    // full-screen action (checked: full screen); `sequence` says what is next (none:
    // there is no next). Owned by `window`.
    static MediaControls *create(QWidget *window, Playback *playback, QAction *fullScreen,
                                 PlaySequence *sequence = nullptr);

    // Whether there is a title after or before may have changed.
    virtual void onSequenceChanged() {}

protected:
    using QObject::QObject;
};
