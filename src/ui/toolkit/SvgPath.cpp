/*
 * Turns SVG path data into a QPainterPath in two passes. tokenize splits the text into command
 * letters and numbers, and parse walks those tokens while keeping a current point and the start of
 * the subpath. Lowercase commands are relative to the current point. arcTo approximates each arc
 * as line segments on an axis-aligned ellipse, after converting the endpoint form into a centre
 * and an angle range.
 */
#include "SvgPath.h"

#include <QtMath>
#include <charconv>
#include <cmath>

namespace corvel::SvgPath {

namespace {

// The whole buffer must be consumed, or the result is 0: "1.5x" reads as 0. "+1.5" is accepted on
// a second try, while "+-1" and "++1" read as 0.
double toNumber(const std::string &buffer)
{
    double value = 0;
    const char *end = buffer.data() + buffer.size();
    const auto [stop, error] = std::from_chars(buffer.data(), end, value);
    // from_chars takes no leading '+'; the C locale reader does.
    if (error != std::errc() || stop != end) {
        if (buffer.size() > 1 && buffer[0] == '+') {
            const auto [stop2, error2] = std::from_chars(buffer.data() + 1, end, value);
            if (error2 == std::errc() && stop2 == end && buffer[1] != '-' && buffer[1] != '+')
                return value;
        }
        return 0;
    }
    return value;
}

// Returns a signed angle: it is negative when the cross product a x b is negative. A zero-length
// vector gives 0.
double angleBetween(QPointF a, QPointF b)
{
    const double dot = a.x() * b.x() + a.y() * b.y();
    const double lengths = std::sqrt((a.x() * a.x() + a.y() * a.y()) * (b.x() * b.x() + b.y() * b.y()));
    // The clamp keeps rounding from pushing acos outside its domain.
    const double cosine = lengths == 0 ? 1.0 : std::clamp(dot / lengths, -1.0, 1.0);
    const double angle = std::acos(cosine);
    return a.x() * b.y() < a.y() * b.x() ? -angle : angle;
}

} // namespace

QList<Token> tokenize(QStringView d)
{
    QList<Token> tokens;
    std::string buffer;
    auto flush = [&] {
        if (!buffer.empty()) {
            tokens.append({std::nullopt, toNumber(buffer)});
            buffer.clear();
        }
    };
    for (const QChar c : d) {
        if (c.isLetter()) {
            // An 'e' after digits is an exponent, as in "1e-3". An 'e' with nothing pending, and
            // every other letter including 'E', is a command.
            if (c == u'e' && !buffer.empty()) {
                buffer += 'e';
            } else {
                flush();
                tokens.append({c, 0});
            }
        } else if (c == u'-') {
            // A minus starts a new number unless it follows an exponent: "1-2" gives 1 and -2,
            // while "1e-2" stays one number.
            if (!buffer.empty() && buffer.back() != 'e')
                flush();
            buffer += '-';
        } else if (c == u'.') {
            // A second dot starts a new number: "1.5.5" gives 1.5 and 0.5.
            if (buffer.find('.') != std::string::npos)
                flush();
            buffer += '.';
        } else if (c == u',' || c == u' ' || c == u'\n' || c == u'\t') {
            flush();
        } else {
            // Anything else goes into the number, where it makes the number read as 0.
            const char16_t u = c.unicode();
            // A non-ASCII character becomes '?', so the number holding it reads as 0.
            buffer += u < 0x80 ? char(u) : '?';
        }
    }
    flush();
    return tokens;
}

void arcTo(QPainterPath &path, QPointF from, QPointF to, double rx, double ry, bool largeArc,
           bool sweep)
{
    if (from == to)
        return; // no arc joins a point to itself
    // A zero radius turns the arc into a straight line.
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    const double x1p = (from.x() - to.x()) / 2;
    const double y1p = (from.y() - to.y()) / 2;
    // Squaring makes the sign of the radii irrelevant here. When lambda is above 1 the radii
    // cannot reach the end point, so they are scaled by sqrt(lambda); the ellipse then just fits
    // and its centre is the midpoint.
    const double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double rx2 = rx * rx, ry2 = ry * ry;
    const double denominator = rx2 * y1p * y1p + ry2 * x1p * x1p;
    double q = denominator == 0 ? 0 : (rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p) / denominator;
    // The value is clamped at zero so that rounding cannot make sqrt return NaN.
    if (q < 0)
        q = 0;
    double k = std::sqrt(q);
    // The two flags pick which of the two possible centres is used: equal flags take the negative
    // root.
    if (largeArc == sweep)
        k = -k;
    const double cxp = k * rx * y1p / ry;
    const double cyp = -k * ry * x1p / rx;
    const double cx = (from.x() + to.x()) / 2 + cxp;
    const double cy = (from.y() + to.y()) / 2 + cyp;
    // These are the start and end directions from the centre, measured on the unit ellipse.
    const QPointF u((x1p - cxp) / rx, (y1p - cyp) / ry);
    const QPointF v((-x1p - cxp) / rx, (-y1p - cyp) / ry);
    const double theta1 = angleBetween({1, 0}, u);
    double delta = angleBetween(u, v);
    // The sign of delta is forced to match the sweep flag: a sweep of 1 runs in the positive angle
    // direction and a sweep of 0 in the negative.
    if (!sweep && delta > 0)
        delta -= 2 * M_PI;
    else if (sweep && delta < 0)
        delta += 2 * M_PI;
    // One segment per pi/16, with at least 2: a half turn gives 16. The last point is computed
    // from the final angle and lands on `to` up to rounding.
    const int segments = std::max(int(std::ceil(std::abs(delta) / (M_PI / 16))), 2);
    for (int i = 1; i <= segments; ++i) {
        const double angle = theta1 + delta * i / segments;
        path.lineTo(cx + rx * std::cos(angle), cy + ry * std::sin(angle));
    }
}

QPainterPath parse(QStringView d)
{
    const QList<Token> tokens = tokenize(d);
    QPainterPath path;
    qsizetype i = 0;
    QChar command = u' ';
    QPointF current(0, 0);
    QPointF subpathStart(0, 0);
    // Past the end take returns 0, so data that stops early reads its missing numbers as 0.
    auto take = [&] { return i < tokens.size() ? tokens[i++].value : 0.0; };

    while (i < tokens.size()) {
        // When a number comes where a command is expected, the previous command repeats.
        if (tokens[i].command) {
            command = *tokens[i].command;
            ++i;
        }
        const bool relative = command.isLower();
        const QPointF origin = relative ? current : QPointF(0, 0);
        switch (command.toLower().unicode()) {
        case u'm': {
            const double x = take(), y = take();
            current = origin + QPointF(x, y);
            path.moveTo(current);
            subpathStart = current;
            // Coordinate pairs after a moveto are read as lineto commands of the same kind.
            command = relative ? u'l' : u'L';
            break;
        }
        case u'l': {
            const double x = take(), y = take();
            current = origin + QPointF(x, y);
            path.lineTo(current);
            break;
        }
        case u'h':
            current.setX(relative ? current.x() + take() : take());
            path.lineTo(current);
            break;
        case u'v':
            current.setY(relative ? current.y() + take() : take());
            path.lineTo(current);
            break;
        case u'c': {
            const double x1 = take(), y1 = take(), x2 = take(), y2 = take(), x = take(), y = take();
            const QPointF end = origin + QPointF(x, y);
            // In the relative form, the control points share the start point as origin with the
            // end point.
            path.cubicTo(origin + QPointF(x1, y1), origin + QPointF(x2, y2), end);
            current = end;
            break;
        }
        case u'a': {
            const double rx = take(), ry = take();
            take(); // rotation: every arc is axis-aligned
            const bool largeArc = take() != 0;
            const bool sweep = take() != 0;
            const double x = take(), y = take();
            const QPointF end = origin + QPointF(x, y);
            arcTo(path, current, end, rx, ry, largeArc, sweep);
            current = end;
            break;
        }
        case u'z':
            path.closeSubpath();
            current = subpathStart;
            // Z takes no numbers; a stray one after it is dropped so the reader always moves on.
            if (i < tokens.size() && !tokens[i].command)
                ++i;
            break;
        default:
            // This also covers a number before any command, while the command is still ' '. One
            // token is skipped per pass.
            ++i; // unsupported command: its numbers are skipped one by one
            break;
        }
    }
    return path;
}

} // namespace corvel::SvgPath
