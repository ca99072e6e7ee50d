#include "EngineLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <string>
#include <windows.h>

namespace {

// The program's own folder, from the loader: there may be no application object yet.
QString programFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return QFileInfo(QString::fromStdWString(path)).absolutePath();
}

} // namespace

void nameEngineLibrary(QLibrary &library)
{
    // The one installed with the program, named by its full path: the loader's own search
    // looks in the current folder and along PATH too, where another program's may be.
    const QString beside = QDir(programFolder()).filePath(QStringLiteral("libmpv-2.dll"));
    library.setFileName(QFileInfo::exists(beside) ? beside : QStringLiteral("libmpv-2.dll"));
}
