#include "MpvView.h"

#include "MpvEngine.h"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

MpvView::MpvView(MpvEngine *engine) : m_engine(engine)
{
    connect(engine, &MpvEngine::frameReady, this, qOverload<>(&MpvView::update));
}

MpvView::~MpvView()
{
    if (!m_engine || !context())
        return;
    makeCurrent();
    m_engine->freeRenderer();
    doneCurrent();
}

void MpvView::initializeGL()
{
    if (m_engine)
        m_engine->createRenderer();
}

void MpvView::paintGL()
{
    const qreal ratio = devicePixelRatio();
    if (m_engine &&
        m_engine->render(static_cast<int>(defaultFramebufferObject()),
                         static_cast<int>(width() * ratio), static_cast<int>(height() * ratio)))
        return;
    QOpenGLFunctions *gl = context()->functions();
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

void MpvView::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_EMIT doubleClicked(event->button(), event->modifiers(), event->position().toPoint());
    event->accept();
}

void MpvView::mouseMoveEvent(QMouseEvent *event)
{
    Q_EMIT mouseMoved();
    QOpenGLWindow::mouseMoveEvent(event);
}

void MpvView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        Q_EMIT contextMenuRequested(event->position().toPoint());
    QOpenGLWindow::mousePressEvent(event);
}
