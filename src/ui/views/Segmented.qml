import QtQuick
import QtQuick.Layouts

// Equal segments on a faint track; the chosen one is a white, shadowed capsule.
Rectangle {
    id: control
    property var labels: []
    property int current: 0
    signal picked(int index)

    implicitHeight: 21
    radius: 6
    color: Qt.rgba(0, 0, 0, 0.06)

    RowLayout {
        anchors.fill: parent
        anchors.margins: 2
        spacing: 2
        Repeater {
            model: control.labels
            delegate: Rectangle {
                required property string modelData
                required property int index
                readonly property bool chosen: index === control.current
                objectName: "tab_" + modelData
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: 5
                color: chosen ? "white" : "transparent"
                border.color: chosen ? Qt.rgba(0, 0, 0, 0.08) : "transparent"
                Text {
                    anchors.centerIn: parent
                    text: parent.modelData
                    font.pixelSize: 12
                    font.weight: parent.chosen ? Font.DemiBold : Font.Medium
                    color: parent.chosen ? Qt.rgba(0, 0, 0, 0.85) : Qt.rgba(0, 0, 0, 0.55)
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: control.picked(parent.index)
                }
            }
        }
    }
}
