#pragma once

#include <QString>

// Where the program keeps what is the user's, as the platform has it: the settings,
// what the player remembers, the screenshots, and the skin beside the program.
namespace Places {

// The settings file's folder: $XDG_CONFIG_HOME/vormila on Linux, %APPDATA%\vormila
// (the roaming profile) on Windows.
QString settingsFolder();
// The settings file as the help names it, in the platform's own words
// ($XDG_CONFIG_HOME/vormila/player.conf, %APPDATA%\vormila\player.conf).
QString settingsFileHint();

// What the player remembers from one start to the next: $XDG_STATE_HOME/vormila on
// Linux, %LOCALAPPDATA%\vormila (this machine's profile) on Windows.
QString stateFolder();

// The desktop's pictures folder.
QString picturesFolder();

// Whether an address names a file on this machine by its absolute path, in the
// platform's own form: "/..." on Linux; on Windows a drive letter, a colon and a slash
// or backslash (C:\films\a.mp4, D:/a.mp4). A UNC path (\\host\share\a.mp4)
// is not one: it reaches another machine, which Windows would hand the user's
// credentials as it connects.
bool isLocalFilePath(const QString &address);

// Makes `path`, and any folder missing above it, for the user alone. True when it is a
// folder now.
bool makePrivateFolder(const QString &path);

// The folder the skin file is written to and read from, given the program's own
// folder; empty when there is none, and the compiled-in skin applies with nothing
// written.
QString skinFolder(const QString &programFolder);

} // namespace Places
