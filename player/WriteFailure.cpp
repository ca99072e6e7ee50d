#include "WriteFailure.h"

#include <QFileInfo>
#include <QStorageInfo>

WriteProblem whyNotWritten(const QString &folder, QFileDevice::FileError error,
                           const WriteProblem &otherwise)
{
    using C = WriteProblem::Cause;
    QString existing = folder;
    while (!QFileInfo(existing).exists() && !QFileInfo(existing).isRoot())
        existing = QFileInfo(existing).absolutePath();
    const QStorageInfo storage(existing);
    if (storage.isValid() && storage.isReadOnly())
        return {C::ReadOnlyFolder};
    if (error == QFileDevice::ResourceError ||
        (storage.isValid() && storage.bytesAvailable() < 64 * 1024))
        return {C::DiskFull};
    if (!QFileInfo(existing).isWritable())
        return {C::NoPermission};
    return otherwise;
}
