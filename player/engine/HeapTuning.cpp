/*
 * Caps glibc's malloc arenas and hands freed heap memory back to the system after files end.
 */
#include "HeapTuning.h"

#include <QThreadPool>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void HeapTuning::limitArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
#endif
}

HeapTrimmer::HeapTrimmer(QObject *parent) : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(2000);
    connect(&m_quiet, &QTimer::timeout, this, [] {
#if defined(__GLIBC__)
        QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
    });
}

void HeapTrimmer::fileEnded()
{
    // Restarts a wait already running, so files ending within 2 s of each other share one trim.
    m_quiet.start();
}
