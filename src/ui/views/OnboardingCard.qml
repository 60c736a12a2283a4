import QtQuick
import QtQuick.Layouts
import Corvel

// "Finish setup": three numbered steps and a close button that hides the card for good.
Rectangle {
    id: card
    property var steps: []
    signal dismiss()

    implicitHeight: column.implicitHeight + 24
    radius: 10
    color: Qt.rgba(1, 1, 1, 0.6)
    border.color: Theme.cardStroke
    border.width: 1

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Text { text: "Finish setup"; font.pixelSize: 11; font.weight: Font.DemiBold }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "dismissOnboarding"
                text: "\u2715"
                font.pixelSize: 10
                color: Qt.rgba(0, 0, 0, 0.45)
                MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: card.dismiss() }
            }
        }
        Repeater {
            model: card.steps
            delegate: RowLayout {
                required property string modelData
                required property int index
                spacing: 8
                Rectangle {
                    implicitWidth: 14
                    implicitHeight: 14
                    radius: 7
                    color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15)
                    Text {
                        anchors.centerIn: parent
                        text: parent.parent.index + 1
                        font.pixelSize: 9
                        font.bold: true
                        color: Theme.accent
                    }
                }
                Text { text: parent.modelData; font.pixelSize: 11 }
            }
        }
    }
}
