#pragma once

#include <QIcon>
#include <QStringList>

// An icon of the program's own, from the PNGs rendered for it at build time, one file for
// each size it is drawn in. Each file is read as PNG by name: one whose format is left
// for Qt to find is first offered to every image-format plugin, which loads them all
// (GIF, ICO, JPEG with libjpeg) while the window is being made.
QIcon pngIcon(const QStringList &files);
