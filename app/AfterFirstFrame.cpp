#include "AfterFirstFrame.h"

#include "PngIcon.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Long enough after the first frame for the first listing to be in and a title played
// as the list appeared to be on the screen; before the first error box of a catalogue
// that does not answer.
constexpr int StyleIconsAfterMs = 1000;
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
        // The first frame is painted and flushed as this event is handled: what is
        // posted now comes after it.
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, &AfterFirstFrame::onFirstFrame);
    }
    return QObject::eventFilter(watched, event);
}

void AfterFirstFrame::onFirstFrame()
{
    if (m_done)
        return;
    m_done = true;
    m_window->setWindowIcon(programIcon());
    QTimer::singleShot(StyleIconsAfterMs, this, &warmStyleIcons);
}
