#pragma once

#include <QString>

// Where a later start of the program finds the one running, for this user alone: the
// local server's name (a socket in $XDG_RUNTIME_DIR on Linux, a named pipe with the
// user's name in it on Windows), and the lock file that makes "look, then listen" one
// step.
struct InstanceChannel
{
    QString serverName;
    QString lockFile;

    static InstanceChannel forApp(const QString &appId);
};
