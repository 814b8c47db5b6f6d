#pragma once
// The catalogue's window font: a plain sans face at 11 pixels, the size the windows' fixed layout
// is drawn for (the original Tahoma 8 on a 96-dpi screen).
#include <QFont>

QFont CatalogueFont();
