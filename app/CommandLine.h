#pragma once

#include "Settings.h"

#include <QList>
#include <QStringList>
#include <optional>

// What the command line asks for. The options override the environment, which overrides
// the settings file. There is no password option: every user of the machine can read a
// command line (ps, /proc); the password comes from the file or the environment.
struct CommandLine
{
    enum class Action {
        Run,
        ShowHelp,    // `text` goes to standard output; exit status 0
        ShowVersion, // likewise
        Fail,        // `text` is one line for standard error; exit status 2
        Remember,    // `marks` and `playMode` go to the player's memory (remember())
    };

    // How far a title was watched, as --remember gives it.
    struct Mark
    {
        QString title;
        double position = 0; // seconds in; 0 when finished
        double length = 0;   // seconds; 0: not known
        bool finished = false;
    };

    Action action = Action::Run;
    QString text;
    bool newWindow = false;
    // Empty: the default file.
    QString configFile;
    std::optional<QString> host;
    std::optional<quint16> port;
    std::optional<QString> user;
    std::optional<QString> database;
    // For Remember: in the order given, the last the most recently played.
    QList<Mark> marks;
    std::optional<QString> playMode; // as the memory file names it

    // `arguments` as main() has them, the program first. Needs no application object,
    // so --help, --version and a bad option are answered without a display.
    static CommandLine parse(const QStringList &arguments);

    // The settings file (--config's or the default), then the environment, then the
    // options given here.
    Settings settings() const;

    // Adds the marks and the play mode to the player's memory, as the player itself
    // keeps them (PlayerMemory::defaultPath()), for its next start: a title's key
    // is made from its bytes in the catalogue's character set. Empty when written; else
    // one line saying why not.
    QString remember() const;
};
