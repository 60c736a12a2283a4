import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvel

// The keyboard-driven list of the quick-recall panel: search box, tabs, grouped rows.
FocusScope {
    id: root
    required property AppState appState
    readonly property alias listModel: listModel

    RecallListModel { id: listModel; appState: root.appState }

    Component.onCompleted: searchField.forceActiveFocus()

    ColumnLayout {
        anchors.fill: parent
        spacing: 9

        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 1
            implicitHeight: 26
            radius: 7
            color: Theme.fieldFill

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 6
                spacing: 6
                Glyph { kind: "search"; glyphSize: 13; color: Qt.rgba(0, 0, 0, 0.45) }
                TextField {
                    id: searchField
                    objectName: "searchField"
                    Layout.fillWidth: true
                    placeholderText: "Search"
                    background: null
                    padding: 0
                    font.pixelSize: 13
                    text: root.appState.searchQuery
                    onTextEdited: listModel.setSearchQuery(text)
                    Keys.onDownPressed: (event) => {
                        if (listModel.selectFirstFromSearch())
                            list.forceActiveFocus()
                        event.accepted = true
                    }
                }
                AbstractButton {
                    objectName: "clearSearch"
                    visible: listModel.searching
                    implicitWidth: 16
                    implicitHeight: 16
                    onClicked: listModel.setSearchQuery("")
                    contentItem: Text {
                        text: "\u2715"
                        color: Qt.rgba(0, 0, 0, 0.4)
                        font.pixelSize: 11
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }

        Segmented {
            objectName: "tabs"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            visible: !listModel.searching
            labels: listModel.tabLabels
            current: listModel.tab
            onPicked: (index) => listModel.tab = index
        }

        EmptyState {
            objectName: "emptyState"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: listModel.empty
            loops: listModel.emptyForLoops
            onboard: listModel.showOnboarding
            steps: listModel.onboardingSteps
            onDismiss: listModel.dismissOnboarding()
        }

        ListView {
            id: list
            objectName: "recallList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !listModel.empty
            clip: true
            model: listModel
            currentIndex: listModel.selectedIndex
            reuseItems: true
            highlight: Item {}
            highlightFollowsCurrentItem: true
            highlightMoveDuration: 120
            highlightRangeMode: ListView.ApplyRange
            preferredHighlightBegin: height / 2 - 30
            preferredHighlightEnd: height / 2 + 30
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            section.property: "section"
            section.criteria: ViewSection.FullString
            section.labelPositioning: ViewSection.InlineLabels | ViewSection.CurrentLabelAtStart
            section.delegate: Rectangle {
                required property string section
                width: ListView.view.width
                implicitHeight: header.implicitHeight + 15
                color: Theme.stickyTint
                Text {
                    id: header
                    x: 16
                    y: 10
                    text: listModel.sectionLabel(parent.section)
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    font.letterSpacing: -0.12
                    color: Qt.rgba(0, 0, 0, 0.55)
                }
            }

            delegate: RowView {
                width: ListView.view.width
                onActivated: listModel.clickRow(rowId)
                onPinToggled: listModel.togglePin(ideaId)
            }

            Keys.onUpPressed: listModel.moveSelection(-1)
            Keys.onDownPressed: listModel.moveSelection(1)
            Keys.onReturnPressed: listModel.openSelected()
            Keys.onEnterPressed: listModel.openSelected()
        }
    }
}
