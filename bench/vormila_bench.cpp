// Drives the real window and player from inside the process and prints what it
// measured as one JSON line, for bench/run.py. The catalogue comes from the usual
// VORMILA_DB_* variables.
//
//   bench_vormila listing ROWS [LIMIT]     list the catalogue, which must hold ROWS titles;
//                                          give up after LIMIT seconds (default 600)
//   bench_vormila silent                   list a catalogue whose host never answers, until
//                                          the first error box (VORMILA_DB_CONNECT_TIMEOUT)
//   bench_vormila filter ROWS WORD         list ROWS titles, then type WORD into the search
//                                          field a key every 100 ms, as a person would
//   bench_vormila search ROWS TEXT...     list ROWS titles, then put each TEXT into the
//                                          search field at once, five times each
//   bench_vormila play TITLE COLOUR        double-click TITLE, wait for a COLOUR frame
//   bench_vormila playcpu TITLE FROM TO    double-click TITLE, print "mark1" when the clip
//                                          reaches FROM seconds and "mark2" at TO, then
//                                          wait for a line on stdin before quitting
//   bench_vormila preview TITLE             double-click TITLE, then hover its seek bar: the
//                                          time to each frame shown (the first, each new
//                                          second, each second seen before), the film's
//                                          frames, drops and CPU while still and while
//                                          hovering, and the memory with the preview's
//                                          engine and after it is let go
//   bench_vormila soak                     play the whole catalogue in 顺序播放, each title
//                                          from its last second, a countdown of 10 ms a
//                                          second; the process's private memory, threads
//                                          and open files at rest after a first title
//                                          played alone, and at rest after them all
//   bench_vormila abr CHOICE URL SECONDS   play the adaptive stream URL for SECONDS, in 自动
//                                          (CHOICE "auto") or a height chosen by hand;
//                                          every half second the rendition, its bit rate
//                                          and the cache; the stalls, the mean bit rate
//                                          played and the switches

#include "Catalogue.h"
#include "ListPanel.h"
#include "MainWindow.h"
#include "PlaySequence.h"
#include "PlayerActions.h"
#include "PlayerEngine.h"
#include "QualityController.h"
#include "SeekPreview.h"
#include "Skin.h"
#include "TitleFilter.h"
#include "VideoPlayer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QOpenGLWindow>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr double NsPerMs = 1e6;

[[noreturn]] void fail(const char *why)
{
    std::fprintf(stderr, "bench_vormila: %s\n", why);
    std::fflush(stderr);
    std::_Exit(1);
}

// A line of /proc/self/status, in KiB ("VmHWM", "VmRSS").
qint64 statusKiB(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void showAndWait(QWidget &window)
{
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed())) {
        if (waited.elapsed() > 10000)
            fail("the window was not exposed within 10 s");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The window's playback.
Playback *playbackOf(QWidget &window)
{
    auto *player = window.findChild<VideoPlayer *>();
    if (!player)
        fail("no player in the window");
    return player->playback();
}

// The engine starts when the user reaches for a title. The figures that are not about
// it are taken with it started, as it is once a title has been chosen: its start has a
// row of its own.
void waitForEngine(QWidget &window)
{
    window.findChild<VideoPlayer *>()->prepare();
    PlayerEngine *engine = playbackOf(window)->engine();
    QElapsedTimer waited;
    waited.start();
    while (!engine->isReady()) {
        if (engine->hasFailed())
            fail("the playback engine did not start");
        if (waited.elapsed() > 20000)
            fail("the playback engine was not ready within 20 s");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

QListView *titleList(MainWindow &window)
{
    auto *list = window.findChild<QListView *>(QStringLiteral("列表框1"));
    if (!list)
        fail("no list 列表框1 in the window");
    return list;
}

// Prints the listing's figures as one JSON line. A listing that had not finished
// when it was cut short reports what it had reached: how many titles, the longest
// stall so far (counting the turn still under way) and the peak memory so far.
void printListing(qint64 expected, int listed, bool finished, qint64 start, qint64 end,
                  qint64 returnedAt, const std::vector<qint64> &turns)
{
    qint64 longest = 0, previous = start;
    qsizetype longestAt = 0;
    for (qsizetype i = 0; i < static_cast<qsizetype>(turns.size()); ++i) {
        if (turns[i] - previous > longest) {
            longest = turns[i] - previous;
            longestAt = i;
        }
        previous = turns[i];
    }
    if (!finished && end - previous > longest) {
        longest = end - previous;
        longestAt = static_cast<qsizetype>(turns.size());
    }
    const qint64 firstGap = turns.empty() ? end - start : turns.front() - start;
    std::printf("{\"rows\": %lld, \"listed\": %d, \"finished\": %s, \"wall_ms\": %.3f, "
                "\"max_stall_ms\": %.3f, \"max_stall_turn\": %lld, \"first_gap_ms\": %.3f, "
                "\"last_gap_ms\": %.3f, \"turns\": %lld, \"hwm_kib\": %lld, \"rss_kib\": %lld}\n",
                static_cast<long long>(expected), listed, finished ? "true" : "false",
                (end - start) / NsPerMs, longest / NsPerMs, static_cast<long long>(longestAt),
                firstGap / NsPerMs,
                finished && !turns.empty() ? (turns.back() - returnedAt) / NsPerMs : 0.0,
                static_cast<long long>(turns.size()), statusKiB("VmHWM"), statusKiB("VmRSS"));
    std::fflush(stdout);
}

int listing(qint64 expected, int limitSeconds)
{
    const Settings settings = Settings::load();
    MainWindow window(settings.catalogue, settings.player);
    showAndWait(window);
    waitForEngine(window);
    // What onWindowCreated does before the listing, outside the timed part.
    deploySkin(QCoreApplication::applicationDirPath());
    spin(300);

    QAbstractItemModel *model = titleList(window)->model();
    QElapsedTimer clock;
    clock.start();
    qint64 start = 0, lastRowAt = -1, returnedAt = -1;
    bool returned = false;
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [&] {
        if (lastRowAt < 0 && model->rowCount() >= expected)
            lastRowAt = clock.nsecsElapsed();
    });

    // A timer that is due every millisecond fires on the next turn of the event loop
    // after that, nested turns included: the gaps between its ticks are the stalls a
    // user would feel. (A zero-interval timer would keep the window's thread busy,
    // taking a core from the thread that reads the rows.)
    std::vector<qint64> turns;
    turns.reserve(1 << 16);
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(1);
    // VORMILA_BENCH_PROGRESS=1: a line on stderr about once a second, for watching a
    // listing that takes far longer than it should.
    const bool progress = qEnvironmentVariableIntValue("VORMILA_BENCH_PROGRESS") == 1;
    qint64 reportedAt = 0;
    QObject::connect(&beat, &QTimer::timeout, &beat, [&] {
        turns.push_back(clock.nsecsElapsed());
        if (progress && turns.back() - reportedAt > 1000000000) {
            const qint64 gap = turns.size() > 1 ? turns.back() - turns[turns.size() - 2] : 0;
            std::fprintf(stderr, "%.1f s: %d titles listed, %zu turns, last gap %.1f ms\n",
                         (turns.back() - start) / 1e9, model->rowCount(), turns.size(),
                         gap / NsPerMs);
            reportedAt = turns.back();
        }
        if (returned) {
            beat.stop();
            QCoreApplication::quit();
        }
    });
    QObject::connect(&window.catalogue(), &Catalogue::listingFinished, &window, [&] {
        returnedAt = clock.nsecsElapsed();
        returned = true;
    });
    QTimer::singleShot(0, &window, [&] {
        beat.start();
        start = clock.nsecsElapsed();
        window.catalogue().loadCatalogue();
    });
    // The limit: report and leave.
    QTimer::singleShot(limitSeconds * 1000, &window, [&] {
        printListing(expected, model->rowCount(), false, start, clock.nsecsElapsed(), -1, turns);
        std::_Exit(0);
    });
    QCoreApplication::exec();

    if (model->rowCount() != expected || lastRowAt < 0) {
        std::fprintf(stderr, "bench_vormila: listed %d titles, expected %lld\n", model->rowCount(),
                     static_cast<long long>(expected));
        return 1;
    }
    printListing(expected, model->rowCount(), true, start, lastRowAt, returnedAt, turns);
    return 0;
}

// The longest gap between turns of the event loop since start(), told to `onTurn` at
// each turn with the time on `clock`: a timer due every millisecond, as in the listing.
class StallWatch
{
public:
    StallWatch(const QElapsedTimer &clock, std::function<void(qint64 now, qint64 longest)> onTurn)
        : m_clock(clock)
    {
        m_beat.setTimerType(Qt::PreciseTimer);
        m_beat.setInterval(1);
        QObject::connect(&m_beat, &QTimer::timeout, &m_beat, [this, onTurn = std::move(onTurn)] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_previous);
            m_previous = now;
            onTurn(now, m_longest);
        });
    }
    void start()
    {
        m_previous = m_clock.nsecsElapsed();
        m_beat.start();
    }
    void stop() { m_beat.stop(); }

private:
    const QElapsedTimer &m_clock;
    QTimer m_beat;
    qint64 m_previous = 0;
    qint64 m_longest = 0;
};

// The listing from a host that takes the connection and never answers: the
// longest gap between turns of the event loop from the start until the first error
// box is up, which is where the wait ends.
int silentHost()
{
    MainWindow window(Settings::load().catalogue);
    showAndWait(window);
    waitForEngine(window);
    deploySkin(QCoreApplication::applicationDirPath());
    spin(300);

    QElapsedTimer clock;
    clock.start();
    qint64 start = 0;
    StallWatch beat(clock, [&](qint64 now, qint64 longest) {
        // The box runs its own event loop, where this timer still ticks.
        if (QApplication::activeModalWidget()) {
            beat.stop();
            std::printf("{\"wall_ms\": %.3f, \"max_stall_ms\": %.3f}\n", (now - start) / NsPerMs,
                        longest / NsPerMs);
            std::fflush(stdout);
            std::_Exit(0);
        }
    });
    QTimer::singleShot(0, &window, [&] {
        start = clock.nsecsElapsed();
        beat.start();
        window.catalogue().loadCatalogue();
    });
    QTimer::singleShot(120000, &window, [] { fail("no error box within 2 minutes"); });
    return QCoreApplication::exec();
}

// The window shown with the catalogue of `rows` titles listed and settled: its filter
// model and its search field.
std::pair<TitleFilterModel *, QLineEdit *> listedForSearch(MainWindow &window, qint64 rows)
{
    showAndWait(window);
    waitForEngine(window);
    QListView *list = titleList(window);
    auto *shown = qobject_cast<TitleFilterModel *>(list->model());
    auto *field = window.findChild<QLineEdit *>(QStringLiteral("搜索"));
    if (!shown || !field)
        fail("no filter model or search field in the window");
    QEventLoop listed;
    QObject::connect(&window.catalogue(), &Catalogue::listingFinished, &listed, &QEventLoop::quit);
    window.onWindowCreated();
    listed.exec();
    if (shown->rowCount() != rows)
        fail("the catalogue does not hold the titles expected");
    spin(300);
    return {shown, field};
}

// The search field on a listed catalogue: the longest gap between turns of the
// event loop from the first key to the last match, and the time from the last key
// (the whole word typed) until every title has been matched.
int filter(qint64 rows, const QString &word)
{
    MainWindow window(Settings::load().catalogue);
    const auto [shown, search] = listedForSearch(window, rows);

    QElapsedTimer clock;
    clock.start();
    qint64 lastKeyAt = -1;
    StallWatch beat(clock, [&](qint64 now, qint64 longest) {
        if (lastKeyAt >= 0 && shown->isMatched()) {
            std::printf("{\"matched_ms\": %.3f, \"max_stall_ms\": %.3f, \"matches\": %d}\n",
                        (now - lastKeyAt) / NsPerMs, longest / NsPerMs, shown->rowCount());
            std::fflush(stdout);
            std::_Exit(0);
        }
    });
    window.onSearchRequested();
    qsizetype typed = 0;
    QTimer keys;
    keys.setInterval(100);
    QObject::connect(&keys, &QTimer::timeout, &keys, [&] {
        search->insert(word.mid(typed++, 1));
        if (typed == word.size()) {
            keys.stop();
            lastKeyAt = clock.nsecsElapsed();
        }
    });
    beat.start();
    keys.start();
    QTimer::singleShot(60000, &window, [] { fail("the filter took over a minute"); });
    return QCoreApplication::exec();
}

// Each text put into the search field at once, as one key or an input method's commit
// changes it, five times with the field cleared between: the time until every title
// has been matched (median and longest, for each text), and the longest gap between
// turns of the event loop through it all.
int search(qint64 rows, const QStringList &texts)
{
    MainWindow window(Settings::load().catalogue);
    const auto [shown, field] = listedForSearch(window, rows);

    constexpr int Rounds = 5;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::vector<double>> times(static_cast<size_t>(texts.size()));
    std::vector<int> matches(static_cast<size_t>(texts.size()), 0);
    qsizetype text = 0;
    int round = 0;
    qint64 typedAt = -1;
    const auto type = [&] {
        field->setText(texts[text]);
        typedAt = clock.nsecsElapsed();
    };
    StallWatch beat(clock, [&](qint64 now, qint64 longest) {
        if (typedAt < 0 || !shown->isMatched())
            return;
        times[static_cast<size_t>(text)].push_back((now - typedAt) / NsPerMs);
        matches[static_cast<size_t>(text)] = shown->rowCount();
        typedAt = -1;
        field->clear();
        if (++round == Rounds) {
            round = 0;
            ++text;
        }
        if (text == texts.size()) {
            std::printf("{\"max_stall_ms\": %.3f, \"texts\": {", longest / NsPerMs);
            for (size_t i = 0; i < times.size(); ++i) {
                std::vector<double> &t = times[i];
                std::sort(t.begin(), t.end());
                std::printf("%s\"%s\": {\"p50_ms\": %.3f, \"max_ms\": %.3f, \"matches\": %d}",
                            i ? ", " : "", texts[static_cast<qsizetype>(i)].toUtf8().constData(),
                            t[t.size() / 2], t.back(), matches[i]);
            }
            std::printf("}}\n");
            std::fflush(stdout);
            std::_Exit(0);
        }
        // A pause between, as a person makes.
        QTimer::singleShot(50, &window, type);
    });
    window.onSearchRequested();
    beat.start();
    QTimer::singleShot(100, &window, type);
    QTimer::singleShot(120000, &window, [] { fail("the search took over two minutes"); });
    return QCoreApplication::exec();
}

struct Rgb
{
    int r, g, b;
};

Rgb colourNamed(const QString &name)
{
    if (name == QLatin1String("red"))
        return {255, 0, 0};
    if (name == QLatin1String("green"))
        return {0, 255, 0};
    if (name == QLatin1String("blue"))
        return {0, 0, 255};
    fail("colour must be red, green or blue");
}

// The surface the video is drawn on: the player's QOpenGLWidget, or, should the
// player draw into a QOpenGLWindow inside a window container, that window.
class Surface
{
public:
    explicit Surface(QWidget &top)
    {
        m_widget = top.findChild<QOpenGLWidget *>();
        if (m_widget)
            return;
        for (QWindow *window : QGuiApplication::allWindows()) {
            if ((m_window = qobject_cast<QOpenGLWindow *>(window)))
                return;
        }
    }

    bool isValid() const { return m_widget || m_window; }
    QSize size() const { return m_widget ? m_widget->size() : m_window->size(); }

    template <typename Slot> void onFrameSwapped(Slot slot)
    {
        if (m_widget)
            QObject::connect(m_widget, &QOpenGLWidget::frameSwapped, m_widget, slot);
        else
            QObject::connect(m_window, &QOpenGLWindow::frameSwapped, m_window, slot);
    }

    // The pixel at the centre of what was last drawn.
    bool centreIs(Rgb want)
    {
        QOpenGLContext *context;
        GLuint framebuffer;
        qreal ratio;
        if (m_widget) {
            m_widget->makeCurrent();
            context = m_widget->context();
            framebuffer = m_widget->defaultFramebufferObject();
            ratio = m_widget->devicePixelRatioF();
        } else {
            m_window->makeCurrent();
            context = m_window->context();
            framebuffer = m_window->defaultFramebufferObject();
            ratio = m_window->devicePixelRatio();
        }
        QOpenGLFunctions *f = context->functions();
        f->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        uchar px[4] = {};
        f->glReadPixels(static_cast<int>(size().width() * ratio / 2),
                        static_cast<int>(size().height() * ratio / 2), 1, 1, GL_RGBA,
                        GL_UNSIGNED_BYTE, px);
        if (m_widget)
            m_widget->doneCurrent();
        else
            m_window->doneCurrent();
        return std::abs(px[0] - want.r) < 60 && std::abs(px[1] - want.g) < 60 &&
               std::abs(px[2] - want.b) < 60;
    }

private:
    QOpenGLWidget *m_widget = nullptr;
    QOpenGLWindow *m_window = nullptr;
};

// The window, listed and settled, ready for a double-click on `title`.
struct Stage
{
    MainWindow window{Settings::load().catalogue};
    QModelIndex index;
    VideoPlayer *player = nullptr;
    std::optional<Surface> surface;

    explicit Stage(const QString &title)
    {
        showAndWait(window);
        window.onWindowCreated();
        // A warm play: the pointer has come over the list, as it must have for a title
        // to be double-clicked there, and the engine is up.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(titleList(window)->viewport(), &enter);
        waitForEngine(window);
        spin(300);
        QAbstractItemModel *model = titleList(window)->model();
        for (int row = 0; row < model->rowCount() && !index.isValid(); ++row) {
            if (model->index(row, 0).data().toString() == title)
                index = model->index(row, 0);
        }
        if (!index.isValid())
            fail("the title is not in the list");
        player = window.findChild<VideoPlayer *>(QStringLiteral("播放器1"));
        surface.emplace(window);
        if (!player || !surface->isValid())
            fail("no player or no video surface in the window");
    }
};

int play(const QString &title, const QString &colour)
{
    const Rgb want = colourNamed(colour);
    Stage stage(title);
    QElapsedTimer clock;
    qint64 firstFrame = -1, playing = -1;
    int swaps = 0;
    stage.surface->onFrameSwapped([&] {
        ++swaps;
        if (firstFrame < 0 && stage.surface->centreIs(want)) {
            firstFrame = clock.nsecsElapsed();
            QCoreApplication::quit();
        }
    });
    QObject::connect(stage.player, &VideoPlayer::playingChanged, stage.player, [&](bool on) {
        if (on && playing < 0)
            playing = clock.nsecsElapsed();
    });
    QTimer::singleShot(20000, &stage.window, [] { QCoreApplication::quit(); });

    clock.start();
    stage.window.onListDoubleClick(stage.index);
    const qint64 handled = clock.nsecsElapsed();
    QCoreApplication::exec();
    if (firstFrame < 0)
        fail("no frame of the clip's colour within 20 s");
    std::printf("{\"latency_ms\": %.3f, \"handler_ms\": %.3f, \"playing_ms\": %.3f, "
                "\"swaps\": %d, \"view\": \"%dx%d\"}\n",
                firstFrame / NsPerMs, handled / NsPerMs, playing < 0 ? -1.0 : playing / NsPerMs,
                swaps, stage.surface->size().width(), stage.surface->size().height());
    return 0;
}

int playCpu(const QString &title, double from, double to)
{
    Stage stage(title);
    Playback *playback = playbackOf(stage.window);
    std::printf("view %dx%d\n", stage.surface->size().width(), stage.surface->size().height());
    std::fflush(stdout);

    int swaps = 0, state = 0;
    stage.surface->onFrameSwapped([&] { ++swaps; });
    QObject::connect(playback, &Playback::positionChanged, playback, [&](double seconds) {
        if (state == 0 && seconds >= from) {
            state = 1;
            swaps = 0;
            std::printf("mark1 %.3f\n", seconds);
            std::fflush(stdout);
        } else if (state == 1 && seconds >= to) {
            state = 2;
            std::printf("mark2 %.3f %d\n", seconds, swaps);
            std::fflush(stdout);
            // The driver reads our CPU time now; it answers with a line when done.
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                line[0] = 0;
            QCoreApplication::quit();
        }
    });
    QObject::connect(playback, &Playback::phaseChanged, playback, [&](Playback::Phase phase) {
        if (state < 2 && phase == Playback::Phase::Ended)
            fail("the clip ended before the second mark");
        if (state < 2 && phase == Playback::Phase::Failed)
            fail("the clip could not be played");
    });
    QTimer::singleShot(120000, &stage.window, [] { fail("playback took over 2 minutes"); });
    stage.window.onListDoubleClick(stage.index);
    QCoreApplication::exec();
    return 0;
}

// What the process holds: dirty private memory (KiB), threads, open files.
struct Held
{
    qint64 privateKiB = 0;
    qint64 threads = 0;
    qint64 files = 0;
};

Held held()
{
    Held now;
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (rollup.open(QIODevice::ReadOnly))
        for (const QByteArray &line : rollup.readAll().split('\n'))
            if (line.startsWith("Private_Dirty:"))
                now.privateKiB = line.mid(14).trimmed().split(' ').value(0).toLongLong();
    now.threads = statusKiB("Threads");
    now.files = QDir(QStringLiteral("/proc/self/fd"))
                    .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                    .size();
    return now;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QString listOf(const std::vector<double> &values)
{
    QStringList words;
    for (const double value : values)
        words << QString::number(value, 'f', 3);
    return words.join(QStringLiteral(", "));
}

int preview(const QString &title)
{
    Stage stage(title);
    Playback *playback = playbackOf(stage.window);
    auto *bar = stage.player->findChild<QSlider *>();
    SeekPreview *seekPreview = stage.player->seekPreview();
    if (!bar || !seekPreview)
        fail("no seek bar in the player");
    int swaps = 0;
    stage.surface->onFrameSwapped([&] { ++swaps; });
    QTimer::singleShot(180000, &stage.window, [] { fail("the preview took over 3 minutes"); });
    stage.window.onListDoubleClick(stage.index);
    QElapsedTimer waited;
    waited.start();
    while (!(stage.player->playback()->isMoving() && playback->duration() > 0 &&
             playback->position() > 0.5)) {
        if (waited.elapsed() > 20000)
            fail("the title did not play within 20 s");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    const double duration = playback->duration();
    const auto hoverAt = [&](double seconds) {
        const int x = QStyle::sliderPositionFromValue(
            bar->minimum(), bar->maximum(), static_cast<int>(seconds * 1000), bar->width());
        QMouseEvent move(QEvent::MouseMove, QPointF(x, bar->height() / 2.0),
                         bar->mapToGlobal(QPointF(x, bar->height() / 2.0)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &move);
    };
    // From the pointer coming to rest to its frame shown, in milliseconds.
    const auto latency = [&](double seconds) {
        QElapsedTimer clock;
        clock.start();
        hoverAt(seconds);
        while (seekPreview->shownFrame().isNull() ||
               static_cast<int>(seekPreview->shownTime()) != static_cast<int>(seconds)) {
            if (clock.elapsed() > 10000)
                fail("no preview frame within 10 s");
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        return clock.nsecsElapsed() / NsPerMs;
    };
    const double cold = latency(duration / 2);
    std::vector<double> warm, cached, seconds;
    for (int i = 1; i + 1 < static_cast<int>(duration) && warm.size() < 20; ++i)
        if (i != static_cast<int>(duration / 2))
            seconds.push_back(i + 0.5);
    for (const double at : seconds)
        warm.push_back(latency(at));
    for (const double at : seconds)
        cached.push_back(latency(at));

    // The film, still and hovered, over the same length of time.
    const auto measure = [&](bool hovering) {
        stage.player->playback()->seekTo(0.5);
        spin(500);
        const qint64 droppedBefore = playback->engine()->info().dropped;
        const int swapsBefore = swaps;
        const double cpuBefore = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; clock.elapsed() < 4000; ++i) {
            if (hovering)
                hoverAt(std::fmod(i * 0.37, duration));
            spin(16);
        }
        const double elapsed = clock.nsecsElapsed() / 1e9;
        return std::array<double, 3>{
            (swaps - swapsBefore) / elapsed,
            static_cast<double>(playback->engine()->info().dropped - droppedBefore),
            (cpuSeconds() - cpuBefore) / elapsed};
    };
    playback->engine()->setInfoWanted(true);
    const auto still = measure(false);
    const auto hovered = measure(true);
    spin(300);
    const qint64 alive = held().privateKiB;
    seekPreview->setIdleMs(1);
    spin(2500);
    if (seekPreview->hasEngine())
        fail("the preview's engine was not let go");
    const qint64 after = held().privateKiB;
    std::printf("{\"cold_ms\": %.3f, \"warm_ms\": [%s], \"cached_ms\": [%s], "
                "\"fps_still\": %.2f, \"fps_hover\": %.2f, \"dropped_still\": %.0f, "
                "\"dropped_hover\": %.0f, \"cpu_still\": %.3f, \"cpu_hover\": %.3f, "
                "\"private_alive_kib\": %lld, \"private_after_kib\": %lld}\n",
                cold, qPrintable(listOf(warm)), qPrintable(listOf(cached)), still[0], hovered[0],
                still[1], hovered[1], still[2], hovered[2], static_cast<long long>(alive),
                static_cast<long long>(after));
    return 0;
}

int soak()
{
    MainWindow window(Settings::load().catalogue);
    showAndWait(window);
    QEventLoop listed;
    QObject::connect(&window.catalogue(), &Catalogue::listingFinished, &listed, &QEventLoop::quit);
    window.onWindowCreated();
    listed.exec();
    waitForEngine(window);
    Playback *playback = playbackOf(window);
    playback->setPlayMode(Playback::PlayMode::Sequential);
    window.sequence()->setSecondMs(10);
    QListView *list = titleList(window);
    const int titles = list->model()->rowCount();
    if (titles == 0)
        fail("no titles listed");

    // Each title from its last second: the soak is about going from title to title.
    QObject::connect(playback, &Playback::durationChanged, playback, [playback](double seconds) {
        if (seconds > 1)
            playback->seekTo(seconds - 1);
    });
    int asked = 0, played = 0;
    QObject::connect(window.listPanel(), &ListPanel::titleActivated, &window, [&] { ++asked; });
    // What the process holds every 20 titles played.
    std::vector<std::pair<int, Held>> trace;
    QObject::connect(playback, &Playback::phaseChanged, playback, [&](Playback::Phase phase) {
        if (phase == Playback::Phase::Playing && ++played % 20 == 0)
            trace.emplace_back(played, held());
    });
    const auto untilResting = [&] {
        QElapsedTimer clock;
        clock.start();
        while (playback->phase() != Playback::Phase::Ended || window.sequence()->isCountingDown()) {
            if (clock.elapsed() > 60000)
                fail("the first title did not end within a minute");
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    };
    // At rest after a first title, played alone: what any title needs is made by then.
    playback->setPlayMode(Playback::PlayMode::StopAfter);
    window.onListDoubleClick(list->model()->index(0, 0));
    untilResting();
    spin(3000);
    const Held first = held();
    asked = played = 0;

    // Then every title, one after the other, and at rest again.
    playback->setPlayMode(Playback::PlayMode::Sequential);
    QTimer done;
    done.setInterval(3000);
    int askedBefore = -1;
    QObject::connect(&done, &QTimer::timeout, &window, [&] {
        const bool resting = playback->phase() == Playback::Phase::Ended ||
                             playback->phase() == Playback::Phase::Failed;
        if (asked == askedBefore && resting && !window.sequence()->isCountingDown())
            QCoreApplication::quit();
        askedBefore = asked;
    });
    QElapsedTimer clock;
    clock.start();
    done.start();
    QTimer::singleShot(1800000, &window, [] { fail("the soak took over 30 minutes"); });
    window.onListDoubleClick(list->model()->index(0, 0));
    QCoreApplication::exec();
    const Held last = held();
    QStringList traced;
    for (const auto &[titles, then] : trace)
        traced << QStringLiteral("[%1, %2, %3, %4]")
                      .arg(titles)
                      .arg(then.privateKiB)
                      .arg(then.threads)
                      .arg(then.files);
    std::printf("{\"titles\": %d, \"asked\": %d, \"played\": %d, \"wall_s\": %.1f, "
                "\"private_kib\": [%lld, %lld], \"threads\": [%lld, %lld], "
                "\"files\": [%lld, %lld], \"trace\": [%s]}\n",
                titles, asked, played, clock.elapsed() / 1000.0,
                static_cast<long long>(first.privateKiB), static_cast<long long>(last.privateKiB),
                static_cast<long long>(first.threads), static_cast<long long>(last.threads),
                static_cast<long long>(first.files), static_cast<long long>(last.files),
                qPrintable(traced.join(QStringLiteral(", "))));
    return 0;
}

int abr(const QString &choice, const QString &url, double seconds)
{
    VideoPlayer player;
    player.resize(960, 600);
    showAndWait(player);
    Playback *playback = player.playback();
    QualityController *quality = playback->quality();
    quality->choose(choice == QLatin1String("auto") ? 0 : choice.toInt());
    player.setUrl(url);
    QElapsedTimer clock;
    clock.start();
    QStringList samples;
    int stalls = 0;
    double stalled = 0, weighted = 0, played = 0;
    bool waiting = false;
    double last = 0;
    while (clock.elapsed() < seconds * 1000) {
        spin(500);
        const double now = clock.nsecsElapsed() / 1e9;
        const double step = now - last;
        last = now;
        const int index = quality->current();
        const auto rendition =
            index >= 0 ? quality->renditions().at(index) : QualityController::Rendition{};
        const bool waitsNow = playback->phase() == Playback::Phase::Buffering;
        if (waitsNow && !waiting)
            ++stalls;
        waiting = waitsNow;
        if (waitsNow)
            stalled += step;
        if (playback->phase() == Playback::Phase::Playing) {
            weighted += static_cast<double>(rendition.bitrate) * step;
            played += step;
        }
        samples << QStringLiteral("[%1,%2,%3,%4,%5]")
                       .arg(now, 0, 'f', 2)
                       .arg(rendition.size.height())
                       .arg(rendition.bitrate)
                       .arg(playback->engine()->cache().seconds, 0, 'f', 2)
                       .arg(waitsNow ? 1 : 0);
        if (playback->phase() == Playback::Phase::Ended ||
            playback->phase() == Playback::Phase::Failed)
            break;
    }
    std::printf("{\"stalls\":%d,\"stalled_s\":%.2f,\"mean_bps\":%.0f,\"switches\":%d,"
                "\"reached_s\":%.1f,\"failed\":%s,\"samples\":[%s]}\n",
                stalls, stalled, played > 0 ? weighted / played : 0.0, quality->switches(),
                playback->position(),
                playback->phase() == Playback::Phase::Failed ? "true" : "false",
                qPrintable(samples.join(QLatin1Char(','))));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    PlayerEngine::prepareProcess();
    QApplication::setApplicationName(QStringLiteral("Vormila"));
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("listing") && (args.size() == 3 || args.size() == 4))
        return listing(args[2].toLongLong(), args.value(3, QStringLiteral("600")).toInt());
    if (mode == QLatin1String("silent") && args.size() == 2)
        return silentHost();
    if (mode == QLatin1String("filter") && args.size() == 4)
        return filter(args[2].toLongLong(), args[3]);
    if (mode == QLatin1String("search") && args.size() >= 4)
        return search(args[2].toLongLong(), args.mid(3));
    if (mode == QLatin1String("play") && args.size() == 4)
        return play(args[2], args[3]);
    if (mode == QLatin1String("playcpu") && args.size() == 5)
        return playCpu(args[2], args[3].toDouble(), args[4].toDouble());
    if (mode == QLatin1String("preview") && args.size() == 3)
        return preview(args[2]);
    if (mode == QLatin1String("soak") && args.size() == 2)
        return soak();
    if (mode == QLatin1String("abr") && args.size() == 5)
        return abr(args[2], args[3], args[4].toDouble());
    std::fprintf(stderr, "usage: bench_vormila listing ROWS [LIMIT] | silent | filter ROWS WORD | "
                         "play TITLE COLOUR | "
                         "playcpu TITLE FROM TO | preview TITLE | soak | abr CHOICE URL SECONDS\n");
    return 2;
}
