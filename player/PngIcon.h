#pragma once

#include <QIcon>
#include <QStringList>

// An icon from PNG pictures of one image in several sizes, e.g. the program's own
// icons rendered at build time into its resources. The files are read as PNG, as
// their names say: QIcon::addFile would first ask each of Qt's image format plugins
// whether it reads them better, which loads every plugin and the libraries behind
// it (some 5 ms, before the window's first frame).
QIcon pngIcon(const QStringList &files);
