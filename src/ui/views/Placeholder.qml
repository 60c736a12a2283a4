import QtQuick
import QtQuick.Layouts

// An empty-content placeholder: a symbol, a title and an optional line of description.
Item {
    property string symbol
    property string title
    property string description

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 320)
        spacing: 6
        Text { Layout.alignment: Qt.AlignHCenter; text: symbol; font.pixelSize: 30; color: Qt.rgba(0, 0, 0, 0.3) }
        Text { Layout.alignment: Qt.AlignHCenter; text: title; font.pixelSize: 15; font.weight: Font.DemiBold; color: Qt.rgba(0, 0, 0, 0.6) }
        Text {
            Layout.fillWidth: true
            visible: description.length > 0
            text: description
            font.pixelSize: 12
            color: Qt.rgba(0, 0, 0, 0.45)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
