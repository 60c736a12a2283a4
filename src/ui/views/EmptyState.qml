import QtQuick
import QtQuick.Layouts
import Corvel

// Nothing to list: a friendly line, and on first use the setup checklist.
Item {
    id: root
    property bool loops: false
    property bool onboard: false
    property var steps: []
    signal dismiss()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 300)
        spacing: 8

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: root.loops ? "\u2713" : "\u2726"
            font.pixelSize: 28
            color: Theme.accent
        }
        Text {
            objectName: "emptyTitle"
            Layout.alignment: Qt.AlignHCenter
            text: root.loops ? "No open loops" : "Nothing captured yet"
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 250
            visible: !root.loops
            text: "Talk to ChatGPT, Claude, or Gemini and your first idea shows up here."
            font.pixelSize: 12
            color: Qt.rgba(0, 0, 0, 0.5)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        OnboardingCard {
            objectName: "onboardingCard"
            Layout.topMargin: 8
            Layout.fillWidth: true
            visible: root.onboard
            steps: root.steps
            onDismiss: root.dismiss()
        }
    }
}
