/*
 * Checks SvgPath's tokenizer and its parser from SVG path data to QPainterPath. Token lists are
 * compared directly and parsed paths as rounded (type, x, y) triples. Arcs come out as runs of
 * line segments, so they are checked through segment counts and point geometry. The last group
 * only requires that odd input leaves every coordinate finite.
 */
#include "SvgPath.h"

#include <QTest>

using namespace corvel;
using Token = SvgPath::Token;
using Tokens = QList<Token>;

// Needed so QTest can hold a token list in a data column.
Q_DECLARE_METATYPE(Tokens)

namespace {
// A command token carries a character and 0; a number token carries no character.
Token c(char command) { return {QChar(command), 0}; }
Token n(double value) { return {std::nullopt, value}; }

// The path's elements as (type, x, y) triples, rounded to 1e-6.
QList<QList<double>> elements(const QPainterPath &path)
{
    QList<QList<double>> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        out.append({double(e.type), std::round(e.x * 1e6) / 1e6, std::round(e.y * 1e6) / 1e6});
    }
    return out;
}

// Counts line segments, which is how arcs show their detail.
int lineCount(const QPainterPath &path)
{
    int lines = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        lines += path.elementAt(i).type == QPainterPath::LineToElement;
    return lines;
}
} // namespace

class TestSvgPath : public QObject
{
    Q_OBJECT
private slots:
    void tokenize_data()
    {
        QTest::addColumn<QString>("d");
        QTest::addColumn<Tokens>("tokens");
        QTest::newRow("idea head") << "M8 1.9a4.4 4.4 0 0 0-2.5 8.02v1.33"
                                   << Tokens{c('M'), n(8), n(1.9), c('a'), n(4.4), n(4.4), n(0), n(0), n(0), n(-2.5), n(8.02), c('v'), n(1.33)};
        // A minus sign or a second decimal point starts a new number.
        QTest::newRow("minus splits") << "-.35-6.18" << Tokens{n(-0.35), n(-6.18)};
        QTest::newRow("second point splits") << "1.5.5" << Tokens{n(1.5), n(0.5)};
        QTest::newRow("exponent") << "1e-3" << Tokens{n(0.001)};
        QTest::newRow("empty separators") << "1,,2" << Tokens{n(1), n(2)};
        // 01.5 reads as the single number 1.5, so arc flags written together are not split apart.
        QTest::newRow("flags run together") << "0 01.5" << Tokens{n(0), n(1.5)};
        // An unreadable number becomes 0 and the rest up to the next separator is dropped: M1#2 3
        // yields M, 0, 3.
        QTest::newRow("unreadable number") << "M1#2 3" << Tokens{c('M'), n(0), n(3)};
        QTest::newRow("letters are commands") << "M1x 2" << Tokens{c('M'), n(1), c('x'), n(2)};
        // An e straight after a command is itself a command, not an exponent.
        QTest::newRow("e after a command") << "Me" << Tokens{c('M'), c('e')};
        QTest::newRow("plus sign") << "+3" << Tokens{n(3)};
        QTest::newRow("newline and tab") << "1\n2\t3" << Tokens{n(1), n(2), n(3)};
    }

    void tokenize()
    {
        QFETCH(QString, d);
        QFETCH(Tokens, tokens);
        QCOMPARE(SvgPath::tokenize(d), tokens);
    }

    void parse_data()
    {
        using E = QList<QList<double>>;
        const double M = QPainterPath::MoveToElement, L = QPainterPath::LineToElement;
        QTest::addColumn<QString>("d");
        QTest::addColumn<E>("expected");
        QTest::newRow("move, vertical, relative line") << "M8 4.4V8l2.4 1.5" << E{{M, 8, 4.4}, {L, 8, 8}, {L, 10.4, 9.5}};
        QTest::newRow("two horizontal segments") << "M6.3 13.3h3.4M6.9 14.7h2.2" << E{{M, 6.3, 13.3}, {L, 9.7, 13.3}, {M, 6.9, 14.7}, {L, 9.1, 14.7}};
        // Extra pairs after M or m become lines, relative for m: m1 1 2 2 moves to 1,1 and lines
        // to 3,3.
        QTest::newRow("implicit lines after M") << "M1 1 2 2 3 3" << E{{M, 1, 1}, {L, 2, 2}, {L, 3, 3}};
        QTest::newRow("implicit relative lines after m") << "m1 1 2 2" << E{{M, 1, 1}, {L, 3, 3}};
        QTest::newRow("zero radius arc is a line") << "M0 0A0 3 0 0 1 4 2" << E{{M, 0, 0}, {L, 4, 2}};
        // Z draws back to the subpath start and leaves the pen there, so the relative l starts a
        // new subpath at 1,1.
        QTest::newRow("close returns to the start") << "M1 1L5 1L5 5Zl1 0" << E{{M, 1, 1}, {L, 5, 1}, {L, 5, 5}, {L, 1, 1}, {M, 1, 1}, {L, 2, 1}};
        QTest::newRow("Q, T and S draw nothing") << "M1 1Q2 2 3 3T4 4S5 5 6 6L7 7" << E{{M, 1, 1}, {L, 7, 7}};
        // Each control point is offset from 1,1: 1 0, 2 1 and 3 3 give 2,1, 3,2 and 4,4.
        QTest::newRow("cubic relative") << "M1 1c1 0 2 1 3 3" << E{{M, 1, 1}, {QPainterPath::CurveToElement, 2, 1}, {QPainterPath::CurveToDataElement, 3, 2}, {QPainterPath::CurveToDataElement, 4, 4}};
    }

    void parse()
    {
        using E = QList<QList<double>>;
        QFETCH(QString, d);
        QFETCH(E, expected);
        QCOMPARE(elements(SvgPath::parse(d)), expected);
    }

    void arcs()
    {
        // A radius 1 half circle from 0,0 to 2,0 becomes 16 segments ending exactly at 2,0.
        const QPainterPath half = SvgPath::parse(u"M0 0A1 1 0 0 1 2 0");
        QCOMPARE(lineCount(half), 16);
        const QPointF end = half.currentPosition();
        QVERIFY(qAbs(end.x() - 2) < 1e-9 && qAbs(end.y()) < 1e-9);
        // Sweep flag 1 with y growing downwards goes through the top... or bottom: check one point.
        const QPointF middle = half.elementAt(8);
        QVERIFY(qAbs(middle.x() - 1) < 1e-9 && qAbs(qAbs(middle.y()) - 1) < 1e-9);

        // A tiny sweep gives 2 segments where the half circle gave 16.
        QCOMPARE(lineCount(SvgPath::parse(u"M0 0A10 10 0 0 1 0.01 0")), 2);

        // Radii too small for the end points are scaled up: a half circle of radius 2 around (2, 0).
        const QPainterPath scaled = SvgPath::parse(u"M0 0A0.5 0.5 0 0 1 4 0");
        QCOMPARE(lineCount(scaled), 16);
        // Every point after the move lies at distance 2 from 2,0.
        for (int i = 1; i < scaled.elementCount(); ++i) {
            const QPointF p = scaled.elementAt(i);
            QVERIFY(qAbs(std::hypot(p.x() - 2, p.y()) - 2) < 1e-9);
        }

        QCOMPARE(elements(SvgPath::parse(u"M0 0A1 1 30 0 1 2 0")), elements(half)); // rotation ignored
    }

    // Only finiteness is checked; any element list is accepted for these inputs.
    void unspecifiedInputsEndNormally_data()
    {
        QTest::addColumn<QString>("d");
        QTest::newRow("numbers after Z") << "M1 1L2 2Z 3 4 5";
        QTest::newRow("numbers run out") << "M1 1L2";
        QTest::newRow("arc to its own start") << "M1 1A2 2 0 0 1 1 1";
        QTest::newRow("garbage") << "%%%M--..ee,,zZ";
        QTest::newRow("only numbers") << "1 2 3";
    }

    void unspecifiedInputsEndNormally()
    {
        QFETCH(QString, d);
        const QPainterPath path = SvgPath::parse(d);
        for (int i = 0; i < path.elementCount(); ++i)
            QVERIFY(std::isfinite(path.elementAt(i).x) && std::isfinite(path.elementAt(i).y));
    }
};

QTEST_GUILESS_MAIN(TestSvgPath)
#include "tst_svgpath.moc"
