import QtQuick
import Corvel

// The panel's translucent backdrop. X11 has no blur: a light base under the panel tint at 0.82.
Rectangle {
    color: Qt.rgba(1, 1, 1, 0.9)
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: Qt.rgba(Theme.panelTint.r, Theme.panelTint.g, Theme.panelTint.b, 0.82)
    }
}
