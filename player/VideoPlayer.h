#pragma once

#include "Playback.h"
#include "Settings.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

class ControlBar;
class PlayerActions;
class PlayerMemory;
class QTimer;
class QWindow;
class ScreenSaverInhibitor;
class ScreenshotWriter;
class SeekPreview;
class StatusBoard;
struct PassingMessage;
class VideoSurface;

// The player control: the video surface, its control bar and status line, its keys
// and its menu, put together over one Playback. The program itself uses only the
// address, the full-screen state and the double-click notification.
class VideoPlayer : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString URL READ url WRITE setUrl)
    Q_PROPERTY(bool fullScreen READ isFullScreen WRITE setFullScreen NOTIFY fullScreenChanged)
public:
    using State = Playback::State;

    // Plays as `settings` say: how its engine starts, and the cap on a stream's bit rate.
    explicit VideoPlayer(QWidget *parent = nullptr, const PlayerSettings &settings = {});
    ~VideoPlayer() override;

    Playback *playback() const { return m_playback; }
    // What the player remembers of each title (how far it was watched), for the list's
    // marks; titlesChanged() follows each change.
    const PlayerMemory &memory() const;
    PlayerActions *actions() const { return m_actions; }

    // A title is likely to be played soon (the user reaches for the list): the engine,
    // which takes longer to start than a title takes to be looked up, starts loading now,
    // once. Until then nothing of it is in the process; a title played starts it too.
    void prepare();

    // Opens the address and starts playing it at once (see Playback::open). `titleKey`,
    // the raw bytes of the title the address is for, keys where playback got to;
    // `title` is its name for people.
    void setUrl(const QString &address, const QByteArray &titleKey = {}, const QString &title = {});
    QString url() const { return m_playback->address(); }

    // The full-screen action's checked state is the one record of the mode. In full
    // screen the control bar hides itself and returns while the mouse moves.
    bool isFullScreen() const;
    void setFullScreen(bool fullScreen);

    // What the status line says.
    QString statusText() const;
    // Its board: what the rest of the program has to say there, a slot each, said
    // beside the player's own words.
    StatusBoard *statusBoard() const { return m_board; }

    // The card over the video while the next title waits its turn: its name, and the
    // seconds left before it plays; an empty name takes the card away.
    void setUpNext(const QString &title, int seconds);

    // The frames over the seek bar.
    SeekPreview *seekPreview() const { return m_preview; }
    // What 播放信息 draws over the video now; empty while it is off.
    QStringList infoText() const { return m_info; }

    // A title was asked for and its address is on its way, or is not coming after all
    // (Playback's).
    void beginOpening() { m_playback->beginOpening(); }
    void cancelOpening() { m_playback->cancelOpening(); }

Q_SIGNALS:
    // A double-click on the video: the mouse button, the modifier keys held, and where
    // on the video.
    void doubleClicked(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void fullScreenChanged(bool fullScreen);
    // A click on the video, with a button other than the menu's.
    void clicked();
    void playingChanged(bool playing);
    void titlesChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void wirePlayback();
    void wireSurface();
    void applyFullScreen(bool fullScreen);
    void showStatus();
    // A word of the player's own, for a few seconds.
    void say(const PassingMessage &message);
    void showCard();
    // The menu of the video, with its top-left corner at `pos` on the video.
    void showMenu(const QPoint &pos);
    void showInfo();
    void takeScreenshot();

    Playback *m_playback;
    PlayerActions *m_actions;
    VideoSurface *m_surface; // black until the engine runs
    QWindow *m_view;         // in it, the engine's surface
    ControlBar *m_bar;
    ScreenSaverInhibitor *m_inhibitor;
    QTimer *m_hideBar;
    QTimer *m_pendingMenu;
    QPoint m_menuPos;
    StatusBoard *m_board;
    QTimer *m_messageShown;
    SeekPreview *m_preview;
    ScreenshotWriter *m_screenshots;
    QTimer *m_infoTick;
    QStringList m_info;
    int m_screenshotsAsked = 0; // and not yet taken
    QString m_upNext;
    int m_upNextSeconds = 0;
};
