import QtQuick
import QtQuick.Controls
import Ondrel.Core
import Ondrel.List

// Reloads the list's first page and the analytics; a small spinner while
// a refresh runs.
IconButton {
    id: button
    required property MessageListState list
    objectName: "refreshButton"
    // The whole workspace refreshes, not only the list.
    signal refreshRequested()
    enabled: !list.refreshing && !list.loading
    iconPath: list.refreshing ? "" : Icons.refresh
    tip: Texts.t.refresh
    onClicked: refreshRequested()

    BusyIndicator {
        objectName: "refreshSpinner"
        anchors.centerIn: parent
        width: 22
        height: 22
        visible: button.list.refreshing
        running: visible
    }
}
