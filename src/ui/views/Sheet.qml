import QtQuick
import QtQuick.Controls

// A modal sheet over its window, built afresh each time it opens.
Popup {
    id: sheet
    property Component contentComponent

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { radius: 10; color: "#fbfbfc"; border.color: Qt.rgba(0, 0, 0, 0.15) }

    contentItem: Loader {
        active: sheet.opened || sheet.visible
        sourceComponent: sheet.contentComponent
        focus: true
    }
}
