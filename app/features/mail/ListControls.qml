import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ondrel.App

// The row under the tabs: how many messages show, the account filter (unified
// inbox with two or more mailboxes) and the sort menu.
Item {
    id: controls
    required property MailShellState shell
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
            text: controls.shell.list.messageCountText
            color: Theme.onSurfaceVariant
            font: Theme.bodySmall
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
        }

        IconButton {
            id: accountButton
            objectName: "accountFilterButton"
            visible: controls.shell.navigation.unified && controls.shell.navigation.accountCount >= 2
            iconPath: Icons.mail
            iconColor: controls.shell.list.accountFilter !== "" ? Theme.primary : Theme.onSurfaceVariant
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
                    checked: controls.shell.list.accountFilter === ""
                    onTriggered: controls.shell.list.accountFilter = ""
                }
                Instantiator {
                    model: controls.shell.navigation.accountChoices
                    delegate: MenuItem {
                        required property string accountId
                        required property string email
                        objectName: "accountFilter_" + accountId
                        text: email
                        checkable: true
                        checked: controls.shell.list.accountFilter === accountId
                        onTriggered: controls.shell.list.accountFilter = accountId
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
                        checked: controls.shell.list.sortOrder === index
                        onTriggered: controls.shell.list.sortOrder = index
                    }
                }
            }
        }
    }
}
