/*
 * Judges and sets privacy by the Unix permission bits: a file of mode 0640 counts as readable by
 * others through its group bit, one of 0600 does not.
 */
#include "FilePrivacy.h"

#include <QFileDevice>
#include <QFileInfo>

bool FilePrivacy::isReadableByOthers(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && (info.permissions() & (QFile::ReadGroup | QFile::ReadOther));
}

bool FilePrivacy::makePrivate(QFileDevice &file)
{
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

QString FilePrivacy::advice(const QString &)
{
    return QStringLiteral("请 chmod 600");
}

QString FilePrivacy::terminalAdvice(const QString &)
{
    return QStringLiteral("chmod 600 it");
}
