import QtQuick
import Corvel

// An idea's state as a small capsule: the state in capitals on a tint of its colour.
Rectangle {
    id: pill
    required property string ideaState

    readonly property color stateColor: Theme.stateColor(ideaState)
    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: Qt.rgba(stateColor.r, stateColor.g, stateColor.b, stateColor.a * 0.14)

    Text {
        id: label
        anchors.centerIn: parent
        text: pill.ideaState.toUpperCase()
        color: pill.stateColor
        font.pixelSize: 9
        font.weight: Font.Medium
        font.letterSpacing: 0.4
    }
}
