#include "ScreenSaverInhibitor.h"

#include <windows.h>

// The execution state belongs to the thread that sets it: this object lives and is
// called on the window's thread alone, and puts the state back as it goes.
struct ScreenSaverInhibitor::Private
{
    bool held = false;
};

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    setInhibited(false);
}

void ScreenSaverInhibitor::setInhibited(bool inhibited)
{
    if (inhibited == d->held)
        return;
    // Display and system required, for as long as this thread says so (continuous);
    // continuous alone lets both go again.
    SetThreadExecutionState(inhibited ? ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED
                                      : ES_CONTINUOUS);
    d->held = inhibited;
}
