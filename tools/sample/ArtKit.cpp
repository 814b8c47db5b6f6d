/*
 * Provides the drawing steps that every item family builds its pictures from. Rgb, Tone and
 * Outline derive the shaded and rim colours, and Sheen and Dome turn one colour into a lit
 * gradient. Fill and its wrappers paint any path with such a brush and a darkened outline. Fill,
 * Rod and Sparkle leave their pen and brush set on the painter, so a caller that strokes plain
 * lines afterwards sets its own pen first. DrawItemShape chooses the family drawer by where the
 * shape falls in TArtShape's order.
 */
#include "tools/sample/ArtKit.h"

#include <QPen>
#include <vector>

QColor Rgb(std::uint32_t rgb) {
    // Unpacks a 0xRRGGBB value, dropping any bits above the low 24; for example 0x8a1a1a gives
    // (138, 26, 26).
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QColor Tone(const QColor& colour, int percent) {
    // Darkening passes the inverse factor so that percent keeps meaning a fraction: Tone(c, 55)
    // calls darker(10000 / 55 = 181), which brings the value to about 55%.
    return percent >= 100 ? colour.lighter(percent) : colour.darker(100 * 100 / percent);
}

QColor Outline(const QColor& colour) {
    QColor dark = Tone(colour, 40);
    // Black things still need a rim that reads against the black background of the item art.
    return dark.value() < 20 ? QColor(24, 22, 20) : dark;
}

QPainterPath Polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

QLinearGradient Sheen(QPointF from, QPointF to, const QColor& colour) {
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0.0, Tone(colour, 160));
    gradient.setColorAt(0.45, colour);
    gradient.setColorAt(1.0, Tone(colour, 55));
    return gradient;
}

QRadialGradient Dome(const QRectF& bounds, const QColor& colour) {
    // The highlight sits 35% across and 30% down the bounds, and the radius is 0.85 of the longer
    // side, so the lower right reaches the shadow stop.
    const QPointF light(bounds.left() + bounds.width() * 0.35,
                        bounds.top() + bounds.height() * 0.3);
    QRadialGradient gradient(light, std::max(bounds.width(), bounds.height()) * 0.85, light);
    gradient.setColorAt(0.0, Tone(colour, 170));
    gradient.setColorAt(0.5, colour);
    gradient.setColorAt(1.0, Tone(colour, 50));
    return gradient;
}

void Fill(QPainter& p, const QPainterPath& path, const QBrush& brush, const QColor& outline) {
    p.setPen(QPen(Outline(outline), 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(brush);
    p.drawPath(path);
}

void FillRect(QPainter& p, const QRectF& rect, const QBrush& brush, const QColor& outline) {
    QPainterPath path;
    path.addRect(rect);
    Fill(p, path, brush, outline);
}

void FillEllipse(QPainter& p, const QRectF& rect, const QBrush& brush, const QColor& outline) {
    QPainterPath path;
    path.addEllipse(rect);
    Fill(p, path, brush, outline);
}

void Rod(QPainter& p, const QPainterPath& path, qreal width, const QColor& colour) {
    p.setBrush(Qt::NoBrush);
    // Draws three passes: a dark rim 1.8 wider than the rod, then the body over it, then a
    // highlight 30% as wide shifted up-left by 20% of the width. Only the shift is undone by
    // save/restore, so the body pen stays set afterwards.
    p.setPen(QPen(Outline(colour), width + 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.save();
    p.translate(-width * 0.2, -width * 0.2);
    p.setPen(QPen(Tone(colour, 150), width * 0.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.restore();
}

void Rod(QPainter& p, QPointF from, QPointF to, qreal width, const QColor& colour) {
    QPainterPath path(from);
    path.lineTo(to);
    Rod(p, path, width, colour);
}

void GroundShadow(QPainter& p, const QRectF& rect) {
    QRadialGradient gradient(rect.center(), rect.width() / 2);
    gradient.setColorAt(0.0, QColor(0, 0, 0, 110));
    gradient.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.save();
    p.translate(rect.center());
    // Draws a circle of radius width/2 and squashes it vertically about the centre by
    // height/width, so a 40 by 10 rect gets a 40 by 10 ellipse whose radial fade stays even.
    p.scale(1.0, rect.height() / rect.width());
    p.translate(-rect.center());
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(rect.center(), rect.width() / 2, rect.width() / 2);
    p.restore();
}

void Sparkle(QPainter& p, QPointF centre, qreal size) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    const qreal t = size * 0.18;
    p.drawPath(
        Polygon({centre + QPointF(0, -size), centre + QPointF(t, -t), centre + QPointF(size, 0),
                 centre + QPointF(t, t), centre + QPointF(0, size), centre + QPointF(-t, t),
                 centre + QPointF(-size, 0), centre + QPointF(-t, -t)}));
}

void Leaf(QPainter& p, QPointF base, qreal angle, qreal length, const QColor& green) {
    p.save();
    p.translate(base);
    p.rotate(angle);
    QPainterPath leaf(QPointF(0, 0));
    leaf.quadTo(length * 0.35, -length * 0.5, 0, -length);
    leaf.quadTo(-length * 0.35, -length * 0.5, 0, 0);
    Fill(p, leaf, Sheen({-length * 0.3, 0}, {length * 0.3, 0}, green), green);
    p.setPen(QPen(Tone(green, 60), 0.5));
    p.drawLine(QPointF(0, 0), QPointF(0, -length * 0.85));
    p.restore();
}

QColor Contrast(const QColor& colour, TSampleRandom& random) {
    static const std::vector<std::uint32_t> heraldic{0xb02020, 0x2040a0, 0xe0b020,
                                                     0x207030, 0xeeeeea, 0x602080};
    const QColor chosen = Rgb(random.Pick(heraldic));
    // Sums the per-channel differences and keeps a pick at least 150 away. Otherwise the result
    // goes by lightness: for Gold (226, 180, 42) against a pick of 0xe0b020 the distance is 2 + 4
    // + 10 = 16, and Gold's lightness of 134 is not above 140, so the near-white comes back.
    const int distance = std::abs(chosen.red() - colour.red()) +
                         std::abs(chosen.green() - colour.green()) +
                         std::abs(chosen.blue() - colour.blue());
    if (distance >= 150) return chosen;
    return colour.lightness() > 140 ? Rgb(0x8a1a1a) : Rgb(0xeeeeea);
}

void DrawItemShape(QPainter& p, TArtShape shape, const QColor& main, TSampleRandom& random) {
    // Relies on TArtShape's declaration order: Sword to Scissors are weapons, Shield to Sash
    // wearables, Potion to Mortar goods, and the rest household. A new shape must be declared
    // inside its family's range.
    if (shape <= TArtShape::Scissors)
        DrawWeapon(p, shape, main, random);
    else if (shape <= TArtShape::Sash)
        DrawWearable(p, shape, main, random);
    else if (shape <= TArtShape::Mortar)
        DrawGoods(p, shape, main, random);
    else
        DrawHousehold(p, shape, main, random);
}
