/*
 * Returns the app's fixed colours, built afresh on each call, and maps an idea state name to its
 * colour.
 */
#include "ThemeColors.h"

namespace corvel::Theme {

QColor accent() { return QColor(10, 111, 255); }
QColor panelTint() { return QColor(246, 246, 248); }
// The same grey as panelTint but lighter, at 96 percent opacity.
QColor stickyTint() { return QColor::fromRgbF(247 / 255.f, 247 / 255.f, 249 / 255.f, 0.96f); }
QColor fieldFill() { return QColor::fromRgbF(0, 0, 0, 0.055f); }
QColor hoverFill() { return QColor::fromRgbF(0, 0, 0, 0.05f); }
QColor cardFill() { return QColor::fromRgbF(1, 1, 1, 0.66f); }
QColor cardStroke() { return QColor::fromRgbF(0, 0, 0, 0.09f); }

QColor stateColor(const QString &state)
{
    // The state is compared in lowercase, so "Established" and "established" match alike.
    const QString lowered = state.toLower();
    if (lowered == u"developing")
        return accent();
    if (lowered == u"established")
        return QColor(58, 141, 63);
    if (lowered == u"rejected")
        return QColor(192, 69, 59);
    // Any other state gets black at 40 percent alpha.
    return QColor::fromRgbF(0, 0, 0, 0.4f);
}

} // namespace corvel::Theme
