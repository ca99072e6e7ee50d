// Preloaded (LD_PRELOAD) into a Qt program, notes when things reach the screen, as
// CLOCK_MONOTONIC nanoseconds, one "EVENT NS" line each, appended to the file
// VORMILA_BENCH_SHOWN_FILE:
//
//   window   the window's first frame (the first widget painted) put on screen
//   list     a list view holding at least VORMILA_BENCH_ROWS rows painted and put on screen
//   engine   the first frame of an OpenGL window (the player's video surface) on screen
//   clicked  the list's first row double-clicked (VORMILA_BENCH_PLAY=1 only)
//   frame    the first frame whose centre is red after that double-click
//   stall    not a time: the longest the event loop went without a turn from "window"
//            to "engine", while the engine started, in nanoseconds (VORMILA_BENCH_PLAY=1
//            only: the engine starts when a title is reached for)
//
// With VORMILA_BENCH_QUIT=1 the program is asked to quit after "list"; with
// VORMILA_BENCH_PLAY=1 the first row is double-clicked as soon as "list" is noted,
// and the program is asked to quit after "frame". The program itself is not changed,
// so the player and the bare Qt floor are timed the same way.

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void write(const char *event, qint64 value)
{
    if (const char *path = std::getenv("VORMILA_BENCH_SHOWN_FILE")) {
        if (FILE *out = std::fopen(path, "a")) {
            std::fprintf(out, "%s %lld\n", event, static_cast<long long>(value));
            std::fclose(out);
        }
    }
}

void note(const char *event)
{
    write(event, monotonicNs());
}

// The pixel at the centre of the window as the display has it.
bool centreIsRed(QWindow *window)
{
    const QImage pixel =
        window->screen()
            ->grabWindow(window->winId(), window->width() / 2, window->height() / 2, 1, 1)
            .toImage();
    const QColor c = pixel.isNull() ? QColor() : pixel.pixelColor(0, 0);
    return c.red() > 195 && c.green() < 60 && c.blue() < 60;
}

class ShownProbe : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Found by name and its signal by signature: the probe does not link QtOpenGL,
        // which would otherwise be loaded into the bare Qt floor too.
        if (event->type() == QEvent::Expose) {
            if (!m_surface && watched->inherits("QOpenGLWindow")) {
                m_surface = static_cast<QWindow *>(watched);
                const QMetaObject *meta = watched->metaObject();
                connect(watched, meta->method(meta->indexOfSignal("frameSwapped()")), this,
                        metaObject()->method(metaObject()->indexOfSlot("onFrame()")));
            }
            return false;
        }
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!m_windowSeen) {
            m_windowSeen = true;
            // The paint is under way; the window is flushed to the screen before the
            // event loop turns again.
            QTimer::singleShot(0, this, [this] {
                note("window");
                // The engine starts when a title is reached for: only a start that plays
                // one has an engine to wait for.
                if (qEnvironmentVariableIntValue("VORMILA_BENCH_PLAY") == 1)
                    startBeat();
            });
        }
        auto *view = qobject_cast<QAbstractItemView *>(widget->parentWidget());
        if (m_listSeen || !view || view->viewport() != widget || !view->model() ||
            view->model()->rowCount() < m_rows)
            return false;
        m_listSeen = true;
        QTimer::singleShot(0, this, [this, view = QPointer<QAbstractItemView>(view)] {
            note("list");
            if (qEnvironmentVariableIntValue("VORMILA_BENCH_PLAY") == 1 && view)
                play(view);
            else if (qEnvironmentVariableIntValue("VORMILA_BENCH_QUIT") == 1)
                QCoreApplication::quit();
        });
        return false;
    }

private:
    // A double-click on the first row, as the mouse would deliver it.
    void play(QAbstractItemView *view)
    {
        const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
        note("clicked");
        m_clicked = true;
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                        QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(view->viewport(), &event);
        }
    }

    // A timer due every millisecond fires on the next turn of the event loop after
    // that: the longest gap between its ticks is the longest the window stalled.
    void startBeat()
    {
        m_beat.setTimerType(Qt::PreciseTimer);
        m_beat.setInterval(1);
        connect(&m_beat, &QTimer::timeout, this, [this] {
            const qint64 ns = monotonicNs();
            if (m_lastTick > 0)
                m_longestGap = qMax(m_longestGap, ns - m_lastTick);
            m_lastTick = ns;
        });
        m_beat.start();
    }

private Q_SLOTS:
    void onFrame()
    {
        if (!m_engineSeen) {
            m_engineSeen = true;
            note("engine");
            m_beat.stop();
            write("stall", m_longestGap);
        }
        if (m_clicked && !m_frameSeen && centreIsRed(m_surface)) {
            m_frameSeen = true;
            note("frame");
            QCoreApplication::quit();
        }
    }

private:
    const int m_rows = qEnvironmentVariableIntValue("VORMILA_BENCH_ROWS");
    bool m_windowSeen = false;
    bool m_listSeen = false;
    bool m_engineSeen = false;
    bool m_clicked = false;
    bool m_frameSeen = false;
    QPointer<QWindow> m_surface;
    QTimer m_beat;
    qint64 m_lastTick = 0;
    qint64 m_longestGap = 0;
};

void installProbe()
{
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new ShownProbe(app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)

#include "shown_probe.moc"
