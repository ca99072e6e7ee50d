#include "InstanceChannel.h"

#include <QStandardPaths>

InstanceChannel InstanceChannel::forApp(const QString &appId)
{
    // The runtime directory is the user's alone (0700), and the socket in it with it.
    const QString socket = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
                           QLatin1Char('/') + appId;
    return {socket, socket + QStringLiteral(".lock")};
}
