#include "MpvView.h"

#include "MpvEngine.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <algorithm>

MpvView::MpvView(MpvEngine *engine) : m_engine(engine)
{
    // A new frame is drawn on the next turn of the event loop: update() alone waits for
    // the platform's next update slot (5 ms on X11), which a film's first frame would
    // wait for too.
    connect(engine, &MpvEngine::frameReady, this, [this] {
        update();
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest));
    });
}

MpvView::~MpvView()
{
    if (!m_engine || !context())
        return;
    makeCurrent();
    m_engine->freeRenderer();
    doneCurrent();
}

void MpvView::setCard(const QString &title, const QString &detail)
{
    if (title == m_cardTitle && detail == m_cardDetail)
        return;
    m_cardTitle = title;
    m_cardDetail = detail;
    update();
}

void MpvView::setOverlay(const QStringList &lines)
{
    if (lines == m_overlay)
        return;
    m_overlay = lines;
    update();
}

void MpvView::initializeGL()
{
    if (m_engine)
        m_engine->createRenderer();
}

void MpvView::paintGL()
{
    if (!m_cardTitle.isEmpty()) {
        paintCard();
    } else {
        const qreal ratio = devicePixelRatio();
        if (!m_engine || !m_engine->render(static_cast<int>(defaultFramebufferObject()),
                                           static_cast<int>(width() * ratio),
                                           static_cast<int>(height() * ratio))) {
            QOpenGLFunctions *gl = context()->functions();
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
        }
    }
    if (!m_overlay.isEmpty())
        paintOverlay();
}

void MpvView::paintOverlay()
{
    QPainter painter(this);
    QFont font = painter.font();
    font.setStyleHint(QFont::Monospace);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    int width = 0;
    for (const QString &line : m_overlay)
        width = std::max(width, metrics.horizontalAdvance(line));
    constexpr int Margin = 8, Padding = 6;
    const QRect panel(Margin, Margin, width + 2 * Padding,
                      metrics.height() * static_cast<int>(m_overlay.size()) + 2 * Padding);
    painter.fillRect(panel, QColor(0, 0, 0, 170));
    painter.setPen(QColor(0xee, 0xee, 0xee));
    for (int i = 0; i < m_overlay.size(); ++i)
        painter.drawText(QPoint(panel.left() + Padding,
                                panel.top() + Padding + metrics.ascent() + i * metrics.height()),
                         m_overlay.at(i));
}

void MpvView::paintCard()
{
    QOpenGLFunctions *gl = context()->functions();
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    QPainter painter(this);
    painter.setPen(QColor(0xee, 0xee, 0xee));
    QFont font = painter.font();
    // Large, and smaller in a small window: a tenth of the height, from 14 to 48 points.
    font.setPointSizeF(std::clamp(height() / 10.0 * 72 / logicalDpiY(), 14.0, 48.0));
    painter.setFont(font);
    const QRect area = QRect(0, 0, width(), height()).adjusted(width() / 10, 0, -width() / 10, 0);
    const QFontMetrics metrics(font);
    const QString title = metrics.elidedText(m_cardTitle, Qt::ElideRight, area.width());
    const int middle = height() / 2;
    painter.drawText(QRect(area.left(), middle - metrics.height(), area.width(), metrics.height()),
                     Qt::AlignCenter, title);
    font.setPointSizeF(font.pointSizeF() / 2);
    painter.setFont(font);
    painter.drawText(QRect(area.left(), middle + metrics.height() / 4, area.width(),
                           QFontMetrics(font).height()),
                     Qt::AlignCenter, m_cardDetail);
}
