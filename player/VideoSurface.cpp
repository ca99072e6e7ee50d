#include "VideoSurface.h"

#include "PlayerEngine.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

VideoSurface::VideoSurface(PlayerEngine *engine, QWidget *parent)
    : QWidget(parent), m_view(engine->surface()),
      m_container(QWidget::createWindowContainer(m_view, this))
{
    // Hidden, the container does not create its window: nothing loads the OpenGL
    // driver before the engine runs.
    m_container->hide();
    // The keyboard stays with the widgets. Given the focus, the surface (a window of its
    // own) would take it from them: Qt's window container then clears the focus widget,
    // and when a menu or a box closes Qt gives the keys back to the window's focus
    // widget, which is none, so no key reached the player until the next click. Here a
    // press on the surface gives the focus to this widget instead, which any popup
    // hands back as it closes.
    m_view->setFlag(Qt::WindowDoesNotAcceptFocus);
    m_container->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);
    // The surface reports every movement; so does the stand-in.
    setMouseTracking(true);
    m_view->installEventFilter(this);
    connect(engine, &PlayerEngine::running, m_container, &QWidget::show);
}

VideoSurface::~VideoSurface()
{
    // The surface goes with the container, after this: it reports to nobody as it goes.
    m_view->removeEventFilter(this);
}

void VideoSurface::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

bool VideoSurface::reportMouse(const QMouseEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        Q_EMIT doubleClicked(event->button(), event->modifiers(), event->position().toPoint());
        return true;
    case QEvent::MouseMove:
        Q_EMIT mouseMoved();
        break;
    case QEvent::MouseButtonPress:
        // What a press on a window that takes the focus does, for the widget standing
        // for it (see the constructor).
        if (focusPolicy() & Qt::ClickFocus) {
            setFocus(Qt::MouseFocusReason);
            if (!isActiveWindow())
                activateWindow();
        }
        if (event->button() == Qt::RightButton)
            Q_EMIT contextMenuRequested(event->position().toPoint());
        else
            Q_EMIT clicked();
        break;
    default:
        break;
    }
    return false;
}

void VideoSurface::mouseDoubleClickEvent(QMouseEvent *event)
{
    reportMouse(event);
    event->accept();
}

void VideoSurface::mouseMoveEvent(QMouseEvent *event)
{
    reportMouse(event);
}

void VideoSurface::mousePressEvent(QMouseEvent *event)
{
    reportMouse(event);
}

bool VideoSurface::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view &&
        (event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseMove ||
         event->type() == QEvent::MouseButtonPress)) {
        if (reportMouse(static_cast<QMouseEvent *>(event))) {
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
