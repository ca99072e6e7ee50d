#pragma once

#include "CatalogueSettings.h"
#include "CatalogueView.h"

#include <QString>

// The text of an error box.
QString errorMessage(CatalogueError error);

// Fills the view's list with every title, in the server's row order, letting window
// events run while it does, then opens the publisher's page. Reports failures
// through the view. The settings are taken by value: the routine lets events run,
// and must not depend on anything the window owns.
void LoadCatalogue(CatalogueSettings settings, CatalogueView &view);

// Looks up the view's selected title and plays the address stored for it.
void PlaySelectedMovie(CatalogueSettings settings, CatalogueView &view);
