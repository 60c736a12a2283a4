/*
 * Checks vector glyph painting and the brand mark images by rendering into transparent ARGB images
 * and reading pixel alpha. render() paints one glyph kind at a size, with an optional empty
 * margin. inkedPixels() counts pixels that are not fully transparent in a rectangle, and
 * columnInk() sums coverage down one column to measure stroke thickness. contactSheet writes every
 * glyph into ARTIFACT_DIR for people to inspect.
 */
#include "BrandMark.h"
#include "GlyphShapes.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>

using namespace corvel;

namespace {

// The margin adds an empty border on every side, and the painter is shifted by it, so anything
// drawn outside the size square lands in the border. For example, size 32 with margin 8 gives a
// 48x48 image with the square starting at (8, 8).
QImage render(const QString &kind, int size, int margin = 0)
{
    QImage image(size + 2 * margin, size + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(margin, margin);
    GlyphShapes::paint(painter, kind, size, Qt::black);
    return image;
}

// QRect's right() and bottom() are its last pixels, so the loops are inclusive and QRect(0, 0, 1,
// 14) scans exactly column 0. Any alpha above zero counts, faint antialiasing included.
int inkedPixels(const QImage &image, QRect area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

// Summed coverage along one column: the thickness of whatever the column crosses.
double columnInk(const QImage &image, int x)
{
    double ink = 0;
    for (int y = 0; y < image.height(); ++y)
        ink += qAlpha(image.pixel(x, y)) / 255.0;
    return ink;
}

} // namespace

class TestGlyphs : public QObject
{
    Q_OBJECT
private slots:
    void everyKindDrawsInsideItsSquare_data()
    {
        QTest::addColumn<QString>("kind");
        // One data row per entry in GlyphShapes::kinds, named after the kind.
        for (const QString &kind : GlyphShapes::kinds)
            QTest::newRow(qPrintable(kind)) << kind;
    }

    void everyKindDrawsInsideItsSquare()
    {
        QFETCH(QString, kind);
        const int margin = 8;
        const QImage image = render(kind, 32, margin);
        const QRect square(margin, margin, 32, 32);
        const int inside = inkedPixels(image, square);
        // More than 20 inked pixels rules out a blank glyph. A whole-image count equal to the
        // inside count means nothing spilled into the margin.
        QVERIFY2(inside > 20, qPrintable(QString("%1 drew %2 pixels").arg(kind).arg(inside)));
        QCOMPARE(inkedPixels(image, image.rect()), inside);
    }

    void strokesScaleWithTheSize()
    {
        // The plus sign's horizontal bar, crossed by a column away from the vertical bar.
        const double at16 = columnInk(render("plus", 16), 4);
        // x 8 at size 32 is the same relative spot as x 4 at size 16, a quarter of the way across.
        const double at32 = columnInk(render("plus", 32), 8);
        // Stroke thickness must grow in proportion to size: 1.6 / 16 = 3.2 / 32 = 0.1 px per pixel
        // of size, within 0.2.
        QVERIFY2(qAbs(at16 - 1.6) < 0.2, qPrintable(QString::number(at16)));
        QVERIFY2(qAbs(at32 - 3.2) < 0.2, qPrintable(QString::number(at32)));
    }

    void searchUsesItsSmallerBox()
    {
        QCOMPARE(GlyphShapes::box("search"), 14.0);
        QCOMPARE(GlyphShapes::box("idea"), 16.0);
        // At size 14 the search glyph is drawn at scale 1: its ring spans x 1.8 .. 10.6.
        const QImage image = render("search", 14);
        // Column 0 must stay empty while column 1 has ink, which holds only if the glyph is drawn
        // unscaled at this size.
        QCOMPARE(inkedPixels(image, QRect(0, 0, 1, 14)), 0);
        QVERIFY(inkedPixels(image, QRect(1, 5, 1, 3)) > 0);
    }

    void brandMarkIsSharpAtTwice()
    {
        const QImage one = BrandMark::image(1);
        const QImage two = BrandMark::image(2);
        // The 2x image has twice the pixels in each direction but the same device-independent
        // size, so its device pixel ratio is 2.
        QCOMPARE(one.size(), QSize(18, 18));
        QCOMPARE(two.size(), QSize(36, 36));
        QCOMPARE(two.deviceIndependentSize(), QSizeF(18, 18));
        QVERIFY(qAlpha(two.pixel(18, 18)) == 255); // the centre dot is solid
        // The corner of the 2x image stays fully transparent.
        QVERIFY(qAlpha(two.pixel(1, 1)) == 0);
        QVERIFY(BrandMark::menuBarImage().isMask());
        QCOMPARE(BrandMark::menuBarImage().availableSizes().size(), 2);
    }

    void contactSheet()
    {
        // All glyphs at 32 px and the brand mark at 1x and 2x, saved for people to look at.
        const int cell = 48;
        // One 48 px cell per glyph kind, plus two more for the brand mark at 1x and 2x.
        QImage sheet(cell * (GlyphShapes::kinds.size() + 2), cell, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        for (int i = 0; i < GlyphShapes::kinds.size(); ++i) {
            painter.save();
            painter.translate(i * cell + 8, 8);
            GlyphShapes::paint(painter, GlyphShapes::kinds[i], 32, QColor(10, 111, 255));
            painter.restore();
        }
        // The 18 px mark is centred in its cell: (48 - 18) / 2 = 15. The 2x mark is drawn into a
        // 36 px square: (48 - 36) / 2 = 6.
        painter.drawImage(QPointF(GlyphShapes::kinds.size() * cell + 15, 15), BrandMark::image(1));
        painter.drawImage(QRectF((GlyphShapes::kinds.size() + 1) * cell + 6, 6, 36, 36), BrandMark::image(2));
        // Ending the painter before saving makes sure all painting is done on the image.
        painter.end();
        QVERIFY(QDir().mkpath(ARTIFACT_DIR));
        QVERIFY(sheet.save(ARTIFACT_DIR "/glyphs.png"));
    }
};

QTEST_MAIN(TestGlyphs)
#include "tst_glyphs.moc"
