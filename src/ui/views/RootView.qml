import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Corvel

// The quick-recall card: header, content (first run, idea detail or list), error line, footer.
Item {
    id: root
    required property AppState appState
    readonly property alias presenter: presenter

    implicitWidth: 420
    implicitHeight: 748

    RootPresenter { id: presenter; appState: root.appState }

    Connections {
        target: root.Window.window
        function onVisibleChanged() {
            if (root.Window.window.visible)
                presenter.appeared()
        }
    }
    Component.onCompleted: if (root.Window.window && root.Window.window.visible) presenter.appeared()

    Keys.onEscapePressed: presenter.escape()

    Shortcut {
        sequence: "Ctrl+Shift+W"
        context: Qt.ApplicationShortcut
        onActivated: presenter.openMainWindow()
    }

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 12
        color: "transparent"
        clip: true

        VisualEffectBackground { anchors.fill: parent; radius: 12 }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // Header
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                Layout.leftMargin: 14
                Layout.rightMargin: 10
                spacing: 8

                HeaderButton {
                    objectName: "backButton"
                    visible: presenter.ideaOpen
                    size: 26
                    Layout.leftMargin: -6
                    onClicked: presenter.back()
                    contentItem: Item { Glyph { anchors.centerIn: parent; kind: "back"; glyphSize: 15; color: Qt.rgba(0, 0, 0, 0.6) } }
                }
                Text {
                    objectName: "headerTitle"
                    text: presenter.headerTitle
                    font.pixelSize: presenter.ideaOpen ? 13 : 15
                    font.weight: presenter.ideaOpen ? Font.Medium : Font.DemiBold
                    font.letterSpacing: presenter.ideaOpen ? -0.104 : -0.225
                    color: presenter.ideaOpen ? Qt.rgba(0, 0, 0, 0.6) : Qt.rgba(0, 0, 0, 0.85)
                }
                Item { Layout.fillWidth: true }
                Row {
                    objectName: "headerButtons"
                    visible: presenter.paired
                    spacing: 1
                    HeaderButton {
                        objectName: "refreshButton"
                        tip: "Refresh"
                        onClicked: presenter.refresh()
                        contentItem: Item { Glyph { anchors.centerIn: parent; kind: "refresh"; glyphSize: 15; color: Qt.rgba(0, 0, 0, 0.55) } }
                    }
                    HeaderButton {
                        objectName: "windowButton"
                        tip: "Open in Window"
                        onClicked: presenter.openMainWindow()
                        contentItem: Item { Glyph { anchors.centerIn: parent; kind: "window"; glyphSize: 15; color: Qt.rgba(0, 0, 0, 0.55) } }
                    }
                    HeaderButton {
                        objectName: "pasteButton"
                        tip: "Add a conversation"
                        onClicked: pasteSheet.open()
                        contentItem: Item { Glyph { anchors.centerIn: parent; kind: "plus"; glyphSize: 16; color: Qt.rgba(0, 0, 0, 0.55) } }
                    }
                    HeaderButton {
                        objectName: "settingsButton"
                        tip: "Settings"
                        onClicked: settingsSheet.open()
                        contentItem: Text {
                            text: "\u2699"
                            font.pixelSize: 15
                            color: Qt.rgba(0, 0, 0, 0.55)
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }

            // Content
            Loader {
                id: content
                objectName: "content"
                Layout.fillWidth: true
                Layout.fillHeight: true
                focus: true
                sourceComponent: presenter.content === "firstRun" ? firstRun
                               : presenter.content === "detail" ? detail : list
            }

            Text {
                objectName: "errorLine"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 5
                Layout.bottomMargin: 5
                visible: presenter.errorText.length > 0
                text: presenter.errorText
                font.pixelSize: 11
                color: "#d0312d"
                wrapMode: Text.Wrap
            }

            // Footer
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 26
                Rectangle { width: parent.width; height: 0.5; color: Qt.rgba(0, 0, 0, 0.1) }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    spacing: 6
                    Glyph { kind: "cloud"; glyphSize: 12; color: Qt.rgba(0, 0, 0, 0.42) }
                    Text {
                        objectName: "statusText"
                        text: presenter.statusText
                        font.pixelSize: 11
                        color: Qt.rgba(0, 0, 0, 0.42)
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        objectName: "ideaCount"
                        visible: presenter.ideaCountText.length > 0
                        text: presenter.ideaCountText
                        font.pixelSize: 11
                        color: Qt.rgba(0, 0, 0, 0.42)
                    }
                }
            }
        }
    }

    // The two hairlines along the card's outline.
    Rectangle {
        anchors.fill: parent
        anchors.margins: 0.25
        radius: 12
        color: "transparent"
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.7)
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.22)
    }

    Component { id: firstRun; PairingView { appState: root.appState } }
    Component { id: detail; IdeaDetailView { appState: root.appState } }
    Component { id: list; MenuBarListView { appState: root.appState; focus: true } }

    Sheet {
        id: settingsSheet
        objectName: "settingsSheet"
        contentComponent: Component {
            SettingsView {
                appState: root.appState
                onDismiss: settingsSheet.close()
            }
        }
    }
    Sheet {
        id: pasteSheet
        objectName: "pasteSheet"
        contentComponent: Component {
            PasteView {
                appState: root.appState
                onDismiss: pasteSheet.close()
            }
        }
    }
}
