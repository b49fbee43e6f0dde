import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ondrel.App

// A plain password sign-in until the full sign-in screen arrives.
Item {
    objectName: "signInPage"
    readonly property color ink: OndrelApp.darkTheme ? "#F5F2EE" : "#231A16"

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12

        Label { text: "Sign in to Ondrel"; font.pixelSize: 24; color: ink; Layout.fillWidth: true }
        TextField {
            id: email
            objectName: "emailField"
            placeholderText: "Email address"
            Accessible.name: placeholderText
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            enabled: !OndrelApp.signInBusy
            Layout.fillWidth: true
            focus: true
            onAccepted: password.forceActiveFocus()
        }
        TextField {
            id: password
            objectName: "passwordField"
            placeholderText: "Password"
            Accessible.name: placeholderText
            echoMode: TextInput.Password
            enabled: !OndrelApp.signInBusy
            Layout.fillWidth: true
            onAccepted: OndrelApp.signInWithPassword(email.text, password.text)
        }
        Button {
            objectName: "signInButton"
            text: "Sign in"
            enabled: !OndrelApp.signInBusy
            Layout.fillWidth: true
            onClicked: OndrelApp.signInWithPassword(email.text, password.text)
        }
        Label {
            objectName: "signInError"
            text: OndrelApp.signInError
            visible: text.length > 0
            color: "#E5484D"
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
