import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ondrel.Core
import Ondrel.List

// The row under the tabs: how many messages show, the account filter (unified
// inbox with two or more mailboxes) and the sort menu.
Item {
    id: controls
    required property MessageListState list
    required property MailNavigation navigation
    readonly property bool menuOpen: accountMenu.opened || sortMenu.opened

    implicitHeight: 40

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 10
        spacing: 4

        Label {
            objectName: "messageCount"
            Layout.fillWidth: true
            text: controls.list.messageCountText
            color: Theme.onSurfaceVariant
            font: Theme.bodySmall
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
        }

        IconButton {
            id: accountButton
            objectName: "accountFilterButton"
            visible: controls.navigation.unified && controls.navigation.accountCount >= 2
            iconPath: Icons.mail
            iconColor: controls.list.accountFilter !== "" ? Theme.primary : Theme.onSurfaceVariant
            tip: Texts.t.filterAccount
            Accessible.role: Accessible.ButtonMenu
            onClicked: accountMenu.open()
            Menu {
                id: accountMenu
                objectName: "accountFilterMenu"
                y: accountButton.height
                MenuItem {
                    objectName: "accountFilter_all"
                    text: Texts.t.allAccounts
                    checkable: true
                    checked: controls.list.accountFilter === ""
                    onTriggered: controls.list.accountFilter = ""
                }
                Instantiator {
                    model: controls.navigation.accountChoices
                    delegate: MenuItem {
                        required property string accountId
                        required property string email
                        objectName: "accountFilter_" + accountId
                        text: email
                        checkable: true
                        checked: controls.list.accountFilter === accountId
                        onTriggered: controls.list.accountFilter = accountId
                    }
                    onObjectAdded: (index, object) => accountMenu.insertItem(index + 1, object)
                    onObjectRemoved: (index, object) => accountMenu.removeItem(object)
                }
            }
        }

        AbstractButton {
            id: sortButton
            objectName: "sortButton"
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            implicitHeight: 34
            implicitWidth: sortRow.implicitWidth + 20
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: Texts.t.sortMail
            ToolTip.visible: hovered
            ToolTip.text: Texts.t.sortMail
            onClicked: sortMenu.open()
            background: Rectangle {
                radius: 17
                color: sortButton.hovered ? Theme.hoverOverlay : "transparent"
                border.width: sortButton.visualFocus ? 2 : 0
                border.color: Theme.primary
            }
            contentItem: Item {
                Row {
                    id: sortRow
                    anchors.centerIn: parent
                    spacing: 6
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        path: Icons.sort
                        color: Theme.onSurfaceVariant
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Texts.t.sortMail
                        color: Theme.onSurfaceVariant
                        font: Theme.bodySmall
                    }
                }
            }
            Menu {
                id: sortMenu
                objectName: "sortMenu"
                y: sortButton.height
                Repeater {
                    model: [Texts.t.sortNewest, Texts.t.sortOldest, Texts.t.sortSender, Texts.t.sortSubject]
                    delegate: MenuItem {
                        required property int index
                        required property string modelData
                        objectName: "sort_" + index
                        text: modelData
                        checkable: true
                        checked: controls.list.sortOrder === index
                        onTriggered: controls.list.sortOrder = index
                    }
                }
            }
        }
    }
}
