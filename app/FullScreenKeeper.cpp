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
    connect(fullScreen, &QAction::toggled, this, &FullScreenKeeper::apply);
    window->installEventFilter(this);
}

void FullScreenKeeper::apply(bool fullScreen)
{
    if (fullScreen) {
        m_geometry = m_window->saveGeometry();
        m_divider = m_dividerWidget->saveState();
        m_states = m_window->windowState() & ~Qt::WindowActive;
        m_leaving = false;
        m_aside->hide();
        m_window->showFullScreen();
        return;
    }
    // The window may have left full screen already, by the window manager's doing:
    // the rest of the way back is still ours. Back to the state it had: maximized or
    // not (some window managers, evilwm among them, call maximized full screen too).
    const Qt::WindowStates active = m_window->windowState() & Qt::WindowActive;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Out of full screen first; the rest once the compositor has answered (a resize
        // of the platform's). Asked for at once, maximized comes before leaving full
        // screen, which Weston answers with a maximized state of no size, then ends the
        // program for keeping a size of its own. And a size set before the compositor
        // answers is taken with the frame full screen took away (Qt 6.4 then shrinks
        // the window by its frame): it is set again once the frame is back.
        m_leaving = true;
        m_window->setWindowState(active);
    } else {
        m_window->setWindowState(m_states | active);
        if (!(m_states & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            restore();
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
        // The compositor took the window out of full screen (the platform resized it):
        // the rest of the way back to the state it had.
        m_leaving = false;
        if (m_states & Qt::WindowMaximized)
            m_window->setWindowState(m_states | (m_window->windowState() & Qt::WindowActive));
        else
            restore();
    }
    return false;
}
