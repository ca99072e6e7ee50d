#pragma once

class QLibrary;

// Names the playback engine's library, libmpv, for `library` to load: libmpv.so.2 from
// the system's library path on Linux; on Windows libmpv-2.dll, the one beside the
// program first.
void nameEngineLibrary(QLibrary &library);
