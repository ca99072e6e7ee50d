#include "SeekPreview.h"

#include "Playback.h"
#include "StatusLine.h"

#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

SeekPreview::SeekPreview(Playback *playback, QSlider *bar, MakeEngine makeEngine, QObject *parent)
    : QObject(parent), m_playback(playback), m_bar(bar), m_makeEngine(std::move(makeEngine)),
      m_frames(CacheKiB), m_idle(new QTimer(this)),
      // The pointer goes through it: the bar under it keeps the hover.
      m_popup(new QWidget(bar, Qt::ToolTip | Qt::WindowTransparentForInput)),
      m_picture(new QLabel(m_popup)), m_time(new QLabel(m_popup))
{
    m_idle->setSingleShot(true);
    m_idle->setInterval(IdleMs);
    connect(m_idle, &QTimer::timeout, this, &SeekPreview::dropEngine);

    // Tests and scripts find the preview by these names.
    m_popup->setObjectName(QStringLiteral("seekPreview"));
    m_picture->setAccessibleName(QStringLiteral("预览"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_time->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(m_picture);
    layout->addWidget(m_time);

    m_bar->setMouseTracking(true);
    m_bar->installEventFilter(this);
    connect(m_bar, &QSlider::sliderMoved, this, [this](int value) {
        // Dragged: the handle, not the pointer, says which time.
        hover(QStyle::sliderPositionFromValue(m_bar->minimum(), m_bar->maximum(), value,
                                              m_bar->width()));
    });
    connect(m_bar, &QSlider::sliderReleased, this, &SeekPreview::hide);
    connect(playback, &Playback::nowPlayingChanged, this, &SeekPreview::onTitle);
}

SeekPreview::~SeekPreview() = default;

void SeekPreview::setIdleMs(int ms)
{
    m_idle->setInterval(ms);
}

bool SeekPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_bar) {
        switch (event->type()) {
        case QEvent::MouseMove:
            if (!m_bar->isSliderDown())
                hover(static_cast<QMouseEvent *>(event)->position().toPoint().x());
            break;
        case QEvent::Leave:
            // Not when the pointer is still on the bar: a window shown under it (a
            // window manager may move the preview there) takes it from the bar.
            if (!m_bar->isSliderDown() &&
                !m_bar->rect().contains(m_bar->mapFromGlobal(QCursor::pos())))
                hide();
            break;
        case QEvent::Hide:
            hide();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void SeekPreview::hover(int x)
{
    const double duration = m_playback->duration();
    if (duration <= 0 || m_unavailable || m_playback->nowPlayingAddress().isEmpty())
        return hide();
    const int value =
        QStyle::sliderValueFromPosition(m_bar->minimum(), m_bar->maximum(), x, m_bar->width());
    const double seconds = std::clamp(value / 1000.0, 0.0, duration);
    m_idle->start();
    m_pointerX = x;
    show(seconds);
    m_popup->show();
    ask(seconds);
}

void SeekPreview::show(double seconds)
{
    m_shownTime = seconds;
    m_time->setText(clockText(seconds));
    const QImage *cached = m_frames.object(keyOf(seconds));
    m_shownFrame = cached ? *cached : QImage();
    const qreal ratio = m_bar->devicePixelRatioF();
    // Until its frame comes, the last one shown keeps the place: a blank would flicker.
    if (cached) {
        QPixmap picture = QPixmap::fromImage(*cached);
        picture.setDevicePixelRatio(ratio);
        m_picture->setPixmap(picture);
    } else if (m_picture->pixmap().isNull()) {
        QPixmap blank(QSize(Width, Width * 9 / 16) * ratio);
        blank.setDevicePixelRatio(ratio);
        blank.fill(Qt::black);
        m_picture->setPixmap(blank);
    }
    // Above the pointer, its foot just over the bar, whatever the frame's height; under
    // the bar where the screen has no room above it.
    m_popup->adjustSize();
    const QPoint at = m_bar->mapToGlobal(QPoint(m_pointerX, 0));
    int top = at.y() - m_popup->height() - 4;
    if (const QScreen *screen = m_bar->screen(); screen && top < screen->geometry().top())
        top = at.y() + m_bar->height() + 4;
    m_popup->move(at.x() - m_popup->width() / 2, top);
}

void SeekPreview::ask(double seconds)
{
    if (m_frames.contains(keyOf(seconds)) || keyOf(seconds) == m_asked)
        return;
    if (!m_engine) {
        m_engine = m_makeEngine(this);
        connect(m_engine, &PreviewEngine::frameReady, this, &SeekPreview::onFrame);
        connect(m_engine, &PreviewEngine::failed, this, [this] {
            // The bar goes on as it was, without a word.
            m_unavailable = true;
            hide();
            dropEngine();
        });
        m_opened = false;
    }
    if (!m_opened) {
        m_engine->open(m_playback->nowPlayingAddress());
        m_opened = true;
    }
    m_asked = keyOf(seconds);
    // The middle of the second: its keyframe, whatever the rounding.
    m_engine->request(m_asked + 0.5, qRound(Width * m_bar->devicePixelRatioF()));
}

void SeekPreview::onFrame(double seconds, const QImage &frame)
{
    m_frames.insert(keyOf(seconds), new QImage(frame),
                    static_cast<int>(std::max<qsizetype>(1, frame.sizeInBytes() / 1024)));
    if (keyOf(seconds) == m_asked)
        m_asked = -1;
    if (m_popup->isVisible() && keyOf(m_shownTime) == keyOf(seconds))
        show(m_shownTime);
    else if (m_popup->isVisible())
        ask(m_shownTime); // the pointer moved on meanwhile
}

void SeekPreview::hide()
{
    m_popup->hide();
    m_shownTime = -1;
    m_shownFrame = {};
}

void SeekPreview::onTitle()
{
    // Another title: its own frames, and its own chance of having them.
    hide();
    m_frames.clear();
    m_unavailable = false;
    m_opened = false;
    m_asked = -1;
    m_picture->setPixmap({});
}

void SeekPreview::dropEngine()
{
    delete m_engine.data();
    m_opened = false;
    m_asked = -1;
}
