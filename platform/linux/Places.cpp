#include "Places.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString Places::settingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vormila");
}

QString Places::settingsFileHint()
{
    return QStringLiteral("$XDG_CONFIG_HOME/vormila/player.conf");
}

QString Places::stateFolder()
{
    // The base directory rules say a relative XDG_STATE_HOME is to be ignored.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/vormila");
}

QString Places::picturesFolder()
{
    QString pictures = qEnvironmentVariable("XDG_PICTURES_DIR");
    if (pictures.isEmpty() || QDir::isRelativePath(pictures))
        pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath() + QStringLiteral("/Pictures");
    return pictures;
}

// Each folder made is the user's alone (0700), as the XDG base directory rules ask of
// directories a program has to make.
bool Places::makePrivateFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists() || info.isRoot() || !makePrivateFolder(info.absolutePath()))
        return false;
    return QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString Places::skinFolder(const QString &programFolder)
{
    // Written there when it can be; an older file there applies when it cannot.
    return programFolder;
}

bool Places::isLocalFilePath(const QString &address)
{
    return address.startsWith(QLatin1Char('/'));
}
