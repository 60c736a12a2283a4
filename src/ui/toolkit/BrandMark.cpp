/*
 * Draws the tray's brand mark into an image at a given device pixel ratio. menuBarImage wraps 1x
 * and 2x renderings of it in one mask icon, built on first use.
 */
#include "BrandMark.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace corvel::BrandMark {

QImage image(qreal devicePixelRatio)
{
    constexpr double side = 18;
    // The pixel size is side times the ratio, truncated: a ratio of 2 gives 36 x 36. The device
    // pixel ratio keeps painting in the 18-unit logical space.
    QImage image(QSize(int(side * devicePixelRatio), int(side * devicePixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds undefined pixels, so it is cleared to transparent and only the drawn
    // parts are opaque.
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // r is 6.12 units, so the ring spans 2.88 to 15.12 inside the 18-unit square.
    const double cx = side / 2, cy = side / 2, r = 0.34 * side;
    // The mark is defined with y growing upwards; flip() turns a point into painter coordinates.
    auto flip = [&](double x, double y) { return QPointF(x, side - y); };

    painter.setPen(QPen(Qt::black, 1.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(cx, cy), r, r);

    QPainterPath curve;
    // The start point is (-0.79, -0.18) in y-up units, just beyond the bottom-left corner, so the
    // curve's ends are clipped by the image edge. Its control points are symmetric about the
    // centre, so at t = 0.5 it passes through (cx, cy).
    curve.moveTo(flip(cx - 1.6 * r, cy - 1.5 * r));
    curve.cubicTo(flip(cx - 0.2 * r, cy - 0.7 * r), flip(cx + 0.2 * r, cy + 0.7 * r),
                  flip(cx + 1.6 * r, cy + 1.5 * r));
    painter.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(curve);

    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // The dot has a radius of about 2.57 units. It is drawn last, with no pen, over the centre of
    // the curve.
    painter.drawEllipse(QPointF(cx, cy), 0.42 * r, 0.42 * r);
    return image;
}

const QIcon &menuBarImage()
{
    // A function-local static is initialised once, on first call, even with concurrent callers.
    static const QIcon icon = [] {
        QIcon built;
        built.addPixmap(QPixmap::fromImage(image(1)));
        built.addPixmap(QPixmap::fromImage(image(2)));
        // Marking it as a mask tells the platform the icon is only shape and alpha.
        built.setIsMask(true);
        return built;
    }();
    return icon;
}

} // namespace corvel::BrandMark
