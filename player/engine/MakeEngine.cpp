#include "MpvEngine.h"
#include "MpvPreview.h"

#include <clocale>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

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
#if defined(__GLIBC__)
    // Each file the engine opens starts threads of its own, and the C library gives
    // new threads heaps of their own, up to eight per core, where what is freed mostly
    // stays the process's: playing title after title, the memory at rest grew by some
    // 45 MiB over 200 titles and kept growing. Two heaps level it off after the first
    // titles, for no cost the benchmarks can see (bench/RESULTS.md).
    mallopt(M_ARENA_MAX, 2);
#endif
}
