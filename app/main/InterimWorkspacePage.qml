import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ondrel.App

// Stands in for the mail workspace until it is built.
Item {
    objectName: "workspacePage"
    readonly property color ink: OndrelApp.darkTheme ? "#F5F2EE" : "#231A16"

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12
        Label { text: "Workspace"; font.pixelSize: 24; color: ink }
        Label { objectName: "signedInAs"; text: "Signed in as " + OndrelApp.auth.email; color: ink }
        Button {
            objectName: "logOutButton"
            text: "Log out"
            onClicked: OndrelApp.auth.signOut()
        }
    }
}
