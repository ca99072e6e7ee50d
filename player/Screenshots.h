#pragma once

#include "WriteFailure.h"

#include <QImage>
#include <QObject>
#include <QString>

// Screenshots: where they go, what they are called, and their writing, which happens
// off the window's thread (a PNG of a big frame takes a good part of a second to
// compress, and the disk may be slow or full).
class ScreenshotWriter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Vormila in the desktop's pictures folder: $XDG_PICTURES_DIR/Vormila on Linux
    // (~/Pictures/Vormila when nothing says otherwise).
    static QString folder();
    // The title and the time, as a file name any file system takes: characters that
    // some cannot hold become "_".
    static QString fileName(const QString &title, double seconds);

    // Writes `picture` into folder() (made if missing), under a name of its own; saved()
    // or failed() follows, on this object's thread.
    void save(const QImage &picture, const QString &title, double seconds);

Q_SIGNALS:
    void saved(const QString &path);
    // Why, for the status line.
    void failed(const WriteProblem &reason);
};
