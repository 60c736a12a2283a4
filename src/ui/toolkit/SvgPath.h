#pragma once

#include <QList>
#include <QPainterPath>
#include <QStringView>
#include <optional>

// Reader of SVG path data for the app's glyphs: M/L/H/V/C/A/Z (absolute and relative), with
// implicit repetition. Arcs become polylines; other commands and their numbers are skipped.
// Never fails: unreadable numbers read as 0.
namespace corvel::SvgPath {

struct Token
{
    std::optional<QChar> command;
    double value = 0;
    bool operator==(const Token &) const = default;
};

QList<Token> tokenize(QStringView d);
QPainterPath parse(QStringView d);

// Appends the arc from `from` to `to` as line segments (rotation is not supported).
void arcTo(QPainterPath &path, QPointF from, QPointF to, double rx, double ry, bool largeArc,
           bool sweep);

} // namespace corvel::SvgPath
