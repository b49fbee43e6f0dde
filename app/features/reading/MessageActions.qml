import QtQuick
import QtQuick.Controls
import Ondrel.Core
import Ondrel.Reading

// Actions on the open message: read state and "all from this sender".
Row {
    id: actions
    required property MessageReader reader
    required property MailNavigation navigation
    signal showSenderRequested()
    visible: !navigation.analyticsView && reader.hasSelectedItem
    spacing: 2

    IconButton {
        id: readButton
        objectName: "readStateButton"
        readonly property bool read: actions.reader.selectedItemRead
        anchors.verticalCenter: parent.verticalCenter
        iconPath: read ? Icons.markUnread : Icons.markRead
        tip: read ? Texts.t.markUnread : Texts.t.markRead
        onClicked: actions.reader.toggleSelectedRead()
        // The icon swaps with a short scale.
        onReadChanged: swap.restart()
        SequentialAnimation {
            id: swap
            NumberAnimation { target: readButton.contentItem; property: "scale"; to: 0.6; duration: 70 }
            NumberAnimation { target: readButton.contentItem; property: "scale"; to: 1; duration: 70 }
        }
    }
    IconButton {
        objectName: "senderButton"
        anchors.verticalCenter: parent.verticalCenter
        iconPath: Icons.personSearch
        tip: Texts.t.fromSender
        onClicked: actions.showSenderRequested()
    }
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 1
        height: 20
        color: Theme.divider
    }
}
