import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvel

// One list row: glyph, title, snippet, meta; accent when selected, a faint fill on hover.
Item {
    id: row
    required property string rowId
    required property string title
    required property string snippet
    required property string meta
    required property bool isLoop
    required property string ideaId
    required property bool selected
    required property string pinMenuText

    signal activated()
    signal pinToggled()

    implicitHeight: content.implicitHeight + 14

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        radius: 7
        color: row.selected ? Theme.accent : (mouse.containsMouse ? Theme.hoverFill : "transparent")
    }

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 7
        spacing: 8

        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 16
            implicitHeight: 16
            Glyph {
                y: 1
                anchors.horizontalCenter: parent.horizontalCenter
                kind: row.isLoop ? "loop" : "idea"
                glyphSize: 14
                color: row.selected ? Qt.rgba(1, 1, 1, 0.9) : Qt.rgba(0, 0, 0, 0.42)
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: row.title
                font.pixelSize: 13
                font.weight: Font.Medium
                color: row.selected ? "white" : Qt.rgba(0, 0, 0, 0.87)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                visible: row.snippet.length > 0
                text: row.snippet
                font.pixelSize: 12
                color: row.selected ? Qt.rgba(1, 1, 1, 0.82) : Qt.rgba(0, 0, 0, 0.5)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                visible: row.meta.length > 0
                text: row.meta
                font.pixelSize: 11
                color: row.selected ? Qt.rgba(1, 1, 1, 0.72) : Qt.rgba(0, 0, 0, 0.36)
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (event) => {
            if (event.button === Qt.RightButton) {
                if (row.pinMenuText.length > 0)
                    menu.popup()
            } else {
                row.activated()
            }
        }
    }

    Menu {
        id: menu
        objectName: "rowMenu"
        MenuItem {
            text: row.pinMenuText
            onTriggered: row.pinToggled()
        }
    }
}
