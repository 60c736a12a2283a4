import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvel

// One idea in full: source and state, title (renamable), age, actions, timeline, open loops.
Item {
    id: root
    required property AppState appState
    readonly property alias presenter: presenter

    IdeaDetailPresenter { id: presenter; appState: root.appState }

    BusyIndicator {
        anchors.centerIn: parent
        visible: !presenter.hasTrace
        running: visible
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        visible: presenter.hasTrace
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 14

            // Head block
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 6
                spacing: 6

                Text {
                    objectName: "sourceLine"
                    text: presenter.sourceLine
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.55
                    color: Qt.rgba(0, 0, 0, 0.4)
                }

                Text {
                    objectName: "ideaTitle"
                    Layout.fillWidth: true
                    visible: !presenter.editingTitle
                    text: presenter.title
                    font.pixelSize: 19
                    font.weight: Font.DemiBold
                    font.letterSpacing: -0.4
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    Layout.fillWidth: true
                    visible: presenter.editingTitle
                    TextField {
                        id: titleField
                        objectName: "titleField"
                        Layout.fillWidth: true
                        placeholderText: "Title"
                        text: presenter.titleDraft
                        onTextEdited: presenter.titleDraft = text
                        onAccepted: presenter.commitRename()
                        onVisibleChanged: if (visible) forceActiveFocus()
                    }
                    Button {
                        objectName: "titleDone"
                        text: "Done"
                        onClicked: presenter.commitRename()
                    }
                }

                RowLayout {
                    spacing: 5
                    Glyph { kind: "clock"; glyphSize: 13; color: Qt.rgba(0, 0, 0, 0.45) }
                    Text {
                        objectName: "ageLine"
                        text: presenter.ageLine
                        font.pixelSize: 12
                        color: Qt.rgba(0, 0, 0, 0.5)
                    }
                }

                RowLayout {
                    Layout.topMargin: 4
                    spacing: 8
                    Button {
                        id: continueButton
                        objectName: "continueButton"
                        implicitHeight: 26
                        text: "Continue this idea"
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        onClicked: presenter.continueWithPreferredTool()
                        contentItem: Text {
                            text: continueButton.text
                            font: continueButton.font
                            color: "white"
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            radius: 6
                            color: continueButton.down ? Qt.darker(Theme.accent, 1.15) : Theme.accent
                        }
                    }
                    Button {
                        objectName: "copyButton"
                        implicitHeight: 26
                        text: "Copy"
                        font.pixelSize: 12
                        onClicked: presenter.copyContext()
                    }
                    Button {
                        objectName: "actionsButton"
                        implicitWidth: 26
                        implicitHeight: 26
                        padding: 0
                        onClicked: actionsMenu.popup(this, 0, height)
                        contentItem: Item {
                            Glyph { anchors.centerIn: parent; kind: "ellipsis"; glyphSize: 14; color: Qt.rgba(0, 0, 0, 0.6) }
                        }
                    }
                }

                Menu {
                    id: actionsMenu
                    objectName: "actionsMenu"
                    MenuItem { text: "Continue in"; enabled: false }
                    Repeater {
                        model: presenter.toolItems
                        delegate: MenuItem {
                            required property var modelData
                            text: "\u2197  " + modelData.text
                            onTriggered: presenter.continueWith(modelData.tool)
                        }
                    }
                    MenuSeparator {}
                    MenuItem { text: presenter.pinMenuText; onTriggered: presenter.togglePin() }
                    MenuItem { objectName: "renameItem"; text: "Rename\u2026"; onTriggered: presenter.beginRename() }
                    Menu {
                        title: "State"
                        Repeater {
                            model: presenter.stateChoices
                            delegate: MenuItem {
                                required property string modelData
                                required property int index
                                text: modelData
                                checkable: true
                                checked: index === presenter.stateIndex
                                onTriggered: presenter.chooseState(index)
                            }
                        }
                    }
                    MenuSeparator {}
                    MenuItem {
                        id: deleteItem
                        text: "Delete idea"
                        onTriggered: presenter.deleteIdea()
                        contentItem: Text { text: deleteItem.text; color: "#c0453b"; leftPadding: 8; font: deleteItem.font }
                    }
                }

                Rectangle {
                    objectName: "resultCallout"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    visible: presenter.calloutVisible
                    implicitHeight: callout.implicitHeight + 20
                    radius: 8
                    color: Theme.cardFill
                    border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.25)
                    ColumnLayout {
                        id: callout
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 6
                        Text {
                            Layout.fillWidth: true
                            visible: presenter.resultText.length > 0
                            text: presenter.resultText
                            font.pixelSize: 12
                            color: Qt.rgba(0, 0, 0, 0.6)
                            wrapMode: Text.Wrap
                        }
                        RowLayout {
                            visible: presenter.statusText.length > 0
                            spacing: 5
                            Text { text: "\u2713"; font.pixelSize: 10; color: Theme.accent }
                            Text {
                                objectName: "calloutStatus"
                                text: presenter.statusText
                                font.pixelSize: 11
                                color: Qt.rgba(0, 0, 0, 0.6)
                            }
                        }
                    }
                }
            }

            // Evolution block
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 8
                RowLayout {
                    Text { text: "Evolution"; font.pixelSize: 12; font.weight: Font.DemiBold }
                    Text {
                        objectName: "stepCount"
                        text: presenter.stepCountText
                        font.pixelSize: 12
                        color: Qt.rgba(0, 0, 0, 0.36)
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: timeline.implicitHeight
                    radius: 10
                    color: Theme.cardFill
                    border.color: Qt.rgba(0, 0, 0, 0.06)
                    ColumnLayout {
                        id: timeline
                        objectName: "timeline"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        spacing: 0
                        Repeater {
                            model: presenter.evolution
                            delegate: EvolutionRow {
                                required property var modelData
                                Layout.fillWidth: true
                                step: modelData
                            }
                        }
                    }
                }
            }

            // Loops block
            ColumnLayout {
                objectName: "loopsBlock"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                visible: presenter.loops.length > 0
                spacing: 4
                Text { text: "Open loops"; font.pixelSize: 12; font.weight: Font.DemiBold }
                Repeater {
                    model: presenter.loops
                    delegate: CheckBox {
                        required property var modelData
                        objectName: "loop_" + modelData.loopId
                        Layout.fillWidth: true
                        text: modelData.statement
                        checked: modelData.resolved
                        font.pixelSize: 12
                        font.strikeout: modelData.resolved
                        onToggled: {
                            presenter.setLoopResolved(modelData.loopId, checked)
                            // The box shows the service's answer, not the click.
                            checked = Qt.binding(() => modelData.resolved)
                        }
                    }
                }
            }
        }
    }
}
