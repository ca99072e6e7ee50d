// The engine's floor under the play latency: libmpv alone, with the player's own
// options, from loadfile to its first frame. Prints one JSON line.
//
//   bench_mpv render URL COLOUR WxH   vo=libmpv: the render API draws into an
//                                     offscreen WxH framebuffer; the first frame is
//                                     the first one whose centre is COLOUR
//   bench_mpv null URL                vo=null, a lower bound: up to mpv's
//                                     playback-restart event (first frame decoded
//                                     and timed, nothing drawn)
//   bench_mpv playcpu URL WxH FROM TO vo=libmpv into the offscreen framebuffer, every
//                                     frame drawn; prints "mark1" when the clip reaches
//                                     FROM seconds and "mark2" at TO, then waits for a
//                                     line on stdin (bench/run.py reads the CPU time)
//   bench_mpv cold URL COLOUR WxH     as render, from nothing: the start-up (loading
//                                     libmpv, the engine, an OpenGL context, the render
//                                     context, one frame drawn) is timed too, and the
//                                     clip is loaded straight after it
//
// libmpv is loaded at run time, as the player loads it (and through the same table of
// functions); outside the cold mode that happens first, before anything is timed.

#include "EngineOptions.h"
#include "MpvLibrary.h"
#include "Settings.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mpv/client.h>
#include <mpv/render_gl.h>

namespace {

constexpr double NsPerMs = 1e6;

MpvLibrary engine;

[[noreturn]] void fail(const char *why)
{
    std::fprintf(stderr, "bench_mpv: %s\n", why);
    std::fflush(stderr);
    std::_Exit(1);
}

// The player's own engine options, with the video output given.
mpv_handle *createEngine(const char *videoOutput)
{
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *mpv = engine.mpv_create();
    if (!mpv)
        fail("mpv_create failed");
    setEngineOptions(EngineSettings().networkTimeout, [mpv](const char *name, const char *value) {
        engine.mpv_set_option_string(mpv, name, value);
    });
    engine.mpv_set_option_string(mpv, "vo", videoOutput);
    engine.mpv_set_option_string(mpv, "ao", "null");
    if (engine.mpv_initialize(mpv) < 0)
        fail("mpv_initialize failed");
    return mpv;
}

void load(mpv_handle *mpv, const char *url)
{
    const char *args[] = {"loadfile", url, "replace", nullptr};
    engine.mpv_command_async(mpv, 0, args);
    int play = 0;
    engine.mpv_set_property_async(mpv, 0, "pause", MPV_FORMAT_FLAG, &play);
}

// Drains the engine's events; true once playback has (re)started. The clip's
// position, when it is observed, goes to `position`.
bool drain(mpv_handle *mpv, double timeout, double *position = nullptr)
{
    bool restarted = false;
    for (;;) {
        mpv_event *event = engine.mpv_wait_event(mpv, timeout);
        timeout = 0;
        if (event->event_id == MPV_EVENT_NONE)
            return restarted;
        if (event->event_id == MPV_EVENT_PLAYBACK_RESTART)
            restarted = true;
        if (event->event_id == MPV_EVENT_PROPERTY_CHANGE && position) {
            const auto *property = static_cast<mpv_event_property *>(event->data);
            if (property->format == MPV_FORMAT_DOUBLE)
                *position = *static_cast<double *>(property->data);
        }
        if (event->event_id == MPV_EVENT_END_FILE) {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            if (end->reason == MPV_END_FILE_REASON_ERROR)
                fail(engine.mpv_error_string(end->error));
        }
    }
}

int nullOutput(const char *url)
{
    mpv_handle *mpv = createEngine("null");
    QElapsedTimer clock;
    clock.start();
    load(mpv, url);
    while (!drain(mpv, 0.05)) {
        if (clock.elapsed() > 20000)
            fail("no playback within 20 s");
    }
    std::printf("{\"latency_ms\": %.3f}\n", clock.nsecsElapsed() / NsPerMs);
    engine.mpv_terminate_destroy(mpv);
    return 0;
}

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(QByteArray(name))) : nullptr;
}

// With a colour, stops at the first frame of that colour and prints the latency;
// without one, plays and prints the two marks at `from` and `to` seconds.
int renderOutput(const char *url, const QString &colour, const QString &size, double from = 0,
                 double to = 0, bool cold = false)
{
    QElapsedTimer startup;
    startup.start();
    QString why;
    if (cold && !engine.load(EngineSettings::fromEnvironment().library, &why))
        fail(qPrintable(why));
    int want[3] = {0, 0, 0};
    if (colour == QLatin1String("red"))
        want[0] = 255;
    else if (colour == QLatin1String("green"))
        want[1] = 255;
    else if (colour == QLatin1String("blue"))
        want[2] = 255;
    else if (!colour.isEmpty())
        fail("colour must be red, green or blue");
    const bool playing = colour.isEmpty();
    const int width = size.section(QLatin1Char('x'), 0, 0).toInt();
    const int height = size.section(QLatin1Char('x'), 1, 1).toInt();
    if (width <= 0 || height <= 0)
        fail("size must be WxH");

    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        fail("no OpenGL context");
    QOpenGLFramebufferObject fbo(width, height);
    QOpenGLFunctions *gl = context.functions();

    mpv_handle *mpv = createEngine("libmpv");
    mpv_opengl_init_params glInit{procAddress, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context *render = nullptr;
    if (engine.mpv_render_context_create(&render, mpv, params) < 0)
        fail("mpv_render_context_create failed");

    QElapsedTimer clock;
    qint64 firstFrame = -1, restarted = -1;
    int frames = 0;
    const auto draw = [&] {
        context.makeCurrent(&surface);
        mpv_opengl_fbo target{static_cast<int>(fbo.handle()), width, height, 0};
        int flipY = 1;
        mpv_render_param renderParams[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &target},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        engine.mpv_render_context_render(render, renderParams);
    };
    const auto onUpdate = [&] {
        if (!(engine.mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME))
            return;
        draw();
        ++frames;
        if (playing || firstFrame >= 0 || !clock.isValid())
            return;
        gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo.handle());
        uchar px[4] = {};
        gl->glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        if (std::abs(px[0] - want[0]) < 60 && std::abs(px[1] - want[1]) < 60 &&
            std::abs(px[2] - want[2]) < 60) {
            firstFrame = clock.nsecsElapsed();
            QCoreApplication::quit();
        }
    };
    // Both callbacks run on mpv's threads: post to ours, as the player does.
    struct Dispatch
    {
        QObject receiver;
        std::function<void()> update, events;
    } dispatch;
    dispatch.update = onUpdate;
    double position = -1;
    int mark = 0;
    dispatch.events = [&] {
        if (drain(mpv, 0, &position) && restarted < 0 && clock.isValid())
            restarted = clock.nsecsElapsed();
        if (playing && mark == 0 && position >= from) {
            mark = 1;
            frames = 0;
            std::printf("mark1 %.3f\n", position);
            std::fflush(stdout);
        } else if (playing && mark == 1 && position >= to) {
            mark = 2;
            std::printf("mark2 %.3f %d\n", position, frames);
            std::fflush(stdout);
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                line[0] = 0;
            QCoreApplication::quit();
        }
    };
    if (playing)
        engine.mpv_observe_property(mpv, 1, "time-pos", MPV_FORMAT_DOUBLE);
    engine.mpv_render_context_set_update_callback(
        render,
        [](void *target) {
            auto *d = static_cast<Dispatch *>(target);
            QMetaObject::invokeMethod(
                &d->receiver, [d] { d->update(); }, Qt::QueuedConnection);
        },
        &dispatch);
    engine.mpv_set_wakeup_callback(
        mpv,
        [](void *target) {
            auto *d = static_cast<Dispatch *>(target);
            QMetaObject::invokeMethod(
                &d->receiver, [d] { d->events(); }, Qt::QueuedConnection);
        },
        &dispatch);

    // Like the player's surface, it is drawn once (black) before anything loads.
    draw();
    const qint64 started = startup.nsecsElapsed();
    if (!cold) {
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
    }

    if (playing)
        QTimer::singleShot(120000, [] { fail("playback took over 2 minutes"); });
    else
        QTimer::singleShot(20000, [] { fail("no frame of the clip's colour within 20 s"); });
    clock.start();
    load(mpv, url);
    QCoreApplication::exec();
    if (!playing)
        std::printf("{\"latency_ms\": %.3f, \"restart_ms\": %.3f, \"frames\": %d, "
                    "\"startup_ms\": %.3f}\n",
                    firstFrame / NsPerMs, restarted < 0 ? -1.0 : restarted / NsPerMs, frames,
                    started / NsPerMs);

    context.makeCurrent(&surface);
    engine.mpv_render_context_set_update_callback(render, nullptr, nullptr);
    engine.mpv_set_wakeup_callback(mpv, nullptr, nullptr);
    engine.mpv_render_context_free(render);
    engine.mpv_terminate_destroy(mpv);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "cold" && argc == 5) {
        QGuiApplication app(argc, argv);
        return renderOutput(argv[2], QString::fromLocal8Bit(argv[3]),
                            QString::fromLocal8Bit(argv[4]), 0, 0, true);
    }
    QString why;
    if (!engine.load(EngineSettings::fromEnvironment().library, &why))
        fail(qPrintable(why));
    if (mode == "null" && argc == 3)
        return nullOutput(argv[2]);
    if (mode == "render" && argc == 5) {
        QGuiApplication app(argc, argv);
        return renderOutput(argv[2], QString::fromLocal8Bit(argv[3]),
                            QString::fromLocal8Bit(argv[4]));
    }
    if (mode == "playcpu" && argc == 6) {
        QGuiApplication app(argc, argv);
        return renderOutput(argv[2], QString(), QString::fromLocal8Bit(argv[3]), std::atof(argv[4]),
                            std::atof(argv[5]));
    }
    std::fprintf(stderr,
                 "usage: bench_mpv render URL COLOUR WxH | null URL | playcpu URL WxH FROM TO | "
                 "cold URL COLOUR WxH\n");
    return 2;
}
