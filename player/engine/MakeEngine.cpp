#include "HeapTuning.h"
#include "MpvEngine.h"
#include "MpvPreview.h"

#include <clocale>

// The one place that names the engine the program plays with.

PlayerEngine *PlayerEngine::create(const EngineSettings &settings, QObject *parent)
{
    return new MpvEngine(settings, parent);
}

PreviewEngine *PlayerEngine::createPreview(const EngineSettings &settings, QObject *parent)
{
    return new MpvPreview(settings, parent);
}

bool PlayerEngine::waitForPreviews(int ms)
{
    return MpvPreview::waitForClosed(ms);
}

void PlayerEngine::prepareProcess()
{
    // mpv reads and writes numbers with the C library, and refuses to start under a
    // locale with a decimal comma (or a Chinese one). The locale is the whole process's,
    // and setting it is not safe while another thread may be reading it.
    std::setlocale(LC_NUMERIC, "C");
    // Before any thread of the engine's starts (HeapTuning.h says why).
    HeapTuning::limitArenas();
}
