#pragma once

#include <QColor>
#include <QString>

// The app's palette (sRGB). Idea states map to colours case-insensitively; unknown states,
// "dormant" and "" share the muted colour.
namespace corvel::Theme {

QColor accent();
QColor panelTint();
QColor stickyTint();
QColor fieldFill();
QColor hoverFill();
QColor cardFill();
QColor cardStroke();
QColor stateColor(const QString &state);

} // namespace corvel::Theme
