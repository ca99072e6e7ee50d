#include "MpvLibrary.h"

#include "EngineLibrary.h"

#include <QLibrary>

bool MpvLibrary::load(const QString &name, QString *error)
{
    QLibrary library;
    if (name.isEmpty())
        nameEngineLibrary(library);
    else
        library.setFileName(name);
    // Qt would unload it as the program exits, and with it the globals that still lead
    // to what the engine allocated (and the code of any thread still winding down).
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) {
        *error = library.errorString();
        return false;
    }
    // Resolved by name, each into the pointer of the same name and type.
#define VORMILA_MPV_RESOLVE(name)                                                                  \
    name = reinterpret_cast<decltype(name)>(library.resolve(#name));                               \
    if (!name) {                                                                                   \
        *error = library.errorString();                                                            \
        return false;                                                                              \
    }
    VORMILA_MPV_FUNCTIONS(VORMILA_MPV_RESOLVE)
#undef VORMILA_MPV_RESOLVE
    // The structures in the headers are those of one major version.
    if (mpv_client_api_version() >> 16 != MPV_CLIENT_API_VERSION >> 16) {
        *error = QStringLiteral("%1: client API %2, built for %3")
                     .arg(library.fileName())
                     .arg(mpv_client_api_version() >> 16)
                     .arg(MPV_CLIENT_API_VERSION >> 16);
        return false;
    }
    return true;
}
