#pragma once

#include "Catalogue.h"

#include <QGuiApplication>
#include <QOpenGLWindow>
#include <QSignalSpy>
#include <QTest>

// The surface the engine draws video on (the last one made: one player at a time in
// these tests), or null when there is none yet.
inline QOpenGLWindow *videoSurface()
{
    QOpenGLWindow *found = nullptr;
    for (QWindow *w : QGuiApplication::allWindows())
        if (auto *gl = qobject_cast<QOpenGLWindow *>(w))
            found = gl;
    return found;
}

// Shows the program's window and lets it list its catalogue: false if either does
// not happen in time. (A template, so that tests without the window need not link it.)
template <typename Window> bool showListed(Window &window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    QSignalSpy listed(&window.catalogue(), &Catalogue::listingFinished);
    window.onWindowCreated();
    return listed.wait(60000);
}
