// Gumps: the game's 2D interface pictures. Each sits in a carved frame; inside, a paperdoll
// figure for worn things, a page of parchment for reading matter, otherwise the item itself
// shown large.
#include "tools/sample/ArtKit.h"
#include "tools/sample/PicturePainter.h"

#include <QPen>

namespace {

const QColor FrameStone(0x4a, 0x40, 0x34);
const QColor FrameGold(0xc8, 0xa0, 0x40);
const QColor Skin(0xd8, 0xb0, 0x8c);

// The carved frame; returns the area inside it.
QRectF Frame(QPainter& p, const QRectF& outer) {
    // The stone slab is a rounded rectangle inset half a unit on each side, so when outer is the
    // whole image its outline stays inside the picture.
    Fill(
        p,
        [&] {
            QPainterPath path;
            path.addRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            return path;
        }(),
        Sheen(outer.topLeft(), outer.bottomRight(), FrameStone), FrameStone);
    const QRectF inner = outer.adjusted(12, 12, -12, -12);
    p.setPen(QPen(FrameGold, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(outer.adjusted(6, 6, -6, -6));
    for (const QPointF& corner :
         {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()}) {
        // Each gold diamond sits on a corner of the gold line: the inner corner, 12 in from the
        // edge, is pushed 6 further out, so (12, 12) becomes (6, 6), the line's own top-left
        // corner.
        const QPointF c = corner + QPointF(corner.x() < outer.center().x() ? -6 : 6,
                                           corner.y() < outer.center().y() ? -6 : 6);
        Fill(
            p,
            Polygon({c + QPointF(0, -6), c + QPointF(6, 0), c + QPointF(0, 6), c + QPointF(-6, 0)}),
            Dome({c.x() - 6, c.y() - 6, 12, 12}, FrameGold), FrameGold);
    }
    return inner;
}

void Backdrop(QPainter& p, const QRectF& area, const QColor& colour) {
    // The glow's radius is 0.7 of the longer side, about the centre-to-corner distance of a
    // square: for a 100 by 100 area, 70 against 70.7, so the corners just reach the outer tone.
    QRadialGradient glow(area.center(), std::max(area.width(), area.height()) * 0.7);
    glow.setColorAt(0, Tone(colour, 115));
    glow.setColorAt(1, Tone(colour, 45));
    p.fillRect(area, glow);
    p.setPen(QPen(Tone(colour, 35), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(area);
}

// The item drawn in its 64-unit box scaled to fill `area` (by its shorter side).
void ItemIn(QPainter& p, const QRectF& area, TArtShape shape, const QColor& colour, qreal fill,
            TSampleRandom& random) {
    p.save();
    p.translate(area.center());
    // Maps the item's 64 units onto the shorter side times `fill`: an area 128 by 96 with fill 1.0
    // gives a scale of 1.5. A fill above 1 lets the item spill past the area.
    const qreal scale = std::min(area.width(), area.height()) / 64.0 * fill;
    p.scale(scale, scale);
    DrawItemShape(p, shape, colour, random);
    p.restore();
}

// A figure standing in `area`, its head, torso, legs, hands and feet mapped for the paperdoll.
struct TFigure {
    QRectF head, torso, legs, waist;
    QPointF hands[2], feet[2];
};

TFigure Figure(QPainter& p, const QRectF& area) {
    // The figure takes 86% of the area's height, starting 10% down: for a height of 200, h = 172,
    // u = 1.72, and the head's top sits 20 below the area's top.
    const qreal h = area.height() * 0.86, top = area.top() + area.height() * 0.1;
    const qreal cx = area.center().x(), u = h / 100; // the figure is 100 units tall
    // Maps figure units to pixels, x measured from the area's centre and y from the figure's top.
    auto at = [&](qreal x, qreal y) { return QPointF(cx + x * u, top + y * u); };
    QPainterPath body;
    body.addEllipse(QRectF(at(-6, 0), at(6, 14)));
    body.addRect(QRectF(at(-2.5, 13), at(2.5, 17)));
    body.addPolygon(QPolygonF({at(-14, 17), at(14, 17), at(11, 50), at(-11, 50)}));
    body.addPolygon(QPolygonF({at(-11, 50), at(-1, 50), at(-3, 95), at(-10, 95)}));
    body.addPolygon(QPolygonF({at(1, 50), at(11, 50), at(10, 95), at(3, 95)}));
    body.addPolygon(QPolygonF({at(-14, 17), at(-19, 20), at(-23, 52), at(-18, 53), at(-13, 26)}));
    body.addPolygon(QPolygonF({at(14, 17), at(19, 20), at(23, 52), at(18, 53), at(13, 26)}));
    // Head, neck, torso, legs and arms overlap; winding fill counts every overlap as inside, and
    // simplified merges them into one outline for the single Fill.
    body.setFillRule(Qt::WindingFill);
    Fill(p, body.simplified(), Sheen(at(-20, 0), at(20, 100), Skin), Skin);
    // The returned boxes are larger than the drawn parts, the torso box 52 units wide against a
    // torso at most 28, so the worn item covers the body beneath it.
    return {QRectF(at(-12, -6), at(12, 18)),  QRectF(at(-26, 8), at(26, 60)),
            QRectF(at(-22, 38), at(22, 100)), QRectF(at(-20, 40), at(20, 56)),
            {at(-21, 55), at(21, 55)},        {at(-8, 95), at(8, 95)}};
}

void Paperdoll(QPainter& p, const QRectF& area, const TSampleItem& item, TSampleRandom& random) {
    Backdrop(p, area, QColor(0x3a, 0x34, 0x2c));
    const QColor colour = Rgb(item.colour);
    const TFigure figure = Figure(p, area);
    switch (item.shape) {
    case TArtShape::Helmet:
    case TArtShape::Hat:
        return ItemIn(p, figure.head, item.shape, colour, 1.3, random);
    case TArtShape::Trousers:
        return ItemIn(p, figure.legs, item.shape, colour, 1.25, random);
    case TArtShape::Belt:
        return ItemIn(p, figure.waist, item.shape, colour, 1.0, random);
    case TArtShape::Boots: { // the pair stands on both feet
        const QPointF middle = (figure.feet[0] + figure.feet[1]) / 2;
        // The feet stand 16 units apart, so the box is 38.4 units square, centred between them and
        // raised so that 0.6 of it lies above the feet and 0.4 below; with u = 1.72 it is about 66
        // pixels.
        const qreal size = (figure.feet[1].x() - figure.feet[0].x()) * 2.4;
        return ItemIn(p, {middle.x() - size / 2, middle.y() - size * 0.6, size, size}, item.shape,
                      colour, 1.0, random);
    }
    case TArtShape::Gloves:
        for (const QPointF& at : figure.hands) {
            const qreal size = figure.head.width() * 0.9;
            // Each hand gets a fresh random seeded with drawSeed, so both gloves draw alike and
            // the shared `random` is left as it was. Each box is 0.9 of the head box's 24-unit
            // width, 21.6 units.
            TSampleRandom same(item.drawSeed); // both hands alike
            ItemIn(p, {at.x() - size / 2, at.y() - size / 2, size, size}, item.shape, colour, 1.0,
                   same);
        }
        return;
    case TArtShape::Sash:
        return ItemIn(p, figure.torso, item.shape, colour, 0.85, random);
    default:
        // Every other wearable, armour, shields, shirts, robes and cloaks alike, goes on the torso
        // at 1.15.
        return ItemIn(p, figure.torso, item.shape, colour, 1.15, random);
    }
}

void Parchment(QPainter& p, const QRectF& area, const TSampleItem& item, TSampleRandom& random) {
    Backdrop(p, area, QColor(0x2c, 0x24, 0x1c));
    const QColor colour = Rgb(item.colour);
    const QRectF sheet = area.adjusted(area.width() * 0.06, area.height() * 0.06,
                                       -area.width() * 0.06, -area.height() * 0.06);
    if (item.shape == TArtShape::Book) { // an open book: two pages on the cover
        Fill(
            p,
            [&] {
                QPainterPath cover;
                cover.addRoundedRect(sheet, 4, 4);
                return cover;
            }(),
            QBrush(colour), colour);
        const QRectF pages = sheet.adjusted(6, 6, -6, -6);
        for (int side : {0, 1}) {
            const QRectF page(pages.left() + side * pages.width() / 2, pages.top(),
                              pages.width() / 2, pages.height());
            Fill(
                p,
                [&] {
                    QPainterPath path;
                    path.addRect(page);
                    return path;
                }(),
                Sheen(side ? page.topRight() : page.topLeft(),
                      side ? page.topLeft() : page.topRight(), ArtColours::Parchment),
                ArtColours::Parchment);
            p.setPen(QPen(QColor(80, 60, 40, 160), 1));
            // Writing lines every 9 units from 12% down to 8 above the bottom, each 12 in from
            // both edges and cut short on the right by a random amount up to 30% of the page's
            // width.
            for (qreal y = page.top() + page.height() * 0.12; y < page.bottom() - 8; y += 9)
                p.drawLine(QPointF(page.left() + 12, y),
                           QPointF(page.right() - 12 - random.Between(0.0, page.width() * 0.3), y));
        }
        return;
    }
    QPainterPath paper(sheet.topLeft());
    paper.quadTo(sheet.center().x(), sheet.top() + 6, sheet.right(), sheet.top());
    paper.lineTo(sheet.bottomRight());
    paper.quadTo(sheet.center().x(), sheet.bottom() - 6, sheet.left(), sheet.bottom());
    paper.closeSubpath();
    Fill(p, paper, Dome(sheet, ArtColours::Parchment), ArtColours::Parchment);
    if (item.shape == TArtShape::Map) {
        ItemIn(p, sheet.adjusted(10, 10, -10, -10), item.shape, colour, 1.3, random);
        return;
    }
    // A spell: its sign in the scroll's colour above lines of writing.
    const qreal r = std::min(sheet.width(), sheet.height()) * 0.16;
    const QPointF sign(sheet.center().x(), sheet.top() + r + 18);
    p.setPen(QPen(colour, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(sign, r, r);
    // The triangle's corners lie on the circle: 0.87 and 0.5 are about cos 30° and sin 30°, so
    // each corner is r from the centre.
    p.drawPath(Polygon({sign + QPointF(0, -r), sign + QPointF(r * 0.87, r * 0.5),
                        sign + QPointF(-r * 0.87, r * 0.5)}));
    p.setPen(QPen(QColor(80, 60, 40, 170), 1.2));
    for (qreal y = sign.y() + r + 16; y < sheet.bottom() - 14; y += 10)
        p.drawLine(QPointF(sheet.left() + 24, y),
                   QPointF(sheet.right() - 24 - random.Between(0.0, sheet.width() * 0.25), y));
}

} // namespace

QImage PaintGump(const TSampleItem& item) {
    QImage image(item.width, item.height, QImage::Format_ARGB32_Premultiplied);
    // The transparent fill leaves everything outside the frame's rounded corners fully
    // transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // One random stream, seeded from drawSeed, is shared by the helpers in the order they draw, so
    // changing that order changes the picture a given seed produces.
    TSampleRandom random(item.drawSeed);
    const QRectF inner = Frame(p, QRectF(0, 0, item.width, item.height));
    // Wearables are tested first, so a shape that counts as both wearable and readable gets the
    // paperdoll.
    if (IsWearable(item.shape)) {
        Paperdoll(p, inner, item, random);
    } else if (IsReadable(item.shape)) {
        Parchment(p, inner, item, random);
    } else {
        Backdrop(p, inner, QColor(0x30, 0x2c, 0x28));
        ItemIn(p, inner, item.shape, Rgb(item.colour), 0.9, random);
    }
    return image;
}
