/*
 * Caps glibc's arenas and, two seconds after the last file ended, trims the heap on a pool thread;
 * each further end restarts the wait.
 */
#include "HeapTuning.h"

#include <QThreadPool>
#include <malloc.h>

void HeapTuning::limitArenas()
{
    mallopt(M_ARENA_MAX, 2);
}

HeapTrimmer::HeapTrimmer(QObject *parent) : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(2000);
    connect(&m_quiet, &QTimer::timeout, this,
            [] { QThreadPool::globalInstance()->start([] { malloc_trim(0); }); });
}

void HeapTrimmer::fileEnded()
{
    m_quiet.start();
}
