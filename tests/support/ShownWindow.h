#pragma once

#include "Catalogue.h"
#include "VideoPlayer.h"

#include <QAbstractItemModel>
#include <QCursor>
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

// The window's state as the program sees it, without the flag for the focus.
inline Qt::WindowStates stateOf(const QWidget &window)
{
    return window.windowState() & ~Qt::WindowActive;
}

// The titles a list's model shows, top to bottom.
inline QStringList shownTitles(const QAbstractItemModel *model)
{
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row)
        shown.append(model->index(row, 0).data().toString());
    return shown;
}

// Moves the pointer to `at` (global coordinates): false if the platform does not have
// it there in time.
inline bool movePointer(QPoint at)
{
    QCursor::setPos(at);
    return QTest::qWaitFor([at] { return QCursor::pos() == at; });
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
