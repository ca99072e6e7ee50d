#include "FullScreenKeeper.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QSplitter>
#include <QWidget>

FullScreenKeeper::FullScreenKeeper(QWidget *window, QAction *fullScreen, QSplitter *divider,
                                   QWidget *aside)
    : QObject(window), m_window(window), m_fullScreen(fullScreen), m_dividerWidget(divider),
      m_aside(aside)
{
    window->installEventFilter(this);
}

void FullScreenKeeper::apply(bool fullScreen)
{
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    const Qt::WindowStates active = m_window->windowState() & Qt::WindowActive;
    if (fullScreen) {
        m_geometry = m_window->saveGeometry();
        m_divider = m_dividerWidget->saveState();
        m_states = m_window->windowState() & ~(Qt::WindowActive | Qt::WindowMinimized);
        m_leaving = false;
        m_aside->hide();
        if (wayland) {
            // On Wayland a window can be maximized and full screen at once: it stays
            // maximized underneath, so that the way back is one change of state, full
            // screen off, with a size the compositor gives. Going through the plain
            // state instead (the window at its own size, then maximized) has Qt commit
            // its own size after it acknowledged the compositor's maximized one when a
            // paint is in flight, which a strict compositor (Weston) answers by ending
            // the connection.
            m_window->setWindowState(m_states | Qt::WindowFullScreen | active);
        } else {
            m_window->showFullScreen();
        }
        return;
    }
    // The window may have left full screen already, by the window manager's doing:
    // the rest of the way back is still ours. Back to the state it had: maximized or
    // not (some window managers, evilwm among them, call maximized full screen too).
    m_window->setWindowState(m_states | active);
    if (!(m_states & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        if (wayland) {
            // A size of our own only once the compositor has taken the window out of
            // full screen (a resize of the platform's): asked for before, it is taken
            // with the frame full screen took away (Qt 6.4 then shrinks the window by
            // its frame).
            m_leaving = true;
        } else {
            restore();
        }
    }
    m_aside->show();
    m_dividerWidget->restoreState(m_divider);
}

void FullScreenKeeper::restore()
{
    if (!m_geometry.isEmpty())
        m_window->restoreGeometry(m_geometry);
}

bool FullScreenKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    if (event->type() == QEvent::WindowStateChange && !m_window->isFullScreen() && m_fullScreen &&
        m_fullScreen->isChecked()) {
        // Full screen left some other way: the action must follow, as it is the one
        // record of the mode.
        m_fullScreen->setChecked(false);
    } else if (event->type() == QEvent::Resize && m_leaving && event->spontaneous() &&
               !m_window->isFullScreen()) {
        // The compositor took the window out of full screen (the platform resized it)
        // to the plain state, where the size is the window's own: the one it had.
        m_leaving = false;
        restore();
    }
    return false;
}
