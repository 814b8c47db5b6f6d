// Things worn on the body, laid flat and seen from the front.
#include "tools/sample/ArtKit.h"

#include <QPen>

namespace {

// Shoulders at y = -22, hem at `hem`; sleeves reach `sleeve` units down from the shoulder.
QPainterPath Garment(qreal hem, qreal sleeve, qreal flare) {
    // The outline starts at the left end of the neckline; the curve toward (0, -19) sags only to y
    // = -22 at its middle, scooping the neck. It then runs clockwise down the right side and back
    // up the left, each left point mirroring a right one, so every Garment outline is symmetric
    // about x = 0.
    QPainterPath path(QPointF(-7, -25));
    path.quadTo(0, -19, 7, -25);
    path.lineTo(17, -21);
    // The sleeve tip moves outward 0.35 units for each unit of sleeve length: Breastplate's sleeve
    // of 7 ends at (21.45, -14), Robe's of 20 at (26, -1).
    path.lineTo(19 + sleeve * 0.35, -21 + sleeve);
    path.lineTo(13, -19 + sleeve);
    path.lineTo(12, -10);
    // `flare` pushes both hem corners out beyond x = 13; Robe's flare of 7 puts them at x = ±20 on
    // its hem at y = 30.
    path.lineTo(13 + flare, hem);
    path.lineTo(-13 - flare, hem);
    path.lineTo(-12, -10);
    path.lineTo(-13, -19 + sleeve);
    path.lineTo(-19 - sleeve * 0.35, -21 + sleeve);
    path.lineTo(-17, -21);
    path.closeSubpath();
    return path;
}

void Breastplate(QPainter& p, const QColor& metal) {
    const QPainterPath body = Garment(20, 7, 0);
    Fill(p, body, Sheen({-16, 0}, {16, 0}, metal), metal);
    p.setPen(QPen(Tone(metal, 65), 0.9));
    p.drawLine(QPointF(0, -19), QPointF(0, 8)); // the ridge
    // Lines at y = 10, 13.5 and 17; the next step, 20.5, would pass the hem at 20. Their ends at x
    // = ±12.5 stay just inside the sides, which run from x = 12 at the armpit to 13 at the hem.
    for (qreal y = 10; y < 20; y += 3.5)        // lames over the belly
        p.drawLine(QPointF(-12.5, y), QPointF(12.5, y));
    // One rounded plate per shoulder: side -1 gives the box x -20 to -10, side 1 gives 10 to 20,
    // both over y -24 to -16, so each covers a shoulder corner at (±17, -21). Dome gets the same
    // box so its shading lines up with the ellipse.
    for (int side : {-1, 1})
        FillEllipse(p, {side * 15 - 5.0, -24, 10, 8}, Dome({side * 15 - 5.0, -24, 10, 8}, metal),
                    metal);
    Sparkle(p, {-6, -8}, 3);
}

void Chainmail(QPainter& p, const QColor& metal) {
    const QPainterPath body = Garment(22, 14, 2);
    Fill(p, body, Sheen({-16, 0}, {16, 0}, metal), metal);
    p.save();
    // The ring grid below is a plain rectangle overshooting the garment on every side; the clip
    // trims it to the outline, and restore removes the clip again.
    p.setClipPath(body);
    p.setPen(QPen(Tone(metal, 60), 0.5));
    p.setBrush(Qt::NoBrush);
    // 24 rows 2.2 apart from y = -26 put the last row at 24.6, just past the hem at 22. Odd rows
    // shift by 1.1, half the pitch, to stagger the rings; rings of radius 1.0 on a 2.2 pitch leave
    // a 0.2 gap along a row.
    for (int row = 0; row < 24; ++row) // rings in staggered rows
        for (qreal x = -24 + (row % 2) * 1.1; x < 24; x += 2.2)
            p.drawEllipse(QPointF(x, -26 + row * 2.2), 1.0, 1.0);
    p.restore();
}

void Tunic(QPainter& p, const QColor& leather) {
    const QPainterPath body = Garment(21, 10, 1);
    Fill(p, body, Sheen({-16, 0}, {16, 0}, leather), leather);
    p.setPen(QPen(Tone(leather, 150), 0.6, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    // A smaller outline (hem 18.5, sleeves 8) moved down 1 unit, so the dashed line runs a little
    // inside the outer edge: its hem lands at 19.5 against the outer hem at 21. With no brush,
    // drawPath only strokes it.
    p.drawPath(Garment(18.5, 8, 0.2).translated(0, 1));
    FillRect(p, {-13, 6, 26, 3.5}, QBrush(Tone(leather, 60)), leather);
    FillRect(p, {-2, 5.5, 4, 4.5}, QBrush(ArtColours::Gold), ArtColours::Gold);
}

void Shirt(QPainter& p, const QColor& cloth) {
    const QPainterPath body = Garment(19, 9, 1);
    Fill(p, body, Sheen({-16, -10}, {16, 10}, cloth), cloth);
    p.setPen(QPen(Tone(cloth, 55), 0.8));
    p.drawLine(QPointF(-4, -22), QPointF(0, -12));
    p.drawLine(QPointF(4, -22), QPointF(0, -12));
    p.drawLine(QPointF(0, -12), QPointF(0, 18));
}

void Robe(QPainter& p, const QColor& cloth) {
    const QPainterPath body = Garment(30, 20, 7);
    Fill(p, body, Sheen({-16, -10}, {16, 20}, cloth), cloth);
    p.setPen(QPen(Tone(cloth, 60), 0.8));
    // Each x draws a fold from (0.6x, 2) to (1.4x, 29), so the folds fan out toward the hem: x =
    // -8 runs from (-4.8, 2) to (-11.2, 29).
    for (qreal x : {-8.0, -2.0, 5.0})
        p.drawLine(QPointF(x * 0.6, 2), QPointF(x * 1.4, 29));
    FillRect(p, {-12.5, -3, 25, 3}, QBrush(ArtColours::Gold), ArtColours::Gold);
}

void Cloak(QPainter& p, const QColor& cloth) {
    // The cape is its own outline, not a Garment: a neck arch between x = ±8, sides bowing out to
    // hem corners at (±22, 28), and a hem curving down through (0, 31).
    QPainterPath cape(QPointF(-8, -22));
    cape.quadTo(0, -26, 8, -22);
    cape.quadTo(20, 0, 22, 28);
    cape.quadTo(0, 31, -22, 28);
    cape.quadTo(-20, 0, -8, -22);
    Fill(p, cape, Sheen({-20, -20}, {20, 28}, cloth), cloth);
    p.setPen(QPen(Tone(cloth, 55), 0.9));
    // drawPath fills with the current brush, so clearing it keeps the open fold curves as strokes
    // only.
    p.setBrush(Qt::NoBrush);
    for (qreal x : {-10.0, -3.0, 4.0, 11.0}) {
        QPainterPath fold(QPointF(x * 0.4, -14));
        fold.quadTo(x * 0.9, 6, x * 1.5, 28);
        p.drawPath(fold);
    }
    QPainterPath hood(QPointF(-9, -20));
    hood.quadTo(0, -34, 9, -20);
    hood.quadTo(0, -23, -9, -20);
    Fill(p, hood, QBrush(Tone(cloth, 80)), cloth);
    FillEllipse(p, {-2.5, -22, 5, 5}, Dome({-2.5, -22, 5, 5}, ArtColours::Gold), ArtColours::Gold);
}

void Trousers(QPainter& p, const QColor& cloth) {
    const QPainterPath legs =
        Polygon({{-13, -24}, {13, -24}, {15, 28}, {4, 28}, {0, -6}, {-4, 28}, {-15, 28}});
    Fill(p, legs, Sheen({-14, 0}, {14, 0}, cloth), cloth);
    FillRect(p, {-13, -24, 26, 4}, QBrush(Tone(cloth, 70)), cloth);
}

void Belt(QPainter& p, const QColor& leather) {
    p.save();
    p.rotate(-15);
    QPainterPath strap(QPointF(-28, 2));
    strap.quadTo(0, 10, 26, 0);
    Rod(p, strap, 7, leather);
    p.setPen(QPen(Tone(leather, 150), 0.6, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawPath(strap);
    // The buckle is a 12 by 14 frame with a 7 by 9 opening cut out, leaving a ring 2.5 wide on
    // every side through which the strap shows.
    QPainterPath frame;
    frame.addRoundedRect(QRectF(-7, -3, 12, 14), 2, 2);
    QPainterPath opening;
    opening.addRoundedRect(QRectF(-4.5, -0.5, 7, 9), 1, 1);
    Fill(p, frame.subtracted(opening), Sheen({-7, -3}, {5, 11}, ArtColours::Gold),
         ArtColours::Gold);
    p.restore();
}

void Sash(QPainter& p, const QColor& cloth) {
    QPainterPath band(QPointF(-22, -24)); // worn from one shoulder to the other hip
    band.quadTo(-4, -2, 16, 14);
    Rod(p, band, 9, cloth);
    FillEllipse(p, {10, 8, 10, 10}, Dome({10, 8, 10, 10}, cloth), cloth);
    for (qreal dx : {0.0, 6.0})
        Fill(p, Polygon({{12 + dx, 16}, {9 + dx, 30}, {15 + dx, 29}}),
             Sheen({9 + dx, 16}, {15 + dx, 30}, cloth), cloth);
}

void Hat(QPainter& p, const QColor& cloth, TSampleRandom& random) {
    // Only 0 and 1 are tested; any other value draws the hood.
    const int kind = random.Between(0, 2);
    if (kind == 0) { // wide brim
        FillEllipse(p, {-28, 0, 56, 18}, Dome({-28, 0, 56, 18}, cloth), cloth);
        QPainterPath crown(QPointF(-13, 8));
        crown.lineTo(-11, -14);
        crown.quadTo(0, -20, 11, -14);
        crown.lineTo(13, 8);
        crown.quadTo(0, 12, -13, 8);
        Fill(p, crown, Sheen({-13, 0}, {13, 0}, cloth), cloth);
        FillRect(p, {-12.5, 2, 25, 4}, QBrush(Tone(cloth, 55)), cloth);
    } else if (kind == 1) { // pointed wizard's hat
        FillEllipse(p, {-26, 10, 52, 14}, Dome({-26, 10, 52, 14}, cloth), cloth);
        QPainterPath cone(QPointF(-14, 16));
        cone.quadTo(-6, -6, 8, -28);
        cone.quadTo(6, -8, 14, 16);
        cone.quadTo(0, 20, -14, 16);
        Fill(p, cone, Sheen({-14, 0}, {14, 0}, cloth), cloth);
        Sparkle(p, {-2, 0}, 3);
        Sparkle(p, {4, -12}, 2);
    } else { // hood with a short cape over the shoulders
        QPainterPath cape(QPointF(-26, 26));
        cape.quadTo(-20, 6, 0, 6);
        cape.quadTo(20, 6, 26, 26);
        cape.quadTo(0, 30, -26, 26);
        Fill(p, cape, Sheen({-26, 6}, {26, 30}, cloth), cloth);
        QPainterPath hood(QPointF(-16, 16));
        hood.quadTo(-20, -28, 2, -28);
        hood.quadTo(20, -26, 16, 16);
        hood.quadTo(0, 20, -16, 16);
        Fill(p, hood, Dome({-20, -28, 40, 46}, cloth), cloth);
        QPainterPath face(QPointF(-9, 14));
        face.quadTo(-11, -16, 0, -16);
        face.quadTo(11, -16, 9, 14);
        QRadialGradient shadow(QPointF(0, 4), 16);
        shadow.setColorAt(0, QColor(10, 8, 6));
        shadow.setColorAt(1, Tone(cloth, 45));
        Fill(p, face, shadow, cloth);
    }
}

void Helmet(QPainter& p, const QColor& metal, TSampleRandom& random) {
    QPainterPath dome(QPointF(-16, 18));
    dome.lineTo(-17, -4);
    dome.quadTo(-16, -26, 0, -26);
    dome.quadTo(16, -26, 17, -4);
    dome.lineTo(16, 18);
    dome.quadTo(0, 22, -16, 18);
    Fill(p, dome, Dome({-17, -26, 34, 46}, metal), metal);
    // Each call on `random` advances it, so the order here, the visor draw, then the plume draw,
    // then Contrast only when a plume is drawn, fixes what a given seed produces.
    const bool closed = random.Chance(0.6);
    if (closed) { // visor slits and breathing holes
        FillRect(p, {-12, -5, 24, 3}, QBrush(QColor(20, 18, 16)), QColor(20, 18, 16));
        FillRect(p, {-1.5, -5, 3, 14}, QBrush(QColor(20, 18, 16)), QColor(20, 18, 16));
    } else {
        QPainterPath face;
        face.addRoundedRect(QRectF(-10, -6, 20, 22), 5, 5);
        Fill(p, face, QBrush(QColor(24, 20, 18)), QColor(24, 20, 18));
        FillRect(p, {-1.8, -8, 3.6, 14}, Sheen({-2, 0}, {2, 0}, metal), metal); // nasal
    }
    p.setPen(QPen(Tone(metal, 60), 0.9));
    p.drawLine(QPointF(0, -26), QPointF(0, -8));
    if (random.Chance(0.4)) { // a plume
        const QColor plume = Contrast(metal, random);
        QPainterPath feather(QPointF(0, -25));
        feather.quadTo(14, -36, 26, -24);
        feather.quadTo(12, -30, 0, -22);
        Fill(p, feather, Sheen({0, -30}, {26, -24}, plume), plume);
    }
    Sparkle(p, {-8, -16}, 3);
}

void Shield(QPainter& p, const QColor& metal, TSampleRandom& random) {
    const QColor field = Contrast(metal, random);
    if (random.Chance(0.3)) { // round buckler
        FillEllipse(p, {-25, -25, 50, 50}, Dome({-25, -25, 50, 50}, metal), metal);
        FillEllipse(p, {-20, -20, 40, 40}, Dome({-20, -20, 40, 40}, field), field);
        FillEllipse(p, {-7, -7, 14, 14}, Dome({-7, -7, 14, 14}, metal), metal);
        // Eight rivets at 45-degree steps; restore undoes each rotation, which would otherwise add
        // onto the previous one. Their centres at radius 22 fall in the rim, between the field's
        // edge at 20 and the rim's at 25.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.rotate(i * 45);
            FillEllipse(p, {-1.5, -23.5, 3, 3}, QBrush(Tone(metal, 130)), metal);
            p.restore();
        }
        Sparkle(p, {-3, -3}, 3);
        return;
    }
    QPainterPath shield(QPointF(-22, -24));
    shield.lineTo(22, -24);
    shield.lineTo(22, -2);
    shield.quadTo(21, 18, 0, 29);
    shield.quadTo(-21, 18, -22, -2);
    shield.closeSubpath();
    Fill(p, shield, Sheen({-22, -24}, {22, 29}, metal), metal);
    // The field is the outline scaled by 0.82 about the origin and lifted 0.5: the top moves to y
    // -20.18, the point to 23.28 and the sides to x = ±18.04, leaving a metal rim about 4 wide.
    const QPainterPath inner = QTransform::fromScale(0.82, 0.82).map(shield).translated(0, -0.5);
    Fill(p, inner, Dome({-18, -20, 36, 44}, field), field);
    const QColor charge = Contrast(field, random);
    p.save();
    // The cross and the bend are longer than the field and rely on this clip to stop at its edge.
    p.setClipPath(inner);
    switch (random.Between(0, 2)) {
    case 0: // cross
        FillRect(p, {-3.5, -24, 7, 50}, QBrush(charge), charge);
        FillRect(p, {-20, -8, 40, 7}, QBrush(charge), charge);
        break;
    case 1: // bend
        p.rotate(40);
        FillRect(p, {-40, -4, 80, 8}, QBrush(charge), charge);
        break;
    default: // chevron
        Fill(p, Polygon({{-20, 10}, {0, -8}, {20, 10}, {20, 18}, {0, 0}, {-20, 18}}),
             QBrush(charge), charge);
    }
    p.restore();
    Sparkle(p, {-14, -18}, 2.5);
}

void Glove(QPainter& p, const QColor& leather) {
    QPainterPath hand;
    hand.addRoundedRect(QRectF(-8, -6, 16, 16), 4, 4);
    // Fingers 3.8 wide on a 4.1 pitch from x = -8, so the last spans 4.3 to 8.1; the outer two (i
    // = 0 and 3) start 3 units lower, leaving the middle two longest. Each is 17 tall, overlapping
    // the palm's top at y = -6.
    for (int i = 0; i < 4; ++i)
        hand.addRoundedRect(QRectF(-8 + i * 4.1, -20 + (i == 0 || i == 3 ? 3 : 0), 3.8, 17), 1.9,
                            1.9);
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(-15, -4, 4, 12), 2, 2);
    // The thumb is rotated -25 degrees about the origin and merged by united, so the hand is
    // filled as a single outline.
    hand = hand.united(QTransform().rotate(-25).map(thumb));
    Fill(p, hand, Sheen({-10, -20}, {10, 10}, leather), leather);
    FillRect(p, {-9, 9, 18, 10}, Sheen({-9, 9}, {9, 19}, Tone(leather, 85)), leather);
}

void Gloves(QPainter& p, const QColor& leather) {
    p.save();
    // The back glove is shifted, turned and drawn in a tone of the leather first, so the front one
    // overlaps it; each save/restore keeps its translate and rotate from reaching the other glove.
    p.translate(6, 4);
    p.rotate(12);
    Glove(p, Tone(leather, 85));
    p.restore();
    p.save();
    p.translate(-6, -2);
    p.rotate(-10);
    Glove(p, leather);
    p.restore();
}

void Boot(QPainter& p, const QColor& leather) {
    QPainterPath boot(QPointF(-6, -24));
    boot.lineTo(6, -24);
    boot.lineTo(6, 8);
    boot.quadTo(18, 10, 19, 16);
    boot.lineTo(19, 19);
    boot.lineTo(-7, 19);
    boot.lineTo(-7, 4);
    boot.closeSubpath();
    Fill(p, boot, Sheen({-7, -24}, {19, 19}, leather), leather);
    FillRect(p, {-7, 18, 26, 3}, QBrush(QColor(40, 30, 24)), QColor(40, 30, 24));
    FillRect(p, {-7, -25, 14, 4}, QBrush(Tone(leather, 70)), leather);
}

void Boots(QPainter& p, const QColor& leather) {
    p.save();
    p.translate(-8, 4);
    Boot(p, Tone(leather, 80));
    p.restore();
    p.save();
    p.translate(0, 8);
    Boot(p, leather);
    p.restore();
}

} // namespace

void DrawWearable(QPainter& p, TArtShape shape, const QColor& main, TSampleRandom& random) {
    // Only Shield, Helmet and Hat take `random`. Any shape not named here, including shapes that
    // are not worn at all, falls to the default and draws a sash.
    switch (shape) {
    case TArtShape::Shield:
        return Shield(p, main, random);
    case TArtShape::Helmet:
        return Helmet(p, main, random);
    case TArtShape::Breastplate:
        return Breastplate(p, main);
    case TArtShape::Chainmail:
        return Chainmail(p, main);
    case TArtShape::Tunic:
        return Tunic(p, main);
    case TArtShape::Gloves:
        return Gloves(p, main);
    case TArtShape::Boots:
        return Boots(p, main);
    case TArtShape::Cloak:
        return Cloak(p, main);
    case TArtShape::Robe:
        return Robe(p, main);
    case TArtShape::Hat:
        return Hat(p, main, random);
    case TArtShape::Trousers:
        return Trousers(p, main);
    case TArtShape::Shirt:
        return Shirt(p, main);
    case TArtShape::Belt:
        return Belt(p, main);
    default:
        return Sash(p, main);
    }
}
