#pragma once
// Draws the picture of one sample item at its size, on a transparent background.
//
// Art: the item as an icon, centred. Tile: a 44x44 isometric ground diamond, or a 44x88 wall
// piece standing on one. Gump: a 2D panel of the game's interface: a paperdoll figure wearing a
// worn item, an open book or parchment for reading matter, a framed panel showing anything else.
#include "tools/sample/SampleItem.h"

#include <QImage>

QImage PaintPicture(const TSampleItem& item);
QImage PaintArt(const TSampleItem& item);
QImage PaintTile(const TSampleItem& item);
QImage PaintGump(const TSampleItem& item);
