import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ondrel.App

// Stands in for the mail workspace until it is built.
Item {
    objectName: "workspacePage"

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12
        Label { text: Texts.t.unifiedInbox; font: Theme.headlineSmall; color: Theme.onSurface }
        Label { objectName: "signedInAs"; text: Texts.t.signedInAs + " " + OndrelApp.auth.email; color: Theme.onSurfaceVariant }
        Button {
            objectName: "logOutButton"
            text: Texts.t.logout
            onClicked: OndrelApp.auth.signOut()
        }
    }
}
