// Preloaded (LD_PRELOAD) into a Qt program, notes the moment a list view holding
// at least VORMILA_BENCH_ROWS rows has been painted and put on screen, as
// CLOCK_MONOTONIC nanoseconds in the file VORMILA_BENCH_SHOWN_FILE. With
// VORMILA_BENCH_QUIT=1 the program is then asked to quit. The program itself is
// not changed, so the player and the bare Qt floor are timed the same way.

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class ShownProbe : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_seen || event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *viewport = static_cast<QWidget *>(watched);
        auto *view = qobject_cast<QAbstractItemView *>(viewport->parentWidget());
        if (!view || view->viewport() != viewport || !view->model() ||
            view->model()->rowCount() < m_rows)
            return false;
        m_seen = true;
        // The paint is under way; the window is flushed to the screen before the
        // event loop turns again.
        QTimer::singleShot(0, this, [this] { record(); });
        return false;
    }

private:
    void record()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (const char *path = std::getenv("VORMILA_BENCH_SHOWN_FILE")) {
            if (FILE *out = std::fopen(path, "w")) {
                std::fprintf(out, "%lld\n",
                             static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fclose(out);
            }
        }
        if (qEnvironmentVariableIntValue("VORMILA_BENCH_QUIT") == 1)
            QCoreApplication::quit();
    }

    const int m_rows = qEnvironmentVariableIntValue("VORMILA_BENCH_ROWS");
    bool m_seen = false;
};

void installProbe()
{
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new ShownProbe(app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
