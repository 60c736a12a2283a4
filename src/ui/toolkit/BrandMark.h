#pragma once

#include <QIcon>
#include <QImage>

// The tray's 18 x 18 brand mark: a ring crossed by a curve, with a dot at its centre, in black
// on transparent. Used as a mask icon so trays that recolour symbolic icons can do so.
namespace corvel::BrandMark {

QImage image(qreal devicePixelRatio);
const QIcon &menuBarImage(); // built once, with 1x and 2x pixmaps

} // namespace corvel::BrandMark
