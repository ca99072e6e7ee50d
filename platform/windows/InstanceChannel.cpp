#include "InstanceChannel.h"

#include "CurrentUser.h"

#include <QDir>
#include <sddl.h>

namespace {

// The user's security id as text (S-1-5-21-...): unique to the user, and made of
// characters a pipe's name takes. Empty when it cannot be read.
QString userSid()
{
    const std::unique_ptr<char[]> user = currentTokenUser();
    LPWSTR sid = nullptr;
    if (!user || !ConvertSidToStringSidW(sidOf(user), &sid))
        return {};
    const QString text = QString::fromWCharArray(sid);
    LocalFree(sid);
    return text;
}

} // namespace

InstanceChannel InstanceChannel::forApp(const QString &appId)
{
    // Pipes' names are one namespace for the whole machine, whoever is logged in: the
    // user's id in the name keeps each user's player apart (and the server's access list,
    // QLocalServer::UserAccessOption, keeps others out).
    QString user = userSid();
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    const QString name = appId + QLatin1Char('-') + user;
    // The temporary folder is the user's own.
    return {name, QDir::temp().filePath(name + QStringLiteral(".lock"))};
}
