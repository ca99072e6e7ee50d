#include "WriteFailure.h"

#include <QFileInfo>
#include <QStorageInfo>

QString whyNotWritten(const QString &folder, QFileDevice::FileError error, const QString &detail)
{
    QString existing = folder;
    while (!QFileInfo(existing).exists() && !QFileInfo(existing).isRoot())
        existing = QFileInfo(existing).absolutePath();
    const QStorageInfo storage(existing);
    if (storage.isValid() && storage.isReadOnly())
        return QStringLiteral("文件夹是只读的");
    if (error == QFileDevice::ResourceError ||
        (storage.isValid() && storage.bytesAvailable() < 64 * 1024))
        return QStringLiteral("磁盘已满");
    if (!QFileInfo(existing).isWritable())
        return QStringLiteral("没有写入权限");
    return detail;
}
