// Goods: potions and drink, raw materials, jewellery and the alchemist's bowl.
#include "tools/sample/ArtKit.h"

#include <QPen>
#include <cmath>

namespace {

// The glass is semi-transparent, so the liquid painted before the outline still shows through it.
const QColor Glass(200, 225, 235, 110);

// Glass outline, liquid up to `level` (0 = empty, 1 = full), highlight.
void GlassVessel(QPainter& p, const QPainterPath& vessel, const QRectF& body, const QColor& liquid,
                 qreal level) {
    // The clip is saved and restored so that it bounds only the liquid, not the outline and
    // highlight drawn afterwards.
    p.save();
    p.setClipPath(vessel);
    // The liquid's top is level times the body height above the body's bottom. A 24-high body at
    // level 0.75 fills to 18 above the bottom.
    const qreal top = body.bottom() - body.height() * level;
    QLinearGradient fill(QPointF(body.left(), 0), QPointF(body.right(), 0));
    fill.setColorAt(0, Tone(liquid, 150));
    fill.setColorAt(0.5, liquid);
    fill.setColorAt(1, Tone(liquid, 45));
    // The rectangle overhangs the body by 2 on each side and below it, so the clip, not the
    // rectangle, gives the liquid its edge.
    p.fillRect(QRectF(body.left() - 2, top, body.width() + 4, body.bottom() - top + 2), fill);
    p.restore();
    Fill(p, vessel, QBrush(Glass), QColor(60, 80, 90));
    p.setPen(QPen(QColor(255, 255, 255, 190), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. This
    // highlight therefore runs from 110 to 170 degrees, on the upper left of the body.
    p.drawArc(body.adjusted(3, 3, -3, -3), 110 * 16, 60 * 16);
}

void Cork(QPainter& p, const QRectF& rect) {
    const QColor cork(0xa8, 0x7a, 0x48);
    FillRect(p, rect, Sheen(rect.topLeft(), rect.topRight(), cork), cork);
}

void Potion(QPainter& p, const QColor& liquid, TSampleRandom& random) {
    GroundShadow(p, {-16, 20, 32, 10});
    const qreal r = random.Between(11.0, 14.0);
    // The ball's bottom sits at y 24 whatever r is. With r 12 it spans y 0 to 24.
    const QRectF body(-r, 24 - 2 * r, 2 * r, 2 * r);
    QPainterPath vessel;
    vessel.addEllipse(body);
    QPainterPath neck;
    // The neck reaches 2 into the ball and is united with it, so the outline is one shape.
    neck.addRect(QRectF(-3.5, body.top() - 12, 7, 14));
    vessel = vessel.united(neck);
    GlassVessel(p, vessel, body, liquid, random.Between(0.55, 0.8));
    // The cork starts 17 above the ball and is 6 high, so it overlaps the top of the neck by 1.
    Cork(p, {-4.5, body.top() - 17, 9, 6});
}

void Bottle(QPainter& p, const QColor& liquid, TSampleRandom& random) {
    GroundShadow(p, {-14, 22, 28, 9});
    // w is the half-width of the body, and the quadratic shoulders narrow it to the neck at ±3.
    const qreal w = random.Between(8.0, 11.0);
    QPainterPath vessel(QPointF(-w, 26));
    vessel.lineTo(-w, -4);
    vessel.quadTo(-w, -12, -3, -15);
    vessel.lineTo(-3, -24);
    vessel.lineTo(3, -24);
    vessel.lineTo(3, -15);
    vessel.quadTo(w, -12, w, -4);
    vessel.lineTo(w, 26);
    vessel.closeSubpath();
    // The body rect spans y -14 to 26, so level 0.7 puts the liquid's top at y -2.
    GlassVessel(p, vessel, {-w, -14, 2 * w, 40}, liquid, 0.7);
    Cork(p, {-4, -29, 8, 6});
    // A parchment label, inset 1.5 from each side of the bottle.
    FillRect(p, {-w + 1.5, 2, 2 * w - 3, 10}, QBrush(ArtColours::Parchment), ArtColours::Parchment);
}

QPainterPath Rock(QPointF centre, qreal radius, TSampleRandom& random) {
    QPainterPath rock;
    // Corners are spread at equal angles round centre. Each lies at 0.75 to 1.1 of radius, with
    // its vertical offset flattened to 0.8.
    const int corners = random.Between(6, 9);
    for (int i = 0; i < corners; ++i) {
        const qreal angle = 2 * M_PI * i / corners;
        const qreal reach = radius * random.Between(0.75, 1.1);
        const QPointF point =
            centre + QPointF(std::cos(angle) * reach, std::sin(angle) * reach * 0.8);
        // The first corner starts the path and each later one extends it.
        i == 0 ? rock.moveTo(point) : rock.lineTo(point);
    }
    rock.closeSubpath();
    return rock;
}

void Ore(QPainter& p, const QColor& metal, TSampleRandom& random) {
    GroundShadow(p, {-26, 14, 52, 16});
    const QColor stone(0x6a, 0x62, 0x5a);
    // There are five places, so the count from random.Between(3, 5) must never exceed 5.
    const QPointF places[] = {{-10, 10}, {10, 12}, {0, -2}, {-14, -4}, {13, -3}};
    const int count = random.Between(3, 5);
    for (int i = 0; i < count; ++i) {
        // The radius is drawn from random before Rock draws its own corners from it.
        const QPainterPath rock = Rock(places[i], random.Between(9.0, 12.0), random);
        Fill(p, rock, Dome(rock.boundingRect(), stone), stone);
        p.save();
        // Clipping to the rock keeps the veins inside its outline, and restore drops the clip
        // before the next rock.
        p.setClipPath(rock);
        for (int f = 0; f < 4; ++f) { // veins of the metal
            const QPointF at =
                places[i] + QPointF(random.Between(-7.0, 7.0), random.Between(-6.0, 6.0));
            FillEllipse(p, {at.x() - 2, at.y() - 1.5, 4, 3}, QBrush(Tone(metal, 120)), metal);
        }
        p.restore();
    }
}

void Ingot(QPainter& p, const QColor& metal, TSampleRandom& random) {
    GroundShadow(p, {-28, 10, 56, 16});
    const int count = random.Between(1, 3);
    for (int i = 0; i < count; ++i) {
        // Bars 0 and 1 sit side by side at x -7 and 7. A third bar goes at (0, -9), on top of
        // them, and is drawn last.
        const QPointF o(i == 2 ? 0 : (i == 0 ? -7 : 7), i == 2 ? -9 : 4);
        // a, b, c and d are the corners of the top face. The two side faces hang 7 below a–d and
        // d–c.
        const QPointF a = o + QPointF(-14, -4), b = o + QPointF(4, -10), c = o + QPointF(20, -4),
                      d = o + QPointF(2, 2);
        Fill(p, Polygon({a, b, c, d}), QBrush(Tone(metal, 140)), metal);
        Fill(p, Polygon({a, d, d + QPointF(0, 7), a + QPointF(2, 5)}), Sheen(a, d, metal), metal);
        Fill(p, Polygon({d, c, c + QPointF(-2, 5), d + QPointF(0, 7)}), QBrush(Tone(metal, 60)),
             metal);
        Sparkle(p, o + QPointF(2, -4), 2.2);
    }
}

void Logs(QPainter& p, const QColor& wood, TSampleRandom& random) {
    GroundShadow(p, {-28, 12, 56, 16});
    // One draw decides for all three pieces, so a pile is either all boards or all logs.
    const bool boards = random.Chance(0.35);
    const QPointF places[] = {{-8, 10}, {8, 10}, {0, -2}};
    for (const QPointF& at : places) {
        p.save();
        // Each piece is moved to its place and turned 20 degrees, and restore undoes both before
        // the next piece.
        p.translate(at);
        p.rotate(-20);
        if (boards) {
            FillRect(p, {-20, -3, 40, 6}, Sheen({0, -3}, {0, 3}, wood), wood);
            p.setPen(QPen(Tone(wood, 70), 0.5));
            // A single line along each board gives its grain.
            p.drawLine(QPointF(-18, 0), QPointF(18, -0.5));
        } else {
            const QColor bark = Tone(wood, 60);
            FillRect(p, {-18, -6, 34, 12}, Sheen({0, -6}, {0, 6}, bark), bark);
            // The end grain at the log's right end, with one ring drawn inside it.
            FillEllipse(p, {12, -6, 9, 12}, QBrush(Tone(wood, 140)), wood);
            p.setPen(QPen(Tone(wood, 90), 0.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(14, -3.5, 5, 7));
        }
        p.restore();
    }
}

void Hide(QPainter& p, const QColor& fur, TSampleRandom& random) {
    // The outline runs round the pelt, with the four legs as its points at (±22, -26) and (±24,
    // 26). No ground shadow is drawn, so the hide lies flat.
    QPainterPath hide(QPointF(-14, -18));
    hide.quadTo(0, -14, 14, -18);
    hide.lineTo(22, -26);
    hide.quadTo(20, -12, 16, -6);
    hide.quadTo(19, 8, 16, 16);
    hide.lineTo(24, 26);
    hide.quadTo(8, 22, 0, 24);
    hide.quadTo(-8, 22, -24, 26);
    hide.lineTo(-16, 16);
    hide.quadTo(-19, 8, -16, -6);
    hide.quadTo(-20, -12, -22, -26);
    hide.closeSubpath();
    Fill(p, hide, Dome({-24, -26, 48, 52}, fur), fur);
    p.setPen(QPen(Tone(fur, 70), 0.6));
    // Thirty short strokes of equal size, scattered inside the hide, give the fur texture.
    for (int i = 0; i < 30; ++i) {
        const QPointF at(random.Between(-14.0, 14.0), random.Between(-14.0, 18.0));
        p.drawLine(at, at + QPointF(1.2, 2.4));
    }
}

void Cloth(QPainter& p, const QColor& cloth, TSampleRandom& random) {
    GroundShadow(p, {-28, 12, 56, 16});
    // The bolt returns early so the folded stack is not drawn as well.
    if (random.Chance(0.5)) { // a bolt: rolled cloth
        p.save();
        p.rotate(-18);
        FillRect(p, {-22, -9, 40, 18}, Sheen({0, -9}, {0, 9}, cloth), cloth);
        FillEllipse(p, {13, -9, 10, 18}, QBrush(Tone(cloth, 130)), cloth);
        p.setPen(QPen(Tone(cloth, 70), 0.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(15.5, -5, 5, 10));
        FillEllipse(p, {16.5, -2, 3, 4}, QBrush(ArtColours::Wood), ArtColours::Wood);
        p.restore();
        return;
    }
    for (int i = 0; i < 3; ++i) { // folded and stacked
        QPainterPath fold;
        // Each fold is 1 narrower on each side and 9 higher than the one below it, and the stack
        // is drawn bottom first. Fold 2, for example, is (-20, -10, 40, 9).
        fold.addRoundedRect(QRectF(-22 + i, 8 - i * 9, 44 - 2 * i, 9), 3, 3);
        const QColor shade = Tone(cloth, 100 + i * 10);
        Fill(p, fold, Sheen({0, 8.0 - i * 9}, {0, 17.0 - i * 9}, shade), cloth);
    }
}

void Herb(QPainter& p, const QColor& green, TSampleRandom& random) {
    GroundShadow(p, {-18, 18, 36, 10});
    const int stems = random.Between(3, 5);
    for (int i = 0; i < stems; ++i) {
        // Stems fan evenly from -40 to 40 degrees. With 3 stems the angles are -40, 0 and 40.
        const qreal angle = -40 + 80.0 * i / (stems - 1);
        QPainterPath stem(QPointF(0, 24));
        // Outer stems end lower: at ±40 degrees the tip is (±18, -14), while the middle stem ends
        // at (0, -22).
        const QPointF tip(angle * 0.45, -22 + std::abs(angle) * 0.2);
        stem.quadTo(angle * 0.1, 0, tip.x(), tip.y());
        Rod(p, stem, 1.2, Tone(green, 80));
        for (qreal t : {0.35, 0.65})
            Leaf(p, QPointF(tip.x() * t, 24 + (tip.y() - 24) * t), angle + (t < 0.5 ? -50 : 50), 11,
                 green);
        Leaf(p, tip, angle, 10, green);
    }
    // The tie is drawn after the stems so it covers the point where they meet.
    FillRect(p, {-4, 18, 8, 4}, QBrush(ArtColours::Wood), ArtColours::Wood); // the tie
}

void Reagent(QPainter& p, const QColor& colour, TSampleRandom& random) {
    GroundShadow(p, {-26, 12, 52, 16});
    for (int i = 0; i < 22; ++i) {
        const qreal x = random.Between(-18.0, 18.0);
        // The height a grain may reach shrinks toward the sides, which heaps the grains. At x 0 a
        // grain rises up to 14 above y 16, but at x ±18 only about 2.5.
        const qreal y = 16 - random.Between(0.0, 14.0) * (1 - std::abs(x) / 22);
        const qreal r = random.Between(2.5, 4.0);
        FillEllipse(p, {x - r, y - r, 2 * r, 2 * r}, Dome({x - r, y - r, 2 * r, 2 * r}, colour),
                    colour);
    }
}

QPainterPath Facets(QPointF centre, qreal radius) {
    QPainterPath gem;
    // Eight corners at 22.5 degrees plus multiples of 45, always in the same order. Two octagons
    // with the same centre therefore have matching corners at matching element indices.
    for (int i = 0; i < 8; ++i) {
        const qreal angle = M_PI / 8 + i * M_PI / 4;
        const QPointF point = centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
        i == 0 ? gem.moveTo(point) : gem.lineTo(point);
    }
    gem.closeSubpath();
    return gem;
}

// A cut stone seen from above: an octagon with its table and the facet lines.
void CutStone(QPainter& p, QPointF centre, qreal radius, const QColor& colour) {
    const QPainterPath gem = Facets(centre, radius);
    Fill(p, gem, Dome(gem.boundingRect(), colour), colour);
    const QPainterPath table = Facets(centre, radius * 0.55);
    // The pen width grows with the stone: radius 16 gives 1.26.
    p.setPen(QPen(Tone(colour, 60), radius * 0.06 + 0.3));
    p.setBrush(Tone(colour, 130));
    p.drawPath(table);
    for (int i = 0; i < 8; ++i)
        p.drawLine(gem.elementAt(i), table.elementAt(i));
    Sparkle(p, centre + QPointF(-radius * 0.3, -radius * 0.3), radius * 0.45);
}

void Gem(QPainter& p, const QColor& colour, TSampleRandom& random) {
    GroundShadow(p, {-20, 14, 40, 12});
    // Three gems in ten are rough stones, and they return before the cut stone is drawn.
    if (random.Chance(0.3)) { // a rough stone
        const QPainterPath rock = Rock({0, 2}, 16, random);
        Fill(p, rock, Dome(rock.boundingRect(), colour), colour);
        Sparkle(p, {-5, -4}, 4);
        return;
    }
    CutStone(p, {0, 0}, random.Between(15.0, 19.0), colour);
}

void Ring(QPainter& p, const QColor& stone, TSampleRandom& random) {
    // The band is gold in 70% of draws and steel otherwise.
    const QColor band = random.Chance(0.7) ? ArtColours::Gold : ArtColours::Steel;
    QPainterPath loop;
    loop.addEllipse(QRectF(-16, -8, 32, 28));
    Rod(p, loop, 4.5, band);
    // The loop's top is at y -8, so the stone, centred at -10, sits on the band.
    CutStone(p, {0, -10}, 8, stone);
}

void Necklace(QPainter& p, const QColor& stone, TSampleRandom& random) {
    const QColor metal = random.Chance(0.7) ? ArtColours::Gold : ArtColours::Steel;
    QPainterPath chain(QPointF(-22, -26));
    // The chain hangs from (-22, -26) down to its lowest point (0, 14) and back up to (22, -26).
    chain.cubicTo(-24, 6, -6, 14, 0, 14);
    chain.cubicTo(6, 14, 24, 6, 22, -26);
    Rod(p, chain, 1.6, metal);
    // Ten beads, at 5%, 15% and so on up to 95% of the chain's length.
    for (qreal t = 0.05; t < 1; t += 0.1) {
        const QPointF at = chain.pointAtPercent(t);
        FillEllipse(p, {at.x() - 1.6, at.y() - 1.6, 3.2, 3.2}, QBrush(Tone(metal, 120)), metal);
    }
    // The pendant mount hangs from the chain's lowest point (0, 14) down to y 31, with the stone
    // set in its middle.
    Fill(p, Polygon({{0, 14}, {-8, 20}, {0, 31}, {8, 20}}), Dome({-8, 14, 16, 17}, metal), metal);
    CutStone(p, {0, 21}, 5.5, stone);
}

void Bracelet(QPainter& p, const QColor& stone, TSampleRandom& random) {
    const QColor metal = random.Chance(0.7) ? ArtColours::Gold : ArtColours::Steel;
    QPainterPath loop;
    loop.addEllipse(QRectF(-24, -14, 48, 30));
    Rod(p, loop, 6, metal);
    for (int i = 0; i < 5; ++i) {
        // pointAtPercent from 5% to 45% places the five stones along the first half of the loop's
        // length.
        const QPointF at = loop.pointAtPercent(0.05 + i * 0.1);
        CutStone(p, at, 3.6, stone);
    }
}

void Earring(QPainter& p, const QColor& stone) {
    // The earrings are a mirrored pair at x -11 and 11. Nothing here is random, so every pair
    // looks the same.
    for (int side : {-1, 1}) {
        const QPointF top(side * 11, -20);
        QPainterPath hook(top + QPointF(-4, 4));
        hook.quadTo(top.x() - 4, top.y() - 6, top.x(), top.y() - 6);
        hook.quadTo(top.x() + 5, top.y() - 6, top.x(), top.y() + 8);
        Rod(p, hook, 1.4, ArtColours::Gold);
        // Each drop runs from 8 to 34 below its hook's top and is widest at 20 below.
        Fill(p,
             Polygon({top + QPointF(0, 8), top + QPointF(-6, 20), top + QPointF(0, 34),
                      top + QPointF(6, 20)}),
             Dome({top.x() - 6, top.y() + 8, 12, 26}, stone), stone);
        Sparkle(p, top + QPointF(-1.5, 17), 2.5);
    }
}

void Mortar(QPainter& p, const QColor& stone) {
    GroundShadow(p, {-22, 18, 44, 12});
    // The pestle is drawn first so the bowl covers its lower end.
    Rod(p, QPointF(-4, 4), QPointF(16, -24), 5, ArtColours::Wood); // pestle
    QPainterPath bowl(QPointF(-20, -2));
    bowl.quadTo(-20, 22, 0, 22);
    bowl.quadTo(20, 22, 20, -2);
    bowl.closeSubpath();
    Fill(p, bowl, Sheen({-20, 0}, {20, 10}, stone), stone);
    // A darker ellipse across the top shows the bowl's opening.
    FillEllipse(p, {-20, -6, 40, 9}, QBrush(Tone(stone, 50)), stone);
    FillRect(p, {-8, 21, 16, 4}, QBrush(Tone(stone, 80)), stone);
}

} // namespace

// Calls the drawer for shape, with main as its colour. Any shape not listed falls through to the
// mortar. Earring and Mortar are not given random, so they draw nothing from it.
void DrawGoods(QPainter& p, TArtShape shape, const QColor& main, TSampleRandom& random) {
    switch (shape) {
    case TArtShape::Potion:
        return Potion(p, main, random);
    case TArtShape::Bottle:
        return Bottle(p, main, random);
    case TArtShape::Ore:
        return Ore(p, main, random);
    case TArtShape::Ingot:
        return Ingot(p, main, random);
    case TArtShape::Logs:
        return Logs(p, main, random);
    case TArtShape::Hide:
        return Hide(p, main, random);
    case TArtShape::Cloth:
        return Cloth(p, main, random);
    case TArtShape::Herb:
        return Herb(p, main, random);
    case TArtShape::Reagent:
        return Reagent(p, main, random);
    case TArtShape::Gem:
        return Gem(p, main, random);
    case TArtShape::Ring:
        return Ring(p, main, random);
    case TArtShape::Necklace:
        return Necklace(p, main, random);
    case TArtShape::Bracelet:
        return Bracelet(p, main, random);
    case TArtShape::Earring:
        return Earring(p, main);
    default:
        return Mortar(p, main);
    }
}
