#pragma once

#include "Catalogue.h"
#include "VideoPlayer.h"

#include <QListView>
#include <QSignalSpy>
#include <QTest>

// The program's window's list and player, as scripts and tests find them: by their
// object names.
inline QListView *listOf(const QWidget *window)
{
    return window->findChild<QListView *>(QStringLiteral("列表框1"));
}

inline VideoPlayer *playerOf(const QWidget *window)
{
    return window->findChild<VideoPlayer *>(QStringLiteral("播放器1"));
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
