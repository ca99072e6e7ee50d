#include "Places.h"

#include <QDir>
#include <QStandardPaths>
#include <shlobj.h>
#include <string>
#include <windows.h>

namespace {

// One of the user's folders: the variable Windows sets for it, else the shell's own
// answer.
QString knownFolder(const char *variable, REFKNOWNFOLDERID id)
{
    const QString set = qEnvironmentVariable(variable);
    if (!set.isEmpty() && QDir::isAbsolutePath(set))
        return QDir::fromNativeSeparators(set);
    PWSTR path = nullptr;
    QString folder;
    if (SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path) == S_OK)
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    CoTaskMemFree(path);
    return folder;
}

// Program Files refuses the user's writes by its access list, which QFileInfo does not
// read: only a write says. The probe goes as its handle closes.
bool isWritableFolder(const QString &folder)
{
    const QString probe =
        QDir(folder).filePath(QStringLiteral(".write-probe-%1").arg(GetCurrentProcessId()));
    const std::wstring native = QDir::toNativeSeparators(probe).toStdWString();
    const HANDLE file = CreateFileW(
        native.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

} // namespace

QString Places::settingsFolder()
{
    // The roaming profile: the settings follow the user from machine to machine.
    return knownFolder("APPDATA", FOLDERID_RoamingAppData) + QStringLiteral("/vormila");
}

QString Places::settingsFileHint()
{
    return QStringLiteral("%APPDATA%\\vormila\\player.conf");
}

QString Places::stateFolder()
{
    // This machine's profile: where a film was left is of this machine's screen.
    return knownFolder("LOCALAPPDATA", FOLDERID_LocalAppData) + QStringLiteral("/vormila");
}

QString Places::picturesFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? QDir::homePath() + QStringLiteral("/Pictures") : pictures;
}

bool Places::makePrivateFolder(const QString &path)
{
    // A folder made in the user's profile takes the profile's access list, which is the
    // user's alone (with the system's and the administrators').
    return QDir().mkpath(path);
}

QString Places::skinFolder(const QString &programFolder)
{
    // Installed for every user, the program's folder is not the user's to write: the
    // compiled-in skin applies, and no older file there stands in for it.
    return isWritableFolder(programFolder) ? programFolder : QString();
}

bool Places::isLocalFilePath(const QString &address)
{
    if (address.size() < 3)
        return false;
    const char16_t drive = address.at(0).toUpper().unicode();
    const QChar separator = address.at(2);
    return drive >= u'A' && drive <= u'Z' && address.at(1) == QLatin1Char(':') &&
           (separator == QLatin1Char('\\') || separator == QLatin1Char('/'));
}
