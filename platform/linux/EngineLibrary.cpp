/*
 * Gives QLibrary the bare name and major version, from which it builds libmpv.so.2.
 */
#include "EngineLibrary.h"

#include <QLibrary>

void nameEngineLibrary(QLibrary &library)
{
    library.setFileNameAndVersion(QStringLiteral("mpv"), 2);
}
