#pragma once

#include <QString>

// The program's names, each written here once. The desktop's own id for it (its desktop
// file, icon and socket) is VORMILA_APP_ID, set in the build.
namespace Product {

inline const QString Name = QStringLiteral("Vormila");
// The player, for people: the desktop's media controls, and the caption once a title plays.
inline const QString PlayerName = Name + QStringLiteral("视频播放器");
// The window's caption until a title plays.
inline const QString WindowTitle = Name + QStringLiteral("在线视频");
// The program's file, as the command line names it.
inline const QString ProgramName = QStringLiteral("vormila-player");

} // namespace Product
