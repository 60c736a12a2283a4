import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvel

// Address, "Send code", then the six-digit code and "Verify". Placed in its host's column.
ColumnLayout {
    id: form
    required property AppState appState
    property string title
    property string purpose: "signIn"
    readonly property alias model: model
    signal done()

    spacing: 8

    EmailCodeFormModel {
        id: model
        appState: form.appState
        purpose: form.purpose
        onDone: form.done()
    }

    Text { text: form.title; font.pixelSize: 13; font.weight: Font.Medium }

    TextField {
        objectName: "emailField"
        Layout.fillWidth: true
        visible: !model.codeStep
        placeholderText: "you@example.com"
        inputMethodHints: Qt.ImhEmailCharactersOnly
        text: model.email
        onTextEdited: model.email = text
        onAccepted: if (model.canSend) model.send()
    }
    Button {
        objectName: "sendButton"
        visible: !model.codeStep
        text: model.sendLabel
        enabled: model.canSend
        highlighted: true
        onClicked: model.send()
    }

    Text {
        objectName: "sentCaption"
        visible: model.codeStep
        text: model.sentCaption
        font.pixelSize: 11
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    TextField {
        objectName: "codeField"
        Layout.fillWidth: true
        visible: model.codeStep
        placeholderText: "123456"
        text: model.code
        onTextEdited: {
            model.code = text
            if (text !== model.code)
                text = Qt.binding(() => model.code)
        }
        onAccepted: if (model.canVerify) model.verify()
    }
    RowLayout {
        visible: model.codeStep
        Button {
            objectName: "verifyButton"
            text: model.verifyLabel
            enabled: model.canVerify
            highlighted: true
            onClicked: model.verify()
        }
        Button {
            objectName: "backButton"
            text: "Back"
            flat: true
            onClicked: model.back()
        }
    }

    Text {
        objectName: "formError"
        Layout.fillWidth: true
        visible: model.errorText.length > 0
        text: model.errorText
        font.pixelSize: 11
        color: "#d0312d"
        wrapMode: Text.Wrap
    }
}
