#pragma once

#include <QFileDevice>
#include <QString>

// Why a write into `folder` failed, in the status line's words: 文件夹是只读的, 磁盘已满,
// 没有写入权限, or else `detail`. It looks at the folder's file system: call it off the
// window's thread.
QString whyNotWritten(const QString &folder, QFileDevice::FileError error, const QString &detail);
