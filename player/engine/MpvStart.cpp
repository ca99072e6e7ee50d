/*
 * Starts libmpv in stages, any of which can end the start early: the result then has a null
 * engine. The handle joins the result only once initialization has succeeded.
 */
#include "MpvStart.h"

#include "EngineOptions.h"
#include "Settings.h"

#include <clocale>

MpvStart startMpv(const EngineSettings &settings, const MpvOptions &own)
{
    MpvStart start;
    start.library = std::make_unique<MpvLibrary>();
    MpvLibrary &mpv = *start.library;
    if (!mpv.load(settings.library, &start.error))
        return start;
    // Declared after `start`, so a failed initialization destroys the handle while the library is
    // still held. The deleter's pointer stays good when the result moves, as the library is on the
    // heap.
    MpvHandle engine(mpv.mpv_create(), MpvDestroy{&mpv});
    if (!engine) {
        start.error = QStringLiteral("mpv_create() failed (LC_NUMERIC is %1, not C)")
                          .arg(QString::fromLocal8Bit(std::setlocale(LC_NUMERIC, nullptr)));
        return start;
    }
    setEngineOptions(settings.networkTimeout, [&mpv, &engine](const char *name, const char *value) {
        mpv.mpv_set_option_string(engine.get(), name, value);
    });
    for (const auto &[name, value] : own)
        mpv.mpv_set_option_string(engine.get(), name.constData(), value.constData());
    if (const int status = mpv.mpv_initialize(engine.get()); status < 0) {
        start.error = QString::fromUtf8(mpv.mpv_error_string(status));
        return start;
    }
    start.engine = std::move(engine);
    return start;
}
