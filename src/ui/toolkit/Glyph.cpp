/*
 * QML item that paints one GlyphShapes kind centred in its own area. Each setter ignores an
 * unchanged value; otherwise it emits its signal and schedules a repaint with update(). The
 * implicit size follows glyphSize, so a layout that gives no size gets a square of that side.
 */
#include "Glyph.h"

#include "GlyphShapes.h"

#include <QPainter>

namespace corvel {

Glyph::Glyph(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(m_size, m_size);
}

void Glyph::setKind(const QString &kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit kindChanged();
    update();
}

void Glyph::setGlyphSize(qreal size)
{
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    setImplicitSize(size, size);
    emit glyphSizeChanged();
    update();
}

void Glyph::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void Glyph::paint(QPainter *painter)
{
    // The glyph is centred by translation: an item 24 wide with a size of 16 is offset by 4. An
    // item smaller than the glyph gives a negative offset, and the glyph overhangs.
    painter->translate((width() - m_size) / 2, (height() - m_size) / 2);
    GlyphShapes::paint(*painter, m_kind, m_size, m_color);
}

} // namespace corvel
