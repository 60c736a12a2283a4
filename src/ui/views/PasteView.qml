import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvel

// "Add a conversation": paste a conversation for the service to read.
Item {
    id: root
    required property AppState appState
    readonly property alias presenter: presenter
    signal dismiss()

    implicitWidth: 400
    implicitHeight: 380

    PastePresenter { id: presenter; appState: root.appState }
    Component.onDestruction: presenter.closed()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Text { text: "Add a conversation"; font.pixelSize: 15; font.weight: Font.DemiBold }
        Text {
            Layout.fillWidth: true
            text: "Paste text copied from ChatGPT, Claude, or anywhere else you've been thinking."
            font.pixelSize: 11
            color: Qt.rgba(0, 0, 0, 0.5)
            wrapMode: Text.Wrap
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 220
            background: Rectangle { radius: 6; color: "white"; border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3) }
            TextArea {
                id: editor
                objectName: "pasteEditor"
                font.family: "monospace"
                font.pixelSize: 12
                wrapMode: TextEdit.Wrap
                text: presenter.text
                onTextChanged: presenter.text = text
                background: null
            }
        }
        Text {
            objectName: "pasteStatus"
            visible: presenter.statusText.length > 0
            text: presenter.statusText
            font.pixelSize: 11
            color: "#2e8b3a"
        }
        Text {
            objectName: "pasteError"
            Layout.fillWidth: true
            visible: presenter.errorText.length > 0
            text: presenter.errorText
            font.pixelSize: 11
            color: "#d0312d"
            wrapMode: Text.Wrap
        }
        RowLayout {
            Item { Layout.fillWidth: true }
            Button { objectName: "cancelButton"; text: "Cancel"; onClicked: root.dismiss() }
            Button {
                objectName: "addButton"
                text: presenter.addLabel
                enabled: presenter.canAdd
                highlighted: true
                onClicked: presenter.add()
            }
        }
    }
}
