#include "AfterFirstFrame.h"

#include "PngIcon.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEvent>
#include <QImageReader>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// After the first frame, and after what its paint posted (a double-click as the list
// appears is handled first).
constexpr int IconAfterMs = 10;
// A window shown but never exposed (minimised at once) still gets its icon.
constexpr int IconAtTheLatestMs = 1000;

// The program's icon, rendered at build time from its SVG (app/data) in each size the
// desktop asks for.
QIcon programIcon()
{
    QStringList files;
    for (const QFileInfo &file : QDir(QStringLiteral(":/icon")).entryInfoList(QDir::Files))
        files.append(file.filePath());
    return pngIcon(files);
}

// Every image-format plugin: bytes that are no image are offered to each in turn.
void loadImagePlugins()
{
    QByteArray nothing("?");
    QBuffer device(&nothing);
    device.open(QIODevice::ReadOnly);
    QImageReader(&device).format();
}

void warmStyleIcons()
{
    const QStyle *style = QApplication::style();
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
    for (const QStyle::StandardPixmap icon :
         {QStyle::SP_MessageBoxCritical, QStyle::SP_LineEditClearButton})
        style->standardIcon(icon).pixmap(size);
}

} // namespace

AfterFirstFrame::AfterFirstFrame(QWidget *window) : QObject(window), m_window(window)
{
    // The platform window is made when the window is first shown.
    m_window->installEventFilter(this);
    // A thread of the pool made now, while nothing is being loaded: it waits, idle, to be
    // given the plugins after the first frame.
    QThreadPool::globalInstance()->start([] {});
}

bool AfterFirstFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Show && !m_watching &&
        m_window->windowHandle()) {
        m_watching = true;
        m_window->removeEventFilter(this);
        m_window->windowHandle()->installEventFilter(this);
        QTimer::singleShot(IconAtTheLatestMs, this, &AfterFirstFrame::onFirstFrame);
    } else if (watched == m_window->windowHandle() && event->type() == QEvent::Expose &&
               m_window->windowHandle()->isExposed()) {
        // The first frame is painted and flushed as this event is handled.
        watched->removeEventFilter(this);
        QTimer::singleShot(IconAfterMs, this, &AfterFirstFrame::onFirstFrame);
    }
    return QObject::eventFilter(watched, event);
}

void AfterFirstFrame::onFirstFrame()
{
    if (m_done)
        return;
    m_done = true;
    // Before the plugins: reading the icon waits for their loader.
    m_window->setWindowIcon(programIcon());
    QThreadPool::globalInstance()->start([] {
        loadImagePlugins();
        QMetaObject::invokeMethod(qApp, &warmStyleIcons, Qt::QueuedConnection);
    });
}
