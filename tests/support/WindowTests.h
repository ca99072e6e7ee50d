#pragma once

// What the tests of the program's window share before their first test: the process
// made ready, the test server, a catalogue that plays a picture bigger than any video
// area.

#include "PlayerEngine.h"
#include "PlayerTesting.h"
#include "TestDatabase.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// What every test of the window does first: the process is made ready for the engine,
// the test server must be there, and what the windows remember goes to `state` (or to
// its folder `under`), never to the user's own state. Empty when all is ready; else
// why not.
[[nodiscard]] inline QString prepareWindowTests(const QTemporaryDir &state,
                                                const QString &under = {})
{
    PlayerEngine::prepareProcess();
    QString why;
    if (!TestDatabase::available(&why))
        return why;
    if (!state.isValid())
        return QStringLiteral("no temporary folder for what the windows remember");
    keepStateIn(QFile::encodeName(under.isEmpty() ? state.path() : state.filePath(under)));
    return {};
}

// Catalogue `name` of two titles: 千与千寻 Spirited Away, which plays red1080.mp4 made in
// `directory` (makeRedHdClip), and 星际穿越 Interstellar, whose address plays nothing.
inline bool createRedHdCatalogue(const QString &name, const QString &directory)
{
    return makeRedHdClip(directory) &&
           TestDatabase::createCatalogue(
               name, {{QStringLiteral("'千与千寻 Spirited Away'"),
                       QStringLiteral("'%1'").arg(
                           QDir(directory).filePath(QStringLiteral("red1080.mp4")))},
                      {QStringLiteral("'星际穿越 Interstellar'"), QStringLiteral("'u-2'")}});
}
