#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

class QAction;
class QSplitter;
class QWidget;

// Full screen is the window's: the player is never reparented (its surface would be
// made anew and the video would go black); the list steps aside and the player takes
// the whole window. Back from it, the window is as it was: its size and place,
// maximized or not, and the divider. The player's full-screen action is the one record
// of the mode: this follows it, and brings it back in line when the window leaves full
// screen some other way (the window manager's own key, say).
class FullScreenKeeper : public QObject
{
    Q_OBJECT
public:
    // `aside` is what steps aside in full screen; `divider` is between it and the player.
    FullScreenKeeper(QWidget *window, QAction *fullScreen, QSplitter *divider, QWidget *aside);

    // The window's geometry and divider as they were before full screen, and will be
    // again (QWidget::saveGeometry(), QSplitter::saveState()); empty before the first.
    QByteArray geometryBefore() const { return m_geometry; }
    QByteArray dividerBefore() const { return m_divider; }

    // The full-screen action was toggled: the window goes into full screen, or back.
    void apply(bool fullScreen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The rest of the way back, once the window is out of full screen.
    void restore();

    QWidget *m_window;
    // The player's: it goes before the window does, which may still have events for us.
    QPointer<QAction> m_fullScreen;
    QSplitter *m_dividerWidget;
    QWidget *m_aside;
    // The window as it was before full screen.
    QByteArray m_geometry;
    QByteArray m_divider;
    Qt::WindowStates m_states;
    // On Wayland, out of full screen until the compositor says so; then the rest of the
    // way back (see apply).
    bool m_leaving = false;
};
