#pragma once
// The small set of strokes every item picture is drawn with: shaded fills with a dark outline,
// light from the upper left, in the style of hand-pixelled game item art.
//
// Shapes are drawn in a 64-unit box centred on the origin (x and y from -32 to 32, y down); the
// caller scales that box to the picture.
#include "tools/sample/ArtShape.h"
#include "tools/sample/SampleRandom.h"

#include <QColor>
#include <QGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <cstdint>
#include <initializer_list>

QColor Rgb(std::uint32_t rgb);
// percent > 100 lightens, < 100 darkens.
QColor Tone(const QColor& colour, int percent);
QColor Outline(const QColor& colour);

QPainterPath Polygon(std::initializer_list<QPointF> points);

// Light at `from`, the colour itself in the middle, shadow at `to`.
QLinearGradient Sheen(QPointF from, QPointF to, const QColor& colour);
// A rounded body lit from the upper left.
QRadialGradient Dome(const QRectF& bounds, const QColor& colour);

// Fills the path and draws its outline in the dark of `outline`.
void Fill(QPainter& p, const QPainterPath& path, const QBrush& brush, const QColor& outline);
void FillRect(QPainter& p, const QRectF& rect, const QBrush& brush, const QColor& outline);
void FillEllipse(QPainter& p, const QRectF& rect, const QBrush& brush, const QColor& outline);

// A line of the given width with a dark rim and a thin highlight, for hafts, cords and bands.
void Rod(QPainter& p, const QPainterPath& path, qreal width, const QColor& colour);
void Rod(QPainter& p, QPointF from, QPointF to, qreal width, const QColor& colour);

// The soft shadow under a thing that stands on the ground.
void GroundShadow(QPainter& p, const QRectF& rect);

// A leaf growing from `base` in the direction `angle` (degrees clockwise from up).
void Leaf(QPainter& p, QPointF base, qreal angle, qreal length, const QColor& green);

// A small star of light on polished metal, glass and gems.
void Sparkle(QPainter& p, QPointF centre, qreal size);

// Colours the families share.
namespace ArtColours {
inline const QColor Wood = QColor(0x8b, 0x5a, 0x2b);
inline const QColor Leather = QColor(0x5e, 0x3c, 0x22);
inline const QColor Steel = QColor(0xb8, 0xc0, 0xca);
inline const QColor Gold = QColor(0xe2, 0xb4, 0x2a);
inline const QColor Parchment = QColor(0xe8, 0xdc, 0xb0);
inline const QColor Bone = QColor(0xe8, 0xe0, 0xc8);
} // namespace ArtColours

// A heraldic colour that stands out against the given one.
QColor Contrast(const QColor& colour, TSampleRandom& random);

// The families, each drawing the shapes of its part of TArtShape.
void DrawWeapon(QPainter& p, TArtShape shape, const QColor& main, TSampleRandom& random);
void DrawWearable(QPainter& p, TArtShape shape, const QColor& main, TSampleRandom& random);
void DrawGoods(QPainter& p, TArtShape shape, const QColor& main, TSampleRandom& random);
void DrawHousehold(QPainter& p, TArtShape shape, const QColor& main, TSampleRandom& random);

// Any shape, by its family.
void DrawItemShape(QPainter& p, TArtShape shape, const QColor& main, TSampleRandom& random);
