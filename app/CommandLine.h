#pragma once

#include "Settings.h"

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

    // `arguments` as main() has them, the program first. Needs no application object,
    // so --help, --version and a bad option are answered without a display.
    static CommandLine parse(const QStringList &arguments);

    // The settings file (--config's or the default), then the environment, then the
    // options given here.
    Settings settings() const;
};
