/*
 * Renders an item's picture. Art icons are drawn here through the shared shape drawers, while
 * tiles and gumps go to their own painters.
 */
#include "tools/sample/ArtKit.h"
#include "tools/sample/PicturePainter.h"

QImage PaintArt(const TSampleItem& item) {
    QImage image(item.width, item.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(item.width / 2.0, item.height / 2.0);
    // Maps the 64-unit drawing box onto 94% of the shorter side, so a 44 by 44 image gets a scale
    // of about 0.65.
    const qreal scale = std::min(item.width, item.height) / 64.0 * 0.94;
    p.scale(scale, scale);
    TSampleRandom random(item.drawSeed);
    DrawItemShape(p, item.shape, Rgb(item.colour), random);
    return image;
}

QImage PaintPicture(const TSampleItem& item) {
    switch (item.kind) {
    case TGraphicKind::Tile:
        return PaintTile(item);
    case TGraphicKind::Gump:
        return PaintGump(item);
    case TGraphicKind::Art:
        break;
    }
    return PaintArt(item);
}
