import QtQuick
import QtQuick.Controls

// A small square icon button: a faint rounded fill on hover, the whole square clickable.
AbstractButton {
    id: control
    property real size: 28
    property string tip: ""

    implicitWidth: size
    implicitHeight: size
    hoverEnabled: true
    ToolTip.visible: tip.length > 0 && hovered
    ToolTip.text: tip
    ToolTip.delay: 600
    background: Rectangle {
        radius: 6
        color: control.hovered ? Qt.rgba(0, 0, 0, 0.07) : "transparent"
    }
}
