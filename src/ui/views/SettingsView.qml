import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvel

// Account, the extension's pairing string, and under "Advanced" the service address.
Item {
    id: root
    required property AppState appState
    readonly property alias presenter: presenter
    signal dismiss()

    implicitWidth: 340
    implicitHeight: column.implicitHeight + 32

    SettingsPresenter { id: presenter; appState: root.appState }

    Keys.onReturnPressed: done()
    Keys.onEnterPressed: done()
    function done() {
        presenter.save()
        root.dismiss()
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 14

        Text { text: "Settings"; font.pixelSize: 15; font.weight: Font.DemiBold }

        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            Text { text: "\u263a  Account"; font.pixelSize: 12; font.weight: Font.Medium }
            ColumnLayout {
                visible: presenter.accountEmail.length > 0
                spacing: 6
                TextEdit {
                    objectName: "accountEmail"
                    text: presenter.accountEmail
                    readOnly: true
                    selectByMouse: true
                    font.family: "monospace"
                    font.pixelSize: 11
                }
                Text { text: "Signed in"; font.pixelSize: 11; color: Qt.rgba(0, 0, 0, 0.5) }
                Button {
                    objectName: "signOutButton"
                    text: "Sign out"
                    palette.buttonText: "#c0453b"
                    onClicked: {
                        presenter.unpair()
                        root.dismiss()
                    }
                }
            }
            EmailCodeForm {
                objectName: "claimForm"
                Layout.fillWidth: true
                visible: presenter.accountEmail.length === 0
                appState: root.appState
                title: "Add your email"
                purpose: "claim"
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Qt.rgba(0, 0, 0, 0.1) }

        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            Text { text: "\u229e  Browser extension"; font.pixelSize: 12; font.weight: Font.Medium }
            Text {
                Layout.fillWidth: true
                text: "While Corvel is running, the extension connects automatically. If it can't, paste this pairing string into the extension popup."
                font.pixelSize: 11
                color: Qt.rgba(0, 0, 0, 0.5)
                wrapMode: Text.Wrap
            }
            RowLayout {
                visible: presenter.paired
                Layout.fillWidth: true
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: pairing.implicitHeight + 12
                    radius: 5
                    color: Qt.rgba(0.5, 0.5, 0.5, 0.1)
                    Text {
                        id: pairing
                        objectName: "pairingString"
                        anchors.fill: parent
                        anchors.margins: 6
                        text: presenter.pairingDisplay
                        font.family: "monospace"
                        font.pixelSize: 11
                        elide: Text.ElideMiddle
                    }
                }
                Button {
                    objectName: "copyPairing"
                    text: presenter.copyLabel
                    onClicked: presenter.copyPairingString()
                }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Qt.rgba(0, 0, 0, 0.1) }

        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            Text {
                objectName: "advancedToggle"
                text: (advanced.visible ? "\u25be " : "\u25b8 ") + "Advanced"
                font.pixelSize: 11
                MouseArea { anchors.fill: parent; onClicked: advanced.visible = !advanced.visible }
            }
            ColumnLayout {
                id: advanced
                objectName: "advanced"
                visible: false
                spacing: 6
                Layout.topMargin: 4
                Layout.fillWidth: true
                Text { text: "API base URL"; font.pixelSize: 11; color: Qt.rgba(0, 0, 0, 0.5) }
                TextField {
                    objectName: "urlField"
                    Layout.fillWidth: true
                    placeholderText: "https://\u2026"
                    text: presenter.urlDraft
                    onTextEdited: presenter.urlDraft = text
                    onAccepted: root.done()
                }
                TextEdit {
                    objectName: "accountLine"
                    visible: presenter.accountLine.length > 0
                    text: presenter.accountLine
                    readOnly: true
                    selectByMouse: true
                    font.pixelSize: 10
                    color: Qt.rgba(0, 0, 0, 0.5)
                }
                Button {
                    objectName: "unpairButton"
                    text: presenter.unpairLabel
                    font.pixelSize: 11
                    palette.buttonText: "#c0453b"
                    onClicked: {
                        presenter.unpair()
                        root.dismiss()
                    }
                }
            }
        }

        RowLayout {
            Item { Layout.fillWidth: true }
            Button {
                objectName: "doneButton"
                text: "Done"
                highlighted: true
                onClicked: root.done()
            }
        }
    }
}
