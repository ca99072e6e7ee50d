#pragma once

#include "MpvLibrary.h"

#include <QByteArray>
#include <utility>
#include <vector>

struct EngineSettings;

// An engine's own options, set after the player's (EngineOptions.h), in order.
using MpvOptions = std::vector<std::pair<QByteArray, QByteArray>>;

// An engine started, or why it is not: the library it was made with, declared first so
// that it outlives the handle.
struct MpvStart
{
    std::unique_ptr<MpvLibrary> library;
    MpvHandle engine; // null: it did not start
    QString error;
};

// The one way the player starts libmpv, for the engine that plays and the one that
// makes previews alike: loads the library settings.library names, creates an engine,
// gives it the player's options, then `own`, and initializes it. Blocks for as long as
// the dynamic loader takes (a fraction of a second): call it on a thread of its own.
MpvStart startMpv(const EngineSettings &settings, const MpvOptions &own);
