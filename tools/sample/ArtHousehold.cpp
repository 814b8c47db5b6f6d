// Household things: reading matter, food, furniture and decoration. Furniture stands in the
// isometric view of the game world, the rest lies flat.
#include "tools/sample/ArtKit.h"

#include <QPen>
#include <cmath>

namespace {

// The game world's isometric projection: x runs to the lower right, y to the lower left, z up.
QPointF Iso(qreal x, qreal y, qreal z) {
    // For example, Iso(10, 0, 0) is (10, 5), Iso(0, 10, 0) is (-10, 5) and Iso(0, 0, 10) is (0,
    // -10).
    return {x - y, (x + y) * 0.5 - z};
}

// A box lit from the upper left: top face light, the left front face mid, the right one dark.
void Box(QPainter& p, qreal x, qreal y, qreal z, qreal sx, qreal sy, qreal sz, const QColor& c) {
    // x1, y1 and z1 are the far corners. Only the faces at y1, x1 and z1 face the viewer.
    const qreal x1 = x + sx, y1 = y + sy, z1 = z + sz;
    // The face at y1 is painted first.
    Fill(p, Polygon({Iso(x, y1, z), Iso(x1, y1, z), Iso(x1, y1, z1), Iso(x, y1, z1)}),
         QBrush(Tone(c, 95)), c);
    Fill(p, Polygon({Iso(x1, y, z), Iso(x1, y1, z), Iso(x1, y1, z1), Iso(x1, y, z1)}),
         QBrush(Tone(c, 65)), c);
    // The top goes on last so it covers the upper edges of the two sides. For Box(0, 0, 0, 10, 10,
    // 10) its corners are (0, -10), (10, -5), (0, 0) and (-10, -5). A later Box covers an earlier
    // one, so callers draw from back to front.
    Fill(p, Polygon({Iso(x, y, z1), Iso(x1, y, z1), Iso(x1, y1, z1), Iso(x, y1, z1)}),
         QBrush(Tone(c, 130)), c);
}

void TextLines(QPainter& p, const QRectF& area, qreal spacing) {
    p.setPen(QPen(QColor(90, 70, 50, 150), 0.7));
    // A line is drawn every spacing from the area's top. Each line's end is pulled in by fmod(y *
    // 7, 5), so the lengths vary with y but are the same on every call.
    for (qreal y = area.top(); y < area.bottom(); y += spacing)
        p.drawLine(QPointF(area.left(), y), QPointF(area.right() - std::fmod(y * 7, 5), y));
}

void Scroll(QPainter& p, const QColor& seal) {
    p.save();
    // Everything up to restore is turned 25 degrees.
    p.rotate(-25);
    FillRect(p, {-18, -11, 36, 22}, Sheen({0, -11}, {0, 11}, ArtColours::Parchment),
             ArtColours::Parchment);
    // The text block is inset inside the sheet, one line every 3 units.
    TextLines(p, {-13, -6, 24, 12}, 3);
    // The two rollers sit just outside the sheet's ends, which run from x -18 to 18.
    for (qreal x : {-22.0, 18.0})
        FillRect(p, {x, -13, 4, 26}, Sheen({x, 0}, {x + 4, 0}, Tone(ArtColours::Parchment, 90)),
                 ArtColours::Parchment);
    // The seal goes on last, over the text at the lower right.
    FillEllipse(p, {6, 4, 8, 8}, Dome({6, 4, 8, 8}, seal), seal);
    p.restore();
}

void Map(QPainter& p, const QColor& ink, TSampleRandom& random) {
    p.save();
    // A random tilt of up to 12 degrees either way, undone by restore.
    p.rotate(random.Between(-12.0, 12.0));
    const QRectF sheet(-24, -18, 48, 36);
    FillRect(p, sheet, Sheen(sheet.topLeft(), sheet.bottomRight(), ArtColours::Parchment),
             ArtColours::Parchment);
    QPainterPath land(QPointF(-18, 10));
    land.cubicTo(-20, -14, -2, -16, 2, -6);
    land.cubicTo(8, -16, 22, -8, 16, 4);
    land.cubicTo(12, 14, -6, 16, -18, 10);
    // The land is outlined and filled in two tones of the ink colour.
    p.setPen(QPen(Tone(ink, 60), 0.8));
    p.setBrush(Tone(ink, 110));
    p.drawPath(land);
    p.setPen(QPen(QColor(160, 30, 20), 0.9, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    QPainterPath route(QPointF(-12, 6));
    // The dashed route ends at (9, 0), where the two short lines below cross to mark the spot.
    route.quadTo(0, -10, 9, 0);
    p.drawPath(route);
    p.setPen(QPen(QColor(160, 30, 20), 1.4));
    p.drawLine(QPointF(7, -2), QPointF(11, 2));
    p.drawLine(QPointF(11, -2), QPointF(7, 2));
    p.restore();
}

void Book(QPainter& p, const QColor& cover) {
    GroundShadow(p, {-26, 14, 52, 16});
    // a, b, c and d are the cover's corners, and thick is the book's height. The page edge hangs
    // below d–c and the spine below a–d, and the cover goes on last.
    const QPointF a(-20, -12), b(6, -24), c(24, -10), d(-2, 2);
    const QPointF thick(0, 7);
    Fill(p, Polygon({d, c, c + thick, d + thick}), QBrush(ArtColours::Parchment),
         ArtColours::Parchment);
    Fill(p, Polygon({a, d, d + thick, a + thick}), QBrush(Tone(cover, 70)), cover);
    Fill(p, Polygon({a, b, c, d}), Sheen(a, c, cover), cover);
    const QPointF mid = (a + c) / 2;
    p.setPen(QPen(ArtColours::Gold, 1.0));
    p.setBrush(Qt::NoBrush);
    // The gold frame's corners lie halfway between each cover corner and the cover's centre mid.
    p.drawPath(Polygon({(a + mid) / 2, (b + mid) / 2, (c + mid) / 2, (d + mid) / 2}));
    FillEllipse(p, {mid.x() - 2.5, mid.y() - 2, 5, 4}, QBrush(ArtColours::Gold), ArtColours::Gold);
}

void Rune(QPainter& p, const QColor& stone, TSampleRandom& random) {
    GroundShadow(p, {-20, 14, 40, 12});
    QPainterPath rock;
    // A rounded slab, 30 by 38, standing upright.
    rock.addRoundedRect(QRectF(-15, -20, 30, 38), 9, 9);
    Fill(p, rock, Dome(rock.boundingRect(), stone), stone);
    const QColor glow(120, 200, 255);
    // Round caps and joins keep the glyph's strokes smooth at their bends.
    p.setPen(QPen(glow, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath glyph(QPointF(-5, 10));
    glyph.lineTo(-5, -10);
    // The glyph's middle point takes one of two heights, so a rune has one of two shapes.
    glyph.lineTo(5, random.Chance(0.5) ? -2 : -6);
    glyph.lineTo(-5, 2);
    glyph.lineTo(6, 10);
    p.setBrush(Qt::NoBrush);
    p.drawPath(glyph);
}

void Bread(QPainter& p, const QColor& crust) {
    GroundShadow(p, {-26, 10, 52, 16});
    QPainterPath loaf;
    loaf.addEllipse(QRectF(-24, -12, 48, 28));
    Fill(p, loaf, Dome(loaf.boundingRect(), crust), crust);
    p.setPen(QPen(Tone(crust, 60), 1.2, Qt::SolidLine, Qt::RoundCap));
    // Three slashes across the crust, each running down to the right.
    for (qreal x : {-12.0, -2.0, 8.0})
        p.drawLine(QPointF(x, -6), QPointF(x + 6, 6));
}

void Meat(QPainter& p, const QColor& meat) {
    GroundShadow(p, {-24, 12, 48, 14});
    // The bone is drawn before the meat so the meat covers its inner end. The two knobs, 2.5 above
    // and below, form its far end.
    Rod(p, QPointF(8, -2), QPointF(24, -16), 4, ArtColours::Bone);
    for (qreal dy : {-2.5, 2.5})
        FillEllipse(p, {22, -18 + dy, 5, 5}, QBrush(ArtColours::Bone), ArtColours::Bone);
    QPainterPath body(QPointF(10, -4));
    // Two cubic curves leave (10, -4) and return to it, closing a rounded joint.
    body.cubicTo(4, -20, -26, -14, -22, 6);
    body.cubicTo(-18, 20, 8, 14, 10, -4);
    Fill(p, body, Dome(body.boundingRect(), meat), meat);
}

void Fruit(QPainter& p, const QColor& skin, TSampleRandom& random) {
    GroundShadow(p, {-24, 12, 48, 14});
    // Three fruit in 40% of draws, each of radius 11, and otherwise one fruit of radius 17.
    const int count = random.Chance(0.4) ? 3 : 1;
    const qreal r = count == 1 ? 17 : 11;
    const QPointF places[] = {{0, 0}, {-10, 6}, {10, 6}};
    for (int i = 0; i < count; ++i) {
        // With three fruit, each place is moved 2 down. places is only read in that case.
        const QPointF at = count == 1 ? QPointF(0, 0) : places[i] + QPointF(0, 2);
        const QRectF ball(at.x() - r, at.y() - r, 2 * r, 2 * r);
        FillEllipse(p, ball, Dome(ball, skin), skin);
        Rod(p, at + QPointF(0, -r + 2), at + QPointF(2, -r - 4), 1.4, ArtColours::Wood);
    }
    // One leaf sits at (1, -r + 1), by the stem of the fruit at the centre. With r 17 that is (1,
    // -16).
    Leaf(p, {1, -r + 1}, 60, 10, QColor(0x4a, 0x8a, 0x3a));
}

void Vegetable(QPainter& p, const QColor& skin, TSampleRandom& random) {
    GroundShadow(p, {-20, 14, 40, 12});
    // QColor gives hue in degrees, with -1 for greys, and saturation from 0 to 255. A strongly
    // saturated hue from 16 to 39 counts as a carrot.
    if (skin.hue() > 15 && skin.hue() < 40 && skin.saturation() > 150) { // carrot
        p.save();
        p.rotate(-35);
        QPainterPath root(QPointF(-7, -14));
        root.quadTo(0, -18, 7, -14);
        root.lineTo(0, 26);
        root.closeSubpath();
        Fill(p, root, Sheen({-7, 0}, {7, 0}, skin), skin);
        for (int i = -1; i <= 1; ++i)
            Leaf(p, {0, -15}, i * 25.0, 14, QColor(0x4a, 0x8a, 0x3a));
        p.restore();
        // Returns so the bulb is not drawn as well.
        return;
    }
    QPainterPath bulb(QPointF(0, -24)); // onion or garlic
    bulb.quadTo(4, -10, 16, 2);
    bulb.quadTo(18, 20, 0, 20);
    bulb.quadTo(-18, 20, -16, 2);
    bulb.quadTo(-4, -10, 0, -24);
    Fill(p, bulb, Dome(bulb.boundingRect(), skin), skin);
    p.setPen(QPen(Tone(skin, 75), 0.6));
    for (qreal x : {-8.0, 0.0, 8.0})
        p.drawLine(QPointF(x * 0.2, -18), QPointF(x, 18));
    // A root tuft under the bulb, of random length.
    p.drawLine(QPointF(-3, 20), QPointF(-4, 23 + random.Between(0.0, 2.0)));
}

void Cheese(QPainter& p, const QColor& cheese) {
    GroundShadow(p, {-26, 10, 52, 16});
    // a, b and c make the top triangle. The front face hangs 12 below a–c, and the holes sit on
    // that face.
    const QPointF a(-22, 4), b(2, -12), c(20, 0);
    const QPointF drop(0, 12);
    Fill(p, Polygon({a, c, c + drop, a + drop}), QBrush(Tone(cheese, 90)), cheese);
    Fill(p, Polygon({a, b, c}), QBrush(Tone(cheese, 125)), cheese);
    p.setPen(Qt::NoPen);
    p.setBrush(Tone(cheese, 65));
    // The pen is turned off so the holes show only as filled ellipses.
    for (const QPointF& hole : {QPointF(-12, 10), QPointF(-2, 12), QPointF(8, 9)})
        p.drawEllipse(hole, 2.2, 1.6);
}

void Table(QPainter& p, const QColor& wood) {
    GroundShadow(p, {-28, 6, 56, 22});
    // The legs stand at the corners of a 28 by 18 rectangle, each 3 by 3 and 16 high. They are
    // drawn before the top so it covers them.
    for (const QPointF& leg : {QPointF(0, 0), QPointF(28, 0), QPointF(0, 18), QPointF(28, 18)})
        Box(p, leg.x() - 10, leg.y() - 14, 0, 3, 3, 16, Tone(wood, 85));
    // The top spans x -12 to 22 and y -16 to 8 at z 16, overhanging the legs.
    Box(p, -12, -16, 16, 34, 24, 3, wood);
}

void Chair(QPainter& p, const QColor& wood, TSampleRandom& random) {
    GroundShadow(p, {-18, 10, 36, 16});
    // One draw in five gives a throne, which has a back 34 high instead of 24 and a red cushion.
    const bool throne = random.Chance(0.2);
    const qreal back = throne ? 34 : 24;
    for (const QPointF& leg : {QPointF(0, 0), QPointF(12, 0), QPointF(0, 12), QPointF(12, 12)})
        Box(p, leg.x() - 6, leg.y() - 6, 0, 2.5, 2.5, 12, Tone(wood, 85));
    // The seat rests on the legs at z 12, and the back stands on the seat along its x -7 edge.
    Box(p, -7, -7, 12, 16, 16, 2.5, wood);
    Box(p, -7, -7, 14.5, 2.5, 16, back, wood);
    if (throne) Box(p, -4.5, -5, 14.5, 12, 12, 2, QColor(0xa0, 0x20, 0x28));
}

void Bed(QPainter& p, const QColor& wood, TSampleRandom& random) {
    GroundShadow(p, {-30, 2, 60, 26});
    // The blanket colour comes from Contrast, given the wood colour and random.
    const QColor blanket = Contrast(wood, random);
    Box(p, -14, -22, 0, 26, 42, 8, wood);
    // The layers go up from the frame: sheet, blanket over the end away from the pillow, pillow,
    // then the headboard.
    Box(p, -13, -21, 8, 24, 40, 3, QColor(235, 232, 224));
    Box(p, -13, -8, 8.5, 24, 27, 3, blanket);
    Box(p, -10, -20, 11, 18, 8, 2.5, QColor(245, 243, 238));
    Box(p, -14, -24, 0, 26, 2.5, 20, Tone(wood, 90));
}

void Chest(QPainter& p, const QColor& wood) {
    GroundShadow(p, {-28, 4, 56, 24});
    Box(p, -16, -10, 0, 30, 18, 12, wood);            // the body
    Box(p, -16, -10, 12, 30, 18, 5, Tone(wood, 110)); // the lid
    const QColor iron(0x50, 0x50, 0x58);
    p.setPen(QPen(iron, 1.6));
    // The bands cross the lid's top at z 17 from the back to the front edge at y 8, then run down
    // the front to the floor.
    for (qreal x : {-11.0, 9.0}) { // iron bands over the lid and down the front
        p.drawLine(Iso(x, -10, 17), Iso(x, 8, 17));
        p.drawLine(Iso(x, 8, 17), Iso(x, 8, 0));
    }
    // The seam between body and lid, along the front.
    p.drawLine(Iso(-16, 8, 12), Iso(14, 8, 12));
    // The lock hangs on the seam, near the middle of the front.
    const QPointF lock = Iso(-1, 8, 12);
    FillRect(p, {lock.x() - 2.5, lock.y() - 2, 5, 6},
             Dome({lock.x() - 2.5, lock.y() - 2, 5, 6}, ArtColours::Gold), ArtColours::Gold);
}

void Shelf(QPainter& p, const QColor& wood, TSampleRandom& random) {
    GroundShadow(p, {-24, 14, 48, 14});
    Box(p, -8, -8, 0, 20, 10, 44, wood);
    // Declared static so the five colours are built once and shared by every call.
    static const std::vector<std::uint32_t> spines{0x7a2a2a, 0x2a4a7a, 0x3a6a3a, 0x6a5030,
                                                   0xa08030};
    for (qreal z : {4.0, 16.0, 28.0}) {
        // a and b are the ends of the front edge of a shelf board at height z.
        const QPointF a = Iso(-8, 2, z), b = Iso(12, 2, z);
        // t takes 0.05, 0.19 and so on up to 0.89, which gives seven spines per board. Each spine
        // takes a colour from spines through random.Pick.
        for (qreal t = 0.05; t < 0.9; t += 0.14) { // spines of books on the shelf board
            const QPointF at = a + (b - a) * t;
            const QColor spine = Rgb(random.Pick(spines));
            FillRect(p, {at.x() - 0.5, at.y() - 9, 2.6, 9}, QBrush(spine), spine);
        }
    }
}

void Candlestick(QPainter& p, const QColor& metal, TSampleRandom& random) {
    GroundShadow(p, {-16, 20, 32, 10});
    FillEllipse(p, {-12, 20, 24, 7}, Dome({-12, 20, 24, 7}, metal), metal);
    Rod(p, QPointF(0, 22), QPointF(0, -2), 3, metal);
    // Half the draws give three candles, at x -12, 0 and 12. The rest give a single candle at 0.
    const int arms = random.Chance(0.5) ? 3 : 1;
    for (int i = 0; i < arms; ++i) {
        const qreal x = arms == 1 ? 0 : (i - 1) * 12.0;
        // The middle candle stands on the stem itself, so only the side candles get a curved arm.
        if (x != 0) {
            QPainterPath arm(QPointF(0, 2));
            arm.quadTo(x, 4, x, -4);
            Rod(p, arm, 2, metal);
        }
        // The candle is 5 wide and runs from y -16 to -4. The flame above it is centred at y -20.
        FillRect(p, {x - 2.5, -16, 5, 12}, Sheen({x - 2.5, 0}, {x + 2.5, 0}, QColor(240, 236, 220)),
                 QColor(200, 196, 180));
        // The flame fades from pale yellow at its centre to fully transparent orange at radius 6.
        QRadialGradient flame(QPointF(x, -20), 6);
        flame.setColorAt(0, QColor(255, 250, 210));
        flame.setColorAt(0.4, QColor(255, 190, 60));
        flame.setColorAt(1, QColor(255, 120, 20, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(flame);
        p.drawEllipse(QPointF(x, -20), 4, 6);
    }
}

void Painting(QPainter& p, const QColor& frame, TSampleRandom& random) {
    // inner is outer shrunk by 5 on every side, and it is the picture area.
    const QRectF outer(-27, -21, 54, 42), inner = outer.adjusted(5, 5, -5, -5);
    QPainterPath border;
    border.addRect(outer);
    QPainterPath hole;
    hole.addRect(inner);
    // Parts are painted in the order sky, hill, sun, frame, so each later part covers the earlier
    // ones.
    QLinearGradient sky(inner.topLeft(), inner.bottomLeft());
    sky.setColorAt(0, QColor(0x70, 0xa0, 0xd8));
    sky.setColorAt(1, QColor(0xe8, 0xd8, 0xb0));
    p.fillRect(inner, sky);
    QPainterPath hill(inner.bottomLeft());
    // The hill rises from the bottom left to 6 above the bottom right, with its curve lifted by up
    // to 10 at random.
    hill.quadTo(inner.center().x(), inner.center().y() - random.Between(0.0, 10.0), inner.right(),
                inner.bottom() - 6);
    hill.lineTo(inner.bottomRight());
    hill.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4a, 0x7a, 0x3a));
    p.drawPath(hill);
    p.setBrush(QColor(255, 230, 140));
    // The sun sits 10 in from the right and 8 down from the top.
    p.drawEllipse(QPointF(inner.right() - 10, inner.top() + 8), 4, 4);
    // Subtracting the inner rect leaves a ring, so the frame covers only the picture's edges.
    Fill(p, border.subtracted(hole), Sheen(outer.topLeft(), outer.bottomRight(), frame), frame);
}

void Rug(QPainter& p, const QColor& cloth, TSampleRandom& random) {
    // The rug's corners lie on the floor plane, 40 by 28 in world units.
    const QPointF a = Iso(-20, -14, 0), b = Iso(20, -14, 0), c = Iso(20, 14, 0),
                  d = Iso(-20, 14, 0);
    p.save();
    // The whole rug is lifted 2, and restore undoes it.
    p.translate(0, -2);
    Fill(p, Polygon({a, b, c, d}), QBrush(cloth), cloth);
    const QColor motif = Contrast(cloth, random);
    p.setPen(QPen(motif, 1.6));
    p.setBrush(Qt::NoBrush);
    // Both the border, inset 4 from each edge, and the central diamond use the motif colour.
    p.drawPath(Polygon({Iso(-16, -10, 0), Iso(16, -10, 0), Iso(16, 10, 0), Iso(-16, 10, 0)}));
    Fill(p, Polygon({Iso(-8, 0, 0), Iso(0, -6, 0), Iso(8, 0, 0), Iso(0, 6, 0)}), QBrush(motif),
         motif);
    p.setPen(QPen(Tone(cloth, 140), 0.7));
    // t steps by a tenth. The tassels therefore run from corner to corner along a–d and b–c, the
    // two sides that are 28 long.
    for (qreal t = 0; t <= 1.0; t += 0.1) { // fringe on the short sides
        const QPointF at = a + (d - a) * t, at2 = b + (c - b) * t;
        p.drawLine(at, at + QPointF(-2.5, -1.2));
        p.drawLine(at2, at2 + QPointF(2.5, 1.2));
    }
    p.restore();
}

void Statue(QPainter& p, const QColor& stone) {
    p.save();
    // Everything below, the shadow included, is moved 10 down.
    p.translate(0, 10);
    GroundShadow(p, {-22, 6, 44, 14});
    Box(p, -9, -9, 0, 18, 18, 7, Tone(stone, 85)); // the pedestal
    // The origin moves to the pedestal's top centre, Iso(0, 0, 7) = (0, -7), and the figure is
    // drawn at three quarters of its size.
    p.translate(Iso(0, 0, 7));
    p.scale(0.75, 0.75);
    QPainterPath figure(QPointF(-11, 0)); // a robed figure, one arm raised
    figure.quadTo(-9, -18, -8, -30);
    figure.quadTo(-7, -35, -3, -36);
    figure.lineTo(3, -36);
    figure.quadTo(8, -35, 9, -31);
    figure.lineTo(15, -44);
    figure.lineTo(18, -42);
    figure.lineTo(11, -24);
    figure.quadTo(10, -12, 11, 0);
    figure.closeSubpath();
    figure.addEllipse(QRectF(-4.5, -46, 9, 10));
    // The winding fill rule makes simplified() merge the head ellipse and the robe into one
    // outline, so overlaps are not treated as holes.
    figure.setFillRule(Qt::WindingFill);
    Fill(p, figure.simplified(), Sheen({-12, -46}, {12, 0}, stone), stone);
    p.setPen(QPen(Tone(stone, 65), 0.7));
    // Robe folds, spreading from the waist down to the hem.
    for (qreal x : {-4.0, 1.0, 6.0})
        p.drawLine(QPointF(x * 0.6, -28), QPointF(x, -1));
    p.restore();
}

void Plant(QPainter& p, const QColor& colour, TSampleRandom& random) {
    GroundShadow(p, {-18, 20, 36, 10});
    // Hues from 61 to 169 count as green. Greys, whose hue is -1, do not.
    const bool green = colour.hue() > 60 && colour.hue() < 170;
    const QColor leaves = green ? colour : QColor(0x3a, 0x8a, 0x3a);
    const int fronds = random.Between(5, 8);
    for (int i = 0; i < fronds; ++i)
        Leaf(p, {0, 6}, -70 + 140.0 * i / (fronds - 1), random.Between(18.0, 26.0), leaves);
    if (!green) // flowers in the plant's own colour
        for (int i = 0; i < 4; ++i) {
            const QPointF at(random.Between(-14.0, 14.0), random.Between(-20.0, -6.0));
            FillEllipse(p, {at.x() - 3.5, at.y() - 3.5, 7, 7},
                        Dome({at.x() - 3.5, at.y() - 3.5, 7, 7}, colour), colour);
        }
    // The pot is drawn after the fronds and flowers so it hides their bases.
    const QColor clay(0xb0, 0x5a, 0x38);
    Fill(p, Polygon({{-11, 6}, {11, 6}, {8, 26}, {-8, 26}}), Sheen({-11, 0}, {11, 0}, clay), clay);
    FillRect(p, {-12, 4, 24, 4}, QBrush(Tone(clay, 110)), clay);
}

void Trophy(QPainter& p, const QColor& colour) {
    QPainterPath plaque(QPointF(-14, -16));
    plaque.lineTo(14, -16);
    plaque.lineTo(14, 6);
    plaque.quadTo(14, 20, 0, 26);
    plaque.quadTo(-14, 20, -14, 6);
    plaque.closeSubpath();
    Fill(p, plaque, Sheen({-14, -16}, {14, 26}, ArtColours::Wood), ArtColours::Wood);
    // A light colour, with lightness above 140, gives antlers. Any other colour gets the beast's
    // head drawn after the return.
    if (colour.lightness() > 140) { // antlers
        for (int side : {-1, 1}) {
            // Each moveTo starts a new tine, so a single Rod call strokes the whole antler as one
            // path.
            QPainterPath beam(QPointF(side * 4, -4));
            beam.quadTo(side * 24, -6, side * 20, -30);
            beam.moveTo(side * 15, -8);
            beam.lineTo(side * 26, -16);
            beam.moveTo(side * 19, -18);
            beam.lineTo(side * 28, -26);
            beam.moveTo(side * 12, -5);
            beam.lineTo(side * 10, -18);
            Rod(p, beam, 2.4, colour);
        }
        // The skull sits between the antlers, in a darker tone.
        FillEllipse(p, {-6, -8, 12, 10}, Dome({-6, -8, 12, 10}, Tone(colour, 80)), colour);
        return;
    }
    QPainterPath head(QPointF(0, 18)); // a beast's head with ears
    head.quadTo(-10, 16, -12, 0);
    head.lineTo(-16, -14);
    head.lineTo(-8, -8);
    head.quadTo(0, -12, 8, -8);
    head.lineTo(16, -14);
    head.lineTo(12, 0);
    // The head path ends where it began, at the chin (0, 18). The eyes and nose are drawn on top
    // of it.
    head.quadTo(10, 16, 0, 18);
    Fill(p, head, Dome(head.boundingRect(), colour), colour);
    FillEllipse(p, {-6, 2, 3, 3}, QBrush(QColor(20, 16, 10)), colour);
    FillEllipse(p, {3, 2, 3, 3}, QBrush(QColor(20, 16, 10)), colour);
    FillEllipse(p, {-3, 10, 6, 5}, QBrush(QColor(40, 30, 24)), colour);
}

void Cup(QPainter& p, const QColor& metal) {
    GroundShadow(p, {-16, 20, 32, 10});
    // The outline runs across the rim, down the bowl to the stem and foot, and back up the other
    // side.
    QPainterPath bowl(QPointF(-14, -22));
    bowl.lineTo(14, -22);
    bowl.quadTo(14, -2, 2, 2);
    bowl.lineTo(2, 14);
    bowl.lineTo(10, 22);
    bowl.lineTo(-10, 22);
    bowl.lineTo(-2, 14);
    bowl.lineTo(-2, 2);
    bowl.quadTo(-14, -2, -14, -22);
    Fill(p, bowl, Sheen({-14, 0}, {14, 0}, metal), metal);
    for (int side : {-1, 1}) {
        QPainterPath handle(QPointF(side * 13.5, -18));
        // One handle per side, mirrored by side.
        handle.quadTo(side * 24, -16, side * 12, -4);
        Rod(p, handle, 2, metal);
    }
    // The darker rim ellipse shows the open top of the cup.
    FillEllipse(p, {-14, -25, 28, 6}, QBrush(Tone(metal, 55)), metal);
    Sparkle(p, {-7, -12}, 3);
}

void Bag(QPainter& p, const QColor& leather) {
    GroundShadow(p, {-22, 16, 44, 14});
    QPainterPath sack(QPointF(-6, -12));
    sack.quadTo(-24, 0, -18, 18);
    sack.quadTo(0, 26, 18, 18);
    sack.quadTo(24, 0, 6, -12);
    sack.closeSubpath();
    Fill(p, sack, Dome(sack.boundingRect(), leather), leather);
    // The neck shares its lower corners with the top of the sack, so the two shapes join.
    QPainterPath neck(QPointF(-6, -12));
    neck.lineTo(-9, -22);
    neck.quadTo(0, -18, 9, -22);
    neck.lineTo(6, -12);
    neck.closeSubpath();
    Fill(p, neck, QBrush(Tone(leather, 110)), leather);
    // The drawstring is tied across the sack's neck.
    Rod(p, QPointF(-7, -12), QPointF(7, -12), 1.6, ArtColours::Parchment);
}

} // namespace

// Calls the drawer for shape, with main as its colour. Any shape not listed falls through to the
// bag. Drawers without a random argument draw nothing from it.
void DrawHousehold(QPainter& p, TArtShape shape, const QColor& main, TSampleRandom& random) {
    switch (shape) {
    case TArtShape::Scroll:
        return Scroll(p, main);
    case TArtShape::Map:
        return Map(p, main, random);
    case TArtShape::Book:
        return Book(p, main);
    case TArtShape::Rune:
        return Rune(p, main, random);
    case TArtShape::Bread:
        return Bread(p, main);
    case TArtShape::Meat:
        return Meat(p, main);
    case TArtShape::Fruit:
        return Fruit(p, main, random);
    case TArtShape::Vegetable:
        return Vegetable(p, main, random);
    case TArtShape::Cheese:
        return Cheese(p, main);
    case TArtShape::Table:
        return Table(p, main);
    case TArtShape::Chair:
        return Chair(p, main, random);
    case TArtShape::Bed:
        return Bed(p, main, random);
    case TArtShape::Chest:
        return Chest(p, main);
    case TArtShape::Shelf:
        return Shelf(p, main, random);
    case TArtShape::Candlestick:
        return Candlestick(p, main, random);
    case TArtShape::Painting:
        return Painting(p, main, random);
    case TArtShape::Rug:
        return Rug(p, main, random);
    case TArtShape::Statue:
        return Statue(p, main);
    case TArtShape::Plant:
        return Plant(p, main, random);
    case TArtShape::Trophy:
        return Trophy(p, main);
    case TArtShape::Cup:
        return Cup(p, main);
    default:
        return Bag(p, main);
    }
}
