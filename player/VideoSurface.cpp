#include "VideoSurface.h"

#include "MpvEngine.h"
#include "MpvView.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

VideoSurface::VideoSurface(MpvEngine *engine, QWidget *parent)
    : QWidget(parent), m_engine(engine), m_view(new MpvView(engine)),
      m_container(QWidget::createWindowContainer(m_view, this))
{
    // Hidden, the container does not create its window: nothing loads the OpenGL
    // driver before the engine runs.
    m_container->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);
    // The surface reports every movement; so does the stand-in.
    setMouseTracking(true);
    connect(engine, &MpvEngine::running, m_container, &QWidget::show);
}

void VideoSurface::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
    if (m_painted)
        return;
    m_painted = true;
    // This paint is under way; the window reaches the screen before the event loop
    // turns again, and only then does the engine start loading.
    QTimer::singleShot(0, m_engine, &MpvEngine::launch);
}

void VideoSurface::mouseDoubleClickEvent(QMouseEvent *event)
{
    QCoreApplication::sendEvent(m_view, event);
}

void VideoSurface::mouseMoveEvent(QMouseEvent *event)
{
    QCoreApplication::sendEvent(m_view, event);
}

void VideoSurface::mousePressEvent(QMouseEvent *event)
{
    QCoreApplication::sendEvent(m_view, event);
}
