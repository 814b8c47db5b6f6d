// Weapons and tools: things on a haft or with a blade, drawn lying diagonally with the working
// end up and to the right, as item icons usually show them.
#include "tools/sample/ArtKit.h"

namespace {

// Turns the box so that "up" runs from the lower left corner to the upper right.
class TDiagonal {
public:
    // Rotating 45 degrees clockwise (y points down) turns the local up axis toward the upper
    // right, so shapes drawn upright come out diagonal.
    explicit TDiagonal(QPainter& p) : p_(p) {
        p_.save();
        p_.rotate(45);
    }
    // The restore also undoes every transform the drawing function applied after building the
    // guard, such as Sword's translate. The guard must be the first local so that it outlives all
    // the drawing.
    ~TDiagonal() { p_.restore(); }

private:
    QPainter& p_;
};

void Blade(QPainter& p, qreal length, qreal width, const QColor& metal, bool curved) {
    QPainterPath blade;
    // The blade starts at y = 6, below the guard's top edge at y = 5 in Hilt, so the guard covers
    // the blade's base.
    blade.moveTo(-width / 2, 6);
    if (curved) {
        blade.quadTo(-width / 2 - 4, -length * 0.5, -1, -length);
        blade.quadTo(width / 2 - 2, -length * 0.5, width / 2, 6);
    } else {
        // A straight blade keeps parallel edges up to one width below the tip, then ends in a
        // point whose height equals the width.
        blade.lineTo(-width / 2, -length + width);
        blade.lineTo(0, -length);
        blade.lineTo(width / 2, -length + width);
        blade.lineTo(width / 2, 6);
    }
    blade.closeSubpath();
    Fill(p, blade, Sheen({-width / 2, 0}, {width / 2, 0}, metal), metal);
    p.setPen(QPen(Tone(metal, 70), 0.8));
    p.drawLine(QPointF(0, 3), QPointF(0, -length + width * 1.6)); // fuller
}

void Hilt(QPainter& p, qreal guard, qreal grip, const QColor& fitting) {
    FillRect(p, {-guard / 2, 5, guard, 3.5}, Sheen({0, 5}, {0, 8.5}, fitting), fitting);
    FillRect(p, {-1.8, 8.5, 3.6, grip}, Sheen({-1.8, 0}, {1.8, 0}, ArtColours::Leather),
             ArtColours::Leather);
    p.setPen(QPen(Tone(ArtColours::Leather, 60), 0.6));
    // Draws slanted wrap lines every 2.2 units down the grip, from 10.5 until the grip's end at
    // 8.5 + grip.
    for (qreal y = 10.5; y < 8.5 + grip; y += 2.2)
        p.drawLine(QPointF(-1.8, y), QPointF(1.8, y - 1));
    // The pommel circle starts half a unit inside the grip's end, so the two overlap without a
    // gap.
    FillEllipse(p, {-3, 8.5 + grip - 0.5, 6, 6}, Dome({-3, 8 + grip, 6, 6}, fitting), fitting);
}

void Sword(QPainter& p, const QColor& metal, TSampleRandom& random, bool dagger) {
    const TDiagonal turn(p);
    // The dagger short-circuits before Chance, so a dagger takes fewer values from random than a
    // sword does.
    const bool curved = !dagger && random.Chance(0.25);
    const qreal length = dagger ? 18 : random.Between(30.0, 36.0);
    const qreal width = dagger ? 5.5 : random.Between(4.5, 7.0);
    // Shifts the weapon down to centre it: with length 36 the tip lands at -36 + 8 = -28 and the
    // pommel's bottom at 24 + 8 = 32.
    p.translate(0, dagger ? 4 : 8);
    Blade(p, length, width, metal, curved);
    const QColor fitting = random.Chance(0.5) ? ArtColours::Gold : Tone(metal, 80);
    Hilt(p, dagger ? 11 : random.Between(13.0, 19.0), dagger ? 7 : 10, fitting);
    // The sparkle goes on the left half of the blade, the side Sheen lights, 60% of the way to the
    // tip.
    Sparkle(p, {-width / 4, -length * 0.6}, 2.5);
}

// A wooden haft from y = bottom up to y = top, with a butt cap.
void Haft(QPainter& p, qreal top, qreal bottom, const QColor& wood) {
    Rod(p, {0, bottom}, {0, top}, 3.2, wood);
    FillEllipse(p, {-2.2, bottom - 1.5, 4.4, 3.5},
                Dome({-2.2, bottom - 1.5, 4.4, 3.5}, Tone(wood, 70)), wood);
}

void Axe(QPainter& p, const QColor& metal, TSampleRandom& random) {
    const TDiagonal turn(p);
    Haft(p, -28, 28, ArtColours::Wood);
    // reach sets how far the blade sweeps right of the haft; its curved cutting edge runs from
    // (reach + 2, -32) down to (reach + 2, -7).
    const qreal reach = random.Between(13.0, 18.0);
    QPainterPath head;
    head.moveTo(1, -26);
    head.lineTo(6, -24);
    head.quadTo(reach, -30, reach + 2, -32);
    head.quadTo(reach + 6, -20, reach + 2, -7);
    head.quadTo(reach - 2, -11, 6, -15);
    head.lineTo(1, -14);
    head.closeSubpath();
    Fill(p, head, Sheen({4, -30}, {reach, -8}, metal), metal);
    if (random.Chance(0.5)) { // a spike or a second blade at the back
        Fill(p, Polygon({{-1, -25}, {-9, -21}, {-1, -16}}), Sheen({-9, -25}, {-1, -16}, metal),
             metal);
    }
    Sparkle(p, {reach, -18}, 2.5);
}

void Mace(QPainter& p, const QColor& metal, TSampleRandom& random) {
    const TDiagonal turn(p);
    // The mace haft is a darker shade of the head's metal rather than wood.
    Haft(p, -20, 28, Tone(metal, 70));
    const int flanges = random.Chance(0.5) ? 6 : 8;
    const QPointF centre(0, -22);
    p.save();
    p.translate(centre);
    for (int i = 0; i < flanges; ++i) {
        // Each pass turns a further 360/flanges degrees about the head's centre, so 6 flanges sit
        // 60 degrees apart. The restore below drops the built-up rotation.
        p.rotate(360.0 / flanges);
        Fill(p, Polygon({{-2.2, -6}, {0, -12}, {2.2, -6}}), Sheen({0, -12}, {0, -6}, metal), metal);
    }
    p.restore();
    // The ball has radius 7 and is drawn after the flanges, which start at radius 6, so it hides
    // their inner ends.
    FillEllipse(p, {centre.x() - 7, centre.y() - 7, 14, 14},
                Dome({centre.x() - 7, centre.y() - 7, 14, 14}, metal), metal);
    Sparkle(p, centre + QPointF(-2.5, -2.5), 2.5);
}

void Hammer(QPainter& p, const QColor& metal, TSampleRandom& random) {
    const TDiagonal turn(p);
    Haft(p, -22, 28, ArtColours::Wood);
    const qreal w = random.Between(16.0, 22.0);
    // The head spans y = -30 to -19, covering the haft's top at -22.
    const QRectF head(-w / 2, -30, w, 11);
    Fill(
        p,
        [&] {
            QPainterPath path;
            path.addRoundedRect(head, 1.5, 1.5);
            return path;
        }(),
        Sheen(head.topLeft(), head.bottomLeft(), metal), metal);
    p.setPen(QPen(Tone(metal, 60), 0.8));
    p.drawLine(QPointF(-w / 2 + 3, -30), QPointF(-w / 2 + 3, -19));
    p.drawLine(QPointF(w / 2 - 3, -30), QPointF(w / 2 - 3, -19));
}

void Spear(QPainter& p, const QColor& metal, TSampleRandom& random) {
    const TDiagonal turn(p);
    Haft(p, -20, 31, ArtColours::Wood);
    // The values 0 and 1 pick a leaf point or a halberd; any other value draws a trident.
    const int kind = random.Between(0, 2);
    if (kind == 0) { // leaf-shaped point
        QPainterPath head;
        head.moveTo(0, -34);
        head.quadTo(5.5, -26, 2, -18);
        head.lineTo(-2, -18);
        head.quadTo(-5.5, -26, 0, -34);
        Fill(p, head, Sheen({-5, -26}, {5, -26}, metal), metal);
    } else if (kind == 1) { // halberd: point and axe blade
        Fill(p, Polygon({{0, -35}, {2, -22}, {-2, -22}}), Sheen({-2, -30}, {2, -30}, metal), metal);
        QPainterPath blade;
        blade.moveTo(1.5, -24);
        blade.quadTo(12, -28, 13, -22);
        blade.quadTo(14, -14, 8, -12);
        blade.lineTo(1.5, -15);
        blade.closeSubpath();
        Fill(p, blade, Sheen({2, -26}, {13, -12}, metal), metal);
        Fill(p, Polygon({{-1.5, -22}, {-8, -19}, {-1.5, -17}}), QBrush(metal), metal);
    } else { // trident
        QPainterPath prongs;
        prongs.moveTo(-7, -32);
        prongs.lineTo(-7, -21);
        prongs.lineTo(7, -21);
        prongs.lineTo(7, -32);
        // The middle prong is a second subpath of the same path, so one Rod call rims and
        // highlights every prong.
        prongs.moveTo(0, -35);
        prongs.lineTo(0, -20);
        Rod(p, prongs, 1.8, metal);
    }
}

void Staff(QPainter& p, const QColor& wood, TSampleRandom& random) {
    const TDiagonal turn(p);
    // The staff has no Haft: a gentle S-curve runs from the foot at y = 31 to y = -24, where the
    // orb or the crook takes over.
    QPainterPath shaft(QPointF(0, 31));
    shaft.cubicTo(2, 12, -2, -8, 0, -24);
    Rod(p, shaft, 3.4, wood);
    if (random.Chance(0.6)) { // an orb held in the crook
        // The glow colour comes from this fixed list, not from the item colour, which only colours
        // the wood.
        static const std::vector<std::uint32_t> glows{0x60a0ff, 0xff6040, 0x80ff90, 0xd070ff};
        const QColor glow = Rgb(random.Pick(glows));
        // The translucent halo is painted before the orb so the orb sits on top, fading from alpha
        // 150 to 0 over radius 9.
        QRadialGradient halo(QPointF(0, -28), 9);
        halo.setColorAt(0, QColor(glow.red(), glow.green(), glow.blue(), 150));
        halo.setColorAt(1, QColor(glow.red(), glow.green(), glow.blue(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(QPointF(0, -28), 9, 9);
        FillEllipse(p, {-4, -32, 8, 8}, Dome({-4, -32, 8, 8}, glow), glow);
        QPainterPath claw(QPointF(-4, -22));
        claw.quadTo(-7, -30, -2, -33);
        claw.moveTo(4, -22);
        claw.quadTo(7, -30, 2, -33);
        Rod(p, claw, 1.6, wood);
    } else {
        QPainterPath crook(QPointF(0, -24));
        crook.cubicTo(0, -34, 10, -34, 9, -25);
        Rod(p, crook, 3.0, wood);
    }
}

void Bow(QPainter& p, const QColor& wood) {
    const TDiagonal turn(p);
    // The limbs meet the grip at (5, 0) and end on the string's line, x = -2.
    QPainterPath limbs(QPointF(-2, -31));
    limbs.cubicTo(8, -22, 9, -6, 5, 0);
    limbs.cubicTo(9, 6, 8, 22, -2, 31);
    p.setPen(QPen(QColor(225, 220, 200), 0.7));
    // The string is drawn first, so the limbs' rims cover its ends.
    p.drawLine(QPointF(-2, -31), QPointF(-2, 31));
    Rod(p, limbs, 3.0, wood);
    FillRect(p, {3, -3.5, 4.5, 7}, QBrush(ArtColours::Leather), ArtColours::Leather);
}

void Crossbow(QPainter& p, const QColor& wood, TSampleRandom& random) {
    const TDiagonal turn(p);
    FillRect(p, {-3, -20, 6, 46}, Sheen({-3, 0}, {3, 0}, wood), wood);
    const QColor prod = random.Chance(0.5) ? ArtColours::Steel : Tone(wood, 80);
    p.setPen(QPen(QColor(225, 220, 200), 0.7));
    // Both strings meet at (0, -4), which the steel square drawn below covers.
    p.drawLine(QPointF(-19, -12), QPointF(0, -4));
    p.drawLine(QPointF(19, -12), QPointF(0, -4));
    QPainterPath arms(QPointF(-19, -12));
    arms.quadTo(0, -28, 19, -12);
    Rod(p, arms, 2.8, prod);
    FillRect(p, {-1.5, -4, 3, 3}, QBrush(ArtColours::Steel), ArtColours::Steel);
    Fill(p, Polygon({{1, 8}, {5, 14}, {1, 14}}), QBrush(ArtColours::Steel), ArtColours::Steel);
}

void Pickaxe(QPainter& p, const QColor& metal, TSampleRandom& random) {
    const TDiagonal turn(p);
    Haft(p, -22, 29, ArtColours::Wood);
    QPainterPath pick(QPointF(-17, -17));
    // Half the time this draws a curved pick across both sides of the haft, otherwise a flat blade
    // to one side.
    if (random.Chance(0.5)) {
        pick.quadTo(0, -32, 17, -17);
        Rod(p, pick, 3.6, metal);
    } else { // hoe: a flat blade to one side
        Fill(p, Polygon({{0, -26}, {14, -22}, {16, -12}, {1, -18}}),
             Sheen({0, -26}, {16, -12}, metal), metal);
    }
    // The socket block is drawn last so it covers the joint between head and haft.
    FillRect(p, {-2.5, -27, 5, 6}, QBrush(Tone(metal, 80)), metal);
}

void FishingPole(QPainter& p, const QColor& wood) {
    // Drawn without TDiagonal: the pole's own coordinates run from (-26, 28) at the lower left to
    // the tip at (24, -28).
    QPainterPath pole(QPointF(-26, 28));
    pole.quadTo(0, 0, 24, -28);
    Rod(p, pole, 2.0, wood);
    FillEllipse(p, {-22, 17, 7, 7}, Dome({-22, 17, 7, 7}, ArtColours::Steel), ArtColours::Steel);
    p.setPen(QPen(QColor(220, 220, 220), 0.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath line(QPointF(24, -28));
    // The line hangs from the tip and ends at the bobber centred on (22, 6.5).
    line.quadTo(27, -10, 22, 8);
    p.drawPath(line);
    FillEllipse(p, {19.5, 4, 5, 5}, Dome({19.5, 4, 5, 5}, QColor(210, 40, 30)),
                QColor(210, 40, 30));
}

void Saw(QPainter& p, const QColor& metal) {
    p.save();
    p.rotate(-20);
    QPainterPath blade(QPointF(-26, -4));
    blade.lineTo(10, -8);
    blade.lineTo(10, 8);
    // Builds the teeth from the handle end toward the tip, with x taking 10, 7, ..., -23 for 12
    // teeth. Each point dips about 2 below its notch, and the edge shifts 0.08 per unit of x, so
    // the teeth sit lower toward the tip.
    for (qreal x = 10; x > -26; x -= 3) {
        blade.lineTo(x - 1.5, 10 - (x + 26) * 0.08);
        blade.lineTo(x - 3, 8 - (x + 26) * 0.08);
    }
    blade.lineTo(-26, 4);
    blade.closeSubpath();
    Fill(p, blade, Sheen({0, -8}, {0, 10}, metal), metal);
    QPainterPath handle;
    handle.addRoundedRect(QRectF(8, -12, 18, 22), 6, 6);
    QPainterPath hole;
    hole.addRoundedRect(QRectF(14, -6, 8, 10), 3, 3);
    // Subtracting the inner rounded rect cuts the grip hole, so what lies beneath shows through
    // it.
    Fill(p, handle.subtracted(hole), Sheen({8, -12}, {26, 10}, ArtColours::Wood), ArtColours::Wood);
    p.restore();
}

void Scissors(QPainter& p, const QColor& metal) {
    p.save();
    p.rotate(30);
    for (int side : {-1, 1}) { // two crossed blades, each with its ring handle below the pivot
        p.save();
        // Each blade leans 12 degrees to its side so the two cross at the origin. side also
        // mirrors the blade's lower corner and its ring.
        p.rotate(side * 12);
        Fill(p, Polygon({{-2.8, 0}, {0, -30}, {2.8, 0}, {side * 2.0, 8}}),
             Sheen({-3, 0}, {3, 0}, metal), metal);
        QPainterPath ring;
        ring.addEllipse(QPointF(side * 5.0, 17), 6.5, 8);
        QPainterPath inside;
        ring = ring.subtracted([&] {
            inside.addEllipse(QPointF(side * 5.0, 17), 3.8, 5.2);
            return inside;
        }());
        Fill(p, ring, Sheen({-10, 10}, {10, 26}, Tone(metal, 90)), metal);
        p.restore();
    }
    // The gold pivot is drawn after both blades so it sits over their crossing.
    FillEllipse(p, {-2, -2, 4, 4}, Dome({-2, -2, 4, 4}, ArtColours::Gold), ArtColours::Gold);
    p.restore();
}

} // namespace

// DrawItemShape sends only weapon shapes here, and default takes Scissors and any other value.
// Bow, FishingPole, Saw and Scissors use no random values, so their pictures depend on the colour
// alone.
void DrawWeapon(QPainter& p, TArtShape shape, const QColor& main, TSampleRandom& random) {
    switch (shape) {
    case TArtShape::Sword:
        return Sword(p, main, random, false);
    case TArtShape::Dagger:
        return Sword(p, main, random, true);
    case TArtShape::Axe:
        return Axe(p, main, random);
    case TArtShape::Mace:
        return Mace(p, main, random);
    case TArtShape::Hammer:
        return Hammer(p, main, random);
    case TArtShape::Spear:
        return Spear(p, main, random);
    case TArtShape::Staff:
        return Staff(p, main, random);
    case TArtShape::Bow:
        return Bow(p, main);
    case TArtShape::Crossbow:
        return Crossbow(p, main, random);
    case TArtShape::Pickaxe:
        return Pickaxe(p, main, random);
    case TArtShape::FishingPole:
        return FishingPole(p, main);
    case TArtShape::Saw:
        return Saw(p, main);
    default:
        return Scissors(p, main);
    }
}
