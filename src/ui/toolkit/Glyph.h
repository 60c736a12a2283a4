#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace corvel {

// One of the app's icons (GlyphShapes::kinds), drawn in a glyphSize x glyphSize square centred
// in the item, in `color`.
class Glyph : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(qreal glyphSize READ glyphSize WRITE setGlyphSize NOTIFY glyphSizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit Glyph(QQuickItem *parent = nullptr);

    QString kind() const { return m_kind; }
    void setKind(const QString &kind);
    qreal glyphSize() const { return m_size; }
    void setGlyphSize(qreal size);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

signals:
    void kindChanged();
    void glyphSizeChanged();
    void colorChanged();

private:
    QString m_kind = QStringLiteral("idea");
    qreal m_size = 16;
    QColor m_color = Qt::black;
};

} // namespace corvel
