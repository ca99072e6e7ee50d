#pragma once

#include <QString>

class QFileDevice;

// Whether a file is the user's alone, and what to do when it is not. A password in a
// file others can read is no secret.
namespace FilePrivacy {

// Whether users other than the owner may read the file at `path`. False for a file
// that is not there.
bool isReadableByOthers(const QString &path);

// Makes a file being written (a QSaveFile before its first byte) the user's alone.
bool makePrivate(QFileDevice &file);

// How the user makes the file theirs alone, for the status line (Chinese) and for the
// terminal (English).
QString advice(const QString &path);
QString terminalAdvice(const QString &path);

} // namespace FilePrivacy
