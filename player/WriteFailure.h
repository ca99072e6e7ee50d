#pragma once

#include <QFileDevice>
#include <QString>

// Why a write failed, as a value: the status line words it.
struct WriteProblem
{
    enum class Cause {
        None,               // written
        ReadOnlyFolder,     // the folder's file system is mounted read-only
        DiskFull,           // no room left on it
        NoPermission,       // the folder may not be written by this user
        CannotCreateFolder, // the folder is not there and cannot be made
        WriteFailed,        // something else, that the writer did not say
        Other,              // something else, in the system's words (`detail`)
    };
    Cause cause = Cause::None;
    QString detail = {};

    bool isNone() const { return cause == Cause::None; }
    bool operator==(const WriteProblem &) const = default;
};

// Why a write into `folder` failed: a read-only folder, a full disk, no permission, or
// else `otherwise`. It looks at the folder's file system: call it off the window's thread.
WriteProblem whyNotWritten(const QString &folder, QFileDevice::FileError error,
                           const WriteProblem &otherwise);
