#pragma once

// The program's types that the tests' data tables hold, declared to Qt's meta-type
// system here, once.

#include "CatalogueView.h"
#include "Settings.h"

#include <QMetaType>

Q_DECLARE_METATYPE(CatalogueError)
Q_DECLARE_METATYPE(Charset)
