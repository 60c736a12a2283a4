#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace corvel::PanelPlacement {

inline constexpr int edgeMargin = 8;  // from the screen's usable edges
inline constexpr int anchorGap = 6;   // between the tray icon and the panel
inline constexpr int topGap = 12;     // without an anchor: below the top of the screen

// Where the panel's top-left corner goes (y grows downwards). Under the anchor, centred on it and
// kept 8 px inside the usable area (the right edge wins); above it when a bottom panel leaves no
// room below. Without an anchor: centred, 12 px below the top of the usable area.
QPoint topLeft(QSize panel, const std::optional<QRect> &anchor, const QRect &usable);

} // namespace corvel::PanelPlacement
