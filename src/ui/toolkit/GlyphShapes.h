#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QString>

class QPainter;

// The app's ten icons as shape lists in a small box (16 units, 14 for "search"), painted
// scaled into a size x size square in one colour.
namespace corvel::GlyphShapes {

struct Shape
{
    QPainterPath path;      // in box units
    bool fill = false;      // else stroked
    double lineWidth = 0;   // box units
    Qt::PenCapStyle cap = Qt::FlatCap;
};

inline const QStringList kinds{"idea",  "loop",  "back",  "refresh", "window",
                               "plus",  "clock", "cloud", "search",  "ellipsis"};

double box(const QString &kind);
QList<Shape> shapes(const QString &kind); // empty for an unknown kind

// Paints the kind centred in a size x size square whose top-left corner is the origin.
void paint(QPainter &painter, const QString &kind, double size, const QColor &color);

} // namespace corvel::GlyphShapes
