/*
 * Computes the panel's top-left corner from its size, an optional tray anchor and the screen's
 * usable area.
 */
#include "PanelPlacement.h"

#include <algorithm>

namespace corvel::PanelPlacement {

QPoint topLeft(QSize panel, const std::optional<QRect> &anchor, const QRect &usable)
{
    const int w = panel.width();
    const int h = panel.height();
    if (!anchor)
        return {usable.x() + (usable.width() - w) / 2, usable.y() + topGap};

    const int centred = anchor->x() + anchor->width() / 2 - w / 2;
    // The min is applied last, so a panel wider than the area sticks to the right margin. For
    // usable x 0 to 300 and w 400, x = min(300 - 400 - 8, …) = -108.
    const int x = std::min(usable.x() + usable.width() - w - edgeMargin,
                           std::max(centred, usable.x() + edgeMargin));
    int y = anchor->y() + anchor->height() + anchorGap;
    if (y + h > usable.y() + usable.height() && anchor->y() - anchorGap - h >= usable.y())
        y = anchor->y() - anchorGap - h; // a tray at the bottom of the screen: open upwards
    return {x, y};
}

} // namespace corvel::PanelPlacement
