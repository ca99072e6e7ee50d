#include "HeapTuning.h"

// Windows' heap gives freed memory back by itself: there is nothing to tune or trim.

void HeapTuning::limitArenas() {}

HeapTrimmer::HeapTrimmer(QObject *parent) : QObject(parent) {}

void HeapTrimmer::fileEnded() {}
