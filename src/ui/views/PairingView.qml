import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvel

// First run: sign in with an e-mail code, or start a fresh anonymous account.
Item {
    id: root
    required property AppState appState

    ColumnLayout {
        x: 16
        y: 16
        width: Math.min(320, root.width - 32)
        spacing: 12

        Text { text: "Set up Corvel"; font.pixelSize: 15; font.weight: Font.DemiBold }

        EmailCodeForm {
            objectName: "signInForm"
            Layout.fillWidth: true
            appState: root.appState
            title: "Sign in with your email"
            purpose: "signIn"
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Qt.rgba(0, 0, 0, 0.1) }

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Text { text: "Or start fresh"; font.pixelSize: 11; color: Qt.rgba(0, 0, 0, 0.5) }
            Button {
                objectName: "createAccountButton"
                text: "Create a new account"
                onClicked: root.appState.startPairNewAccount()
            }
            Text {
                Layout.fillWidth: true
                text: "Captures right away. Add an email later from Settings to link this account to the website."
                font.pixelSize: 10
                color: Qt.rgba(0, 0, 0, 0.5)
                wrapMode: Text.Wrap
            }
        }
    }
}
