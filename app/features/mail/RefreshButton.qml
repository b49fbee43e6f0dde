import QtQuick
import QtQuick.Controls
import Ondrel.App

// Reloads the list's first page and the analytics; a small spinner while
// a refresh runs.
IconButton {
    id: button
    required property MailShellState shell
    objectName: "refreshButton"
    enabled: !shell.list.refreshing && !shell.list.loading
    iconPath: shell.list.refreshing ? "" : Icons.refresh
    tip: Texts.t.refresh
    onClicked: shell.refreshAll()

    BusyIndicator {
        objectName: "refreshSpinner"
        anchors.centerIn: parent
        width: 22
        height: 22
        visible: button.shell.list.refreshing
        running: visible
    }
}
