/*
 * Defines each icon as a list of shapes in box units, each filled or stroked, and paints them
 * scaled to a requested size in one colour. shapes is evaluated again on every paint, so the SVG
 * path strings are parsed each time.
 */
#include "GlyphShapes.h"

#include "SvgPath.h"

#include <QPainter>

namespace corvel::GlyphShapes {

namespace {

// Shapes built from path data are always stroked, never filled.
Shape svg(const char *d, double width, Qt::PenCapStyle cap)
{
    return {SvgPath::parse(QString::fromLatin1(d)), false, width, cap};
}

QPainterPath circlePath(double cx, double cy, double r)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

Shape strokedCircle(double cx, double cy, double r, double width)
{
    return {circlePath(cx, cy, r), false, width, Qt::FlatCap};
}

// The width of 0 goes unused, since paint fills these shapes instead of stroking them.
Shape filledCircle(double cx, double cy, double r) { return {circlePath(cx, cy, r), true, 0, Qt::FlatCap}; }

} // namespace

// "search" is drawn in a smaller box, so at the same size it scales up by 16/14 relative to the
// others.
double box(const QString &kind) { return kind == u"search" ? 14 : 16; }

QList<Shape> shapes(const QString &kind)
{
    if (kind == u"idea")
        return {svg("M8 1.9a4.4 4.4 0 0 0-2.5 8.02v1.33h5V9.92A4.4 4.4 0 0 0 8 1.9Z", 1.35, Qt::FlatCap),
                svg("M6.3 13.3h3.4M6.9 14.7h2.2", 1.35, Qt::RoundCap)};
    if (kind == u"loop")
        return {strokedCircle(8, 8, 6.3, 1.4),
                svg("M6.2 6.15a1.85 1.85 0 1 1 1.85 1.9v1.15", 1.4, Qt::RoundCap),
                filledCircle(8.05, 11.5, 0.78)};
    if (kind == u"back")
        return {svg("M10.2 2.6L4.8 8l5.4 5.4", 1.7, Qt::RoundCap)};
    if (kind == u"refresh")
        return {svg("M14 8a6 6 0 1 1-1.85-4.33", 1.5, Qt::RoundCap),
                svg("M14.2 1.6v3.2h-3.2", 1.5, Qt::RoundCap)};
    if (kind == u"window") {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(1.5, 3, 13, 10), 2.2, 2.2);
        return {{frame, false, 1.4, Qt::FlatCap}, svg("M6 3v10", 1.4, Qt::FlatCap)};
    }
    if (kind == u"plus")
        return {svg("M8 2.2v11.6M2.2 8h11.6", 1.6, Qt::RoundCap)};
    if (kind == u"clock")
        return {strokedCircle(8, 8, 6.3, 1.35), svg("M8 4.4V8l2.4 1.5", 1.35, Qt::RoundCap)};
    if (kind == u"cloud")
        return {svg("M4.6 12.4a3.1 3.1 0 0 1-.35-6.18 4 4 0 0 1 7.72-.7 2.94 2.94 0 0 1-.37 6.88H4.6Z",
                    1.35, Qt::RoundCap)};
    if (kind == u"search")
        return {strokedCircle(6.2, 6.2, 4.4, 1.5), svg("M9.6 9.6l2.9 2.9", 1.5, Qt::RoundCap)};
    if (kind == u"ellipsis")
        return {filledCircle(3.4, 8, 1.1), filledCircle(8, 8, 1.1), filledCircle(12.6, 8, 1.1)};
    // An unknown kind gives no shapes, so paint draws nothing for it.
    return {};
}

void paint(QPainter &painter, const QString &kind, double size, const QColor &color)
{
    // For example, size 24 with a box of 16 gives a scale of 1.5, so a 1.35 line becomes a
    // 2.025-pixel pen.
    const double scale = size / box(kind);
    QTransform scaling;
    scaling.scale(scale, scale);
    // save and restore keep the antialiasing hint from leaking into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Shape &shape : shapes(kind)) {
        // The path is scaled instead of the painter, so the pen width is scaled explicitly by the
        // same factor.
        const QPainterPath path = scaling.map(shape.path);
        if (shape.fill) {
            QPainterPath filled = path;
            // The winding rule fills overlapping subpaths solidly instead of leaving odd-even
            // holes.
            filled.setFillRule(Qt::WindingFill);
            painter.fillPath(filled, color);
        } else {
            QPen pen(color, shape.lineWidth * scale, Qt::SolidLine, shape.cap, Qt::RoundJoin);
            pen.setMiterLimit(10);
            painter.strokePath(path, pen);
        }
    }
    painter.restore();
}

} // namespace corvel::GlyphShapes
