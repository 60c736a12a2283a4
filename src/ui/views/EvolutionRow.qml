import QtQuick
import QtQuick.Layouts
import Corvel

// One formulation on the timeline: a dot on a vertical line, the source and age, the wording, and
// for the newest step the passage it came from.
Item {
    id: row
    required property var step
    readonly property bool current: step.isCurrent

    implicitHeight: content.implicitHeight + 20

    Rectangle {
        // The line starts at the dot on the top row and stops early on the bottom row.
        x: 18
        width: 1.5
        y: row.step.isFirstShown ? 16 : 0
        height: Math.max(0, row.height - y - (row.step.isLastShown ? Math.min(100, row.height - 16) : 0))
        color: Qt.rgba(0, 0, 0, 0.12)
    }
    Rectangle {
        objectName: row.current ? "currentDot" : "dot"
        x: 18.75 - width / 2
        y: 16 - height / 2
        width: row.current ? 13 : 5
        height: width
        radius: width / 2
        color: row.current ? Theme.accent : Qt.rgba(0, 0, 0, 0.28)
        border.width: row.current ? 3 : 0
        border.color: Qt.rgba(1, 1, 1, 0.9)
    }

    ColumnLayout {
        id: content
        x: 36
        y: 10
        width: row.width - 36 - 12
        spacing: 3
        RowLayout {
            spacing: 6
            Text {
                visible: row.step.sourceLabel.length > 0
                text: row.step.sourceLabel
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: row.current ? Theme.accent : Qt.rgba(0, 0, 0, 0.5)
            }
            Text { text: row.step.age; font.pixelSize: 11; color: Qt.rgba(0, 0, 0, 0.4) }
        }
        Text {
            objectName: "formulation"
            Layout.fillWidth: true
            text: row.step.formulation
            font.pixelSize: 13
            font.weight: row.current ? Font.Medium : Font.Normal
            color: row.current ? Qt.rgba(0, 0, 0, 0.87) : Qt.rgba(0, 0, 0, 0.68)
            wrapMode: Text.Wrap
        }
        RowLayout {
            visible: row.step.quote.length > 0
            Layout.fillWidth: true
            spacing: 6
            Rectangle { implicitWidth: 2; Layout.fillHeight: true; color: Qt.rgba(0, 0, 0, 0.12) }
            Text {
                objectName: "quote"
                Layout.fillWidth: true
                text: row.step.quote
                font.pixelSize: 12
                color: Qt.rgba(0, 0, 0, 0.44)
                wrapMode: Text.Wrap
            }
        }
    }

    Rectangle {
        // Hairline between rows, none after the last.
        visible: !row.step.isLastShown
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 0.5
        color: Qt.rgba(0, 0, 0, 0.07)
    }
}
