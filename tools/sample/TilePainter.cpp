// Ground tiles in the game's isometric view. Every pattern is drawn in flat ground units (16 to a
// tile edge) through a transform onto the diamond or the wall face, so stones, bricks and planks
// lie in the right perspective without each pattern knowing about it.
#include "tools/sample/ArtKit.h"
#include "tools/sample/PicturePainter.h"

#include <QPen>
#include <cmath>

namespace {

constexpr qreal Units = 16;          // ground units along a tile edge
constexpr qreal Half = 22;           // half the tile width in pixels
constexpr qreal Step = Half / Units; // pixels per ground unit along each screen axis

void Stones(QPainter& p, const QRectF& area, const QColor& colour, TSampleRandom& random) {
    p.fillRect(area, Tone(colour, 55));
    for (qreal y = area.top(); y < area.bottom(); y += 4)
        for (qreal x = area.left() - (static_cast<int>(y / 4) % 2) * 2; x < area.right(); x += 4) {
            QPainterPath stone;
            stone.addRoundedRect(QRectF(x + 0.3, y + 0.3, 3.4, 3.4), 0.8, 0.8);
            const QColor shade = Tone(colour, random.Between(85, 120));
            p.setPen(Qt::NoPen);
            p.setBrush(Sheen({x, y}, {x + 4, y + 4}, shade));
            p.drawPath(stone);
        }
}

void Marble(QPainter& p, const QRectF& area, const QColor& colour, TSampleRandom& random) {
    for (qreal y = area.top(); y < area.bottom(); y += 8)
        for (qreal x = area.left(); x < area.right(); x += 8) {
            const bool dark = static_cast<int>((x + y) / 8) % 2 != 0;
            p.fillRect(QRectF(x, y, 8, 8), dark ? Tone(colour, 82) : colour);
        }
    p.setPen(QPen(Tone(colour, 65), 0.15));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 4; ++i) { // veins
        QPainterPath vein(QPointF(area.left() + random.Between(0.0, area.width()), area.top()));
        vein.cubicTo(random.Between(0.0, area.width()), area.height() * 0.3,
                     random.Between(0.0, area.width()), area.height() * 0.6,
                     random.Between(0.0, area.width()), area.bottom());
        p.drawPath(vein);
    }
}

void Bricks(QPainter& p, const QRectF& area, const QColor& colour, TSampleRandom& random) {
    p.fillRect(area, QColor(0xb0, 0xa8, 0x98));
    int row = 0;
    for (qreal y = area.top(); y < area.bottom(); y += 2, ++row)
        for (qreal x = area.left() - (row % 2) * 2; x < area.right(); x += 4)
            p.fillRect(QRectF(x + 0.2, y + 0.2, 3.6, 1.6), Tone(colour, random.Between(82, 118)));
}

void Planks(QPainter& p, const QRectF& area, const QColor& colour, TSampleRandom& random) {
    const qreal width = Units / 6;
    for (qreal y = area.top(); y < area.bottom(); y += width) {
        const QColor plank = Tone(colour, random.Between(85, 115));
        p.fillRect(QRectF(area.left(), y, area.width(), width), plank);
        p.setPen(QPen(Tone(plank, 75), 0.12));
        for (int g = 1; g < 3; ++g) // grain
            p.drawLine(QPointF(area.left(), y + g * width / 3),
                       QPointF(area.right(), y + g * width / 3 + 0.2));
        p.setPen(QPen(Tone(colour, 45), 0.25));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        const qreal joint = area.left() + random.Between(2.0, area.width() - 2);
        p.drawLine(QPointF(joint, y), QPointF(joint, y + width));
    }
}

void Noise(QPainter& p, const QRectF& area, const QColor& colour, TSampleRandom& random) {
    p.fillRect(area, colour);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 260; ++i) {
        p.setBrush(Tone(colour, random.Between(70, 135)));
        const QPointF at(random.Between(area.left(), area.right()),
                         random.Between(area.top(), area.bottom()));
        p.drawEllipse(at, random.Between(0.2, 0.6), random.Between(0.2, 0.6));
    }
}

void Water(QPainter& p, const QRectF& area, const QColor& colour, TSampleRandom& random) {
    QLinearGradient depth(area.topLeft(), area.bottomRight());
    depth.setColorAt(0, Tone(colour, 125));
    depth.setColorAt(1, Tone(colour, 80));
    p.fillRect(area, depth);
    p.setPen(QPen(QColor(255, 255, 255, 120), 0.25, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 14; ++i) { // ripples
        const QPointF at(random.Between(area.left(), area.right()),
                         random.Between(area.top(), area.bottom()));
        p.drawArc(QRectF(at.x() - 1.5, at.y() - 0.6, 3, 1.2), 20 * 16, 140 * 16);
    }
}

void Pattern(QPainter& p, TTilePattern pattern, const QRectF& area, const QColor& colour,
             TSampleRandom& random) {
    switch (pattern) {
    case TTilePattern::Stones:
        return Stones(p, area, colour, random);
    case TTilePattern::Marble:
        return Marble(p, area, colour, random);
    case TTilePattern::Bricks:
        return Bricks(p, area, colour, random);
    case TTilePattern::Planks:
        return Planks(p, area, colour, random);
    case TTilePattern::Water:
        return Water(p, area, colour, random);
    case TTilePattern::Noise:
    case TTilePattern::Grass: // the blades stand up, so they are drawn on screen afterwards
        return Noise(p, area, colour, random);
    }
}

// Ground (u, v) to screen, for a diamond whose top corner is at (Half, top).
QTransform GroundToScreen(qreal top) {
    return QTransform(Step, Step, -Step, Step, Half, top);
}

QPainterPath Diamond(qreal top) {
    return Polygon({{Half, top}, {2 * Half, top + Half}, {Half, top + 2 * Half}, {0, top + Half}});
}

void GrassBlades(QPainter& p, const QPainterPath& ground, const QColor& colour,
                 TSampleRandom& random) {
    p.save();
    p.setClipPath(ground);
    const QRectF box = ground.boundingRect();
    for (int i = 0; i < 170; ++i) {
        const QPointF at(random.Between(box.left(), box.right()),
                         random.Between(box.top() + 2, box.bottom() + 2));
        p.setPen(QPen(Tone(colour, random.Between(70, 150)), 0.9, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at, at + QPointF(random.Between(-1.5, 1.5), -random.Between(2.0, 4.0)));
    }
    p.restore();
}

void Floor(QPainter& p, const TSampleItem& item, qreal top, TSampleRandom& random) {
    const QPainterPath ground = Diamond(top);
    const QColor colour = Rgb(item.colour);
    p.save();
    p.setClipPath(ground);
    p.setTransform(GroundToScreen(top), true);
    Pattern(p, item.pattern, {0, 0, Units, Units}, colour, random);
    p.restore();
    if (item.pattern == TTilePattern::Grass) GrassBlades(p, ground, colour, random);
    // Soft light across the tile, brighter towards the upper corner.
    QLinearGradient light(QPointF(Half, top), QPointF(Half, top + 2 * Half));
    light.setColorAt(0, QColor(255, 255, 255, 40));
    light.setColorAt(1, QColor(0, 0, 0, 50));
    p.fillPath(ground, light);
}

// A wall piece: a slab one tile long standing on the back edge of its floor diamond.
void Wall(QPainter& p, const TSampleItem& item, TSampleRandom& random) {
    const qreal base = item.height - 2 * Half; // top corner of the floor diamond
    const qreal height = base;                 // the slab reaches the top of the picture
    const qreal thick = 3;                     // ground units
    const QColor colour = Rgb(item.colour);
    const QTransform ground = GroundToScreen(base);
    auto at = [&](qreal u, qreal v, qreal z) { return ground.map(QPointF(u, v)) - QPointF(0, z); };

    // The face towards the viewer on the left: wall units (a along the wall, b down from the top).
    const QPainterPath face = Polygon(
        {at(0, thick, height), at(Units, thick, height), at(Units, thick, 0), at(0, thick, 0)});
    const qreal b = height / 32;
    p.save();
    p.setClipPath(face);
    p.setTransform(QTransform(Step, Step, 0, b, at(0, thick, height).x(), at(0, thick, height).y()),
                   true);
    Pattern(p, item.pattern, {0, 0, Units, 32}, colour, random);
    p.restore();
    p.fillPath(face, QColor(0, 0, 0, 30));
    Fill(p,
         Polygon({at(Units, 0, height), at(Units, thick, height), at(Units, thick, 0),
                  at(Units, 0, 0)}),
         QBrush(Tone(colour, 55)), colour);
    Fill(p,
         Polygon({at(0, 0, height), at(Units, 0, height), at(Units, thick, height),
                  at(0, thick, height)}),
         QBrush(Tone(colour, 125)), colour);
    p.setPen(QPen(Outline(colour), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(face);
}

} // namespace

QImage PaintTile(const TSampleItem& item) {
    QImage image(item.width, item.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    TSampleRandom random(item.drawSeed);
    if (item.wall)
        Wall(p, item, random);
    else
        Floor(p, item, item.height - 2 * Half, random);
    return image;
}
