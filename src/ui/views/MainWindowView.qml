import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvel

// The main window: sections, the ideas or open loops (or settings), and the reading pane.
Rectangle {
    id: root
    required property AppState appState
    readonly property alias presenter: presenter
    color: "#f6f6f8"

    MainWindowPresenter { id: presenter; appState: root.appState }
    Component.onCompleted: presenter.appeared()
    // The window opened again: fetch the state again.
    function appeared() { presenter.appeared() }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // Sidebar
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 190
            Layout.minimumWidth: 168
            Layout.maximumWidth: 220
            color: "#ececef"
            Column {
                anchors.fill: parent
                anchors.margins: 8
                anchors.topMargin: 14
                spacing: 2
                Repeater {
                    model: presenter.tabs
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        objectName: "sidebar_" + modelData.label
                        width: parent.width
                        height: 28
                        radius: 6
                        color: presenter.tab === index ? Qt.rgba(0, 0, 0, 0.08) : "transparent"
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            x: 8
                            spacing: 8
                            Glyph {
                                visible: parent.parent.modelData.glyph !== "settings"
                                kind: parent.parent.modelData.glyph
                                glyphSize: 14
                                color: Theme.accent
                            }
                            Text {
                                visible: parent.parent.modelData.glyph === "settings"
                                text: "\u2699"
                                font.pixelSize: 13
                                color: Theme.accent
                            }
                            Text { text: parent.parent.modelData.label; font.pixelSize: 13 }
                        }
                        MouseArea { anchors.fill: parent; onClicked: presenter.tab = parent.index }
                    }
                }
            }
        }

        // Middle column
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 340
            Layout.minimumWidth: 280
            Layout.maximumWidth: 460
            color: "white"

            Item {
                anchors.fill: parent
                visible: presenter.tab === 0
                Text {
                    id: ideasTitle
                    x: 12
                    y: 12
                    text: "Ideas"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                TextField {
                    id: ideasSearch
                    objectName: "ideasSearch"
                    anchors.top: ideasTitle.bottom
                    anchors.topMargin: 8
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    placeholderText: "Search ideas"
                    text: presenter.query
                    onTextEdited: presenter.query = text
                }
                ListView {
                    objectName: "ideasList"
                    anchors.top: ideasSearch.bottom
                    anchors.topMargin: 6
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    clip: true
                    model: presenter.ideaRows
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "ideaRow"
                        width: ListView.view.width
                        implicitHeight: ideaColumn.implicitHeight + 14
                        color: presenter.selectedIdeaId === modelData.id ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.14) : "transparent"
                        ColumnLayout {
                            id: ideaColumn
                            x: 12
                            y: 7
                            width: parent.width - 24
                            spacing: 2
                            RowLayout {
                                Layout.fillWidth: true
                                Text {
                                    objectName: "ideaRowTitle"
                                    Layout.fillWidth: true
                                    text: modelData.title
                                    font.pixelSize: 13
                                    font.weight: Font.Medium
                                    elide: Text.ElideRight
                                }
                                StatePill { ideaState: modelData.state }
                            }
                            Text {
                                Layout.fillWidth: true
                                text: modelData.formulation
                                font.pixelSize: 11
                                color: Qt.rgba(0, 0, 0, 0.55)
                                elide: Text.ElideRight
                            }
                        }
                        MouseArea { anchors.fill: parent; onClicked: presenter.openIdea(parent.modelData.id) }
                    }
                }
            }

            Item {
                anchors.fill: parent
                visible: presenter.tab === 1
                Text {
                    id: loopsTitle
                    x: 12
                    y: 12
                    text: "Open Loops"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                ListView {
                    objectName: "loopsList"
                    anchors.top: loopsTitle.bottom
                    anchors.topMargin: 8
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    visible: presenter.loopRows.length > 0
                    clip: true
                    model: presenter.loopRows
                    delegate: Item {
                        required property var modelData
                        objectName: "loopRow"
                        width: ListView.view.width
                        implicitHeight: loopColumn.implicitHeight + 14
                        ColumnLayout {
                            id: loopColumn
                            x: 12
                            y: 7
                            width: parent.width - 24
                            spacing: 2
                            Text { Layout.fillWidth: true; text: modelData.statement; font.pixelSize: 12; wrapMode: Text.Wrap }
                            Text { text: modelData.ideaTitle; font.pixelSize: 10; color: Qt.rgba(0, 0, 0, 0.5) }
                        }
                        MouseArea { anchors.fill: parent; onClicked: presenter.openIdea(parent.modelData.ideaId) }
                    }
                }
                Placeholder {
                    objectName: "noLoops"
                    anchors.fill: parent
                    visible: presenter.loopRows.length === 0
                    symbol: "\u2713"
                    title: "Nothing unresolved"
                }
            }

            ScrollView {
                anchors.fill: parent
                anchors.margins: 12
                visible: presenter.tab === 2
                SettingsView {
                    width: Math.min(460, parent.width)
                    appState: root.appState
                }
            }
        }

        Rectangle { Layout.fillHeight: true; width: 1; color: Qt.rgba(0, 0, 0, 0.1) }

        // Reading pane
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Placeholder {
                objectName: "selectAnIdea"
                anchors.fill: parent
                visible: presenter.selectedIdeaId.length === 0
                symbol: "\u25a5"
                title: "Select an idea"
                description: "Its formulation, full evolution, and open loops appear here."
            }
            Loader {
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.topMargin: 12
                width: Math.min(640, parent.width)
                active: presenter.selectedIdeaId.length > 0
                sourceComponent: IdeaDetailView { appState: root.appState }
            }
        }
    }
}
