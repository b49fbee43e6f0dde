import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Ondrel.Core
import Ondrel.List

// One message of the list: unread dot, sender avatar, sender and time (or the
// read-state button under the pointer), subject, snippet and tags.
T.ItemDelegate {
    id: row

    required property int index
    required property string messageId
    required property string fromAddress
    required property string senderName
    required property string subject
    required property string snippetText
    required property bool isRead
    required property bool hasAttachments
    required property string listTime
    required property string category
    required property string categoryTitle
    required property string categoryIcon
    required property string accountEmail
    required property string mailboxTitle

    property bool selected: false
    property bool showMailbox: false
    property bool current: false // the list's keyboard position, while it has focus
    signal toggleRead()

    readonly property bool unread: !isRead
    readonly property bool showCategoryTag: category !== ""
    readonly property bool showMailboxTag: showMailbox && accountEmail !== ""

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    implicitHeight: Math.max(150, content.implicitHeight + 28)
    Accessible.role: Accessible.ListItem
    Accessible.name: (unread ? Texts.t.unread + ", " : "") + senderName + ", "
                     + (subject !== "" ? subject : Texts.t.noSubject) + ", " + listTime
    Accessible.selected: selected
    Accessible.onPressAction: row.clicked()

    background: Rectangle {
        color: row.selected ? (Theme.dark ? "#211A18" : Theme.primaryContainer)
             : row.hovered ? Qt.alpha(Theme.onSurface, 0.045) : "transparent"
        Behavior on color { ColorAnimation { duration: 140 } }

        Rectangle {
            objectName: "selectionBar"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 3
            color: Theme.primary
            opacity: row.selected ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 140 } }
        }
        Rectangle {
            anchors.fill: parent
            color: "transparent"
            border.width: row.current ? 2 : 0
            border.color: Theme.primary
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 0.5
            color: Qt.alpha(Theme.outline, 0.42)
        }
    }

    contentItem: Item {
        RowLayout {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: 8
            anchors.rightMargin: 16
            anchors.topMargin: 14
            spacing: 0

            Item {
                Layout.preferredWidth: 14
                Layout.preferredHeight: 50
                Layout.alignment: Qt.AlignTop
                Rectangle {
                    objectName: "unreadDot"
                    visible: row.unread
                    anchors.centerIn: parent
                    width: 7
                    height: 7
                    radius: 3.5
                    color: Theme.primary
                }
            }

            SenderAvatar {
                Layout.alignment: Qt.AlignTop
                Layout.leftMargin: 6
                Layout.rightMargin: 12
                sender: row.fromAddress
                diameter: 50
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 4

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: row.senderName
                        font.family: Theme.bodyLarge.family
                        font.pixelSize: 16
                        font.weight: row.unread ? 700 : 500
                        color: Theme.onSurface
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Icon {
                        objectName: "attachmentClip"
                        visible: row.hasAttachments
                        Layout.preferredWidth: 15
                        Layout.preferredHeight: 15
                        path: Icons.paperclip
                        color: Theme.onSurfaceVariant
                        lineWidth: 2.2
                    }
                    Item {
                        Layout.preferredWidth: Math.max(timeLabel.implicitWidth, readButton.implicitWidth)
                        Layout.preferredHeight: Math.max(timeLabel.implicitHeight, 24)
                        Text {
                            textFormat: Text.PlainText
                            id: timeLabel
                            objectName: "timeLabel"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.listTime
                            font.family: Theme.bodySmall.family
                            font.pixelSize: Theme.bodySmall.pixelSize
                            font.weight: row.unread ? 600 : 400
                            color: row.unread && !row.selected ? Theme.primary : Theme.onSurfaceVariant
                            opacity: row.hovered ? 0 : 1
                            visible: opacity > 0
                            Behavior on opacity { NumberAnimation { duration: 140 } }
                        }
                        IconButton {
                            id: readButton
                            objectName: "readToggle"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            implicitWidth: 30
                            implicitHeight: 30
                            iconSize: 18
                            iconPath: row.unread ? Icons.markRead : Icons.markUnread
                            tip: row.unread ? Texts.t.markRead : Texts.t.markUnread
                            opacity: row.hovered ? 1 : 0
                            visible: opacity > 0
                            focusPolicy: Qt.NoFocus
                            Behavior on opacity { NumberAnimation { duration: 140 } }
                            onClicked: row.toggleRead()
                        }
                    }
                }

                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: row.subject !== "" ? row.subject : Texts.t.noSubject
                    font.family: Theme.bodyMedium.family
                    font.pixelSize: 14
                    font.weight: row.unread ? 600 : 400
                    color: row.unread ? Theme.onSurface : Theme.onSurfaceVariant
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }

                Text {
                    textFormat: Text.PlainText
                    objectName: "snippet"
                    Layout.fillWidth: true
                    visible: row.snippetText !== ""
                    text: row.snippetText
                    font.family: Theme.bodyMedium.family
                    font.pixelSize: 13
                    color: Theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    lineHeight: 1.3
                }

                Item {
                    objectName: "tagLine"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    visible: row.showCategoryTag || row.showMailboxTag
                    implicitHeight: 22
                    MailTag {
                        id: categoryTag
                        visible: row.showCategoryTag
                        anchors.left: parent.left
                        width: visible ? Math.min(implicitWidth, parent.width) : 0
                        selected: row.selected
                        label: row.categoryTitle
                        Icon {
                            width: 12
                            height: 12
                            path: Icons[row.categoryIcon] || ""
                            color: row.selected ? Theme.onPrimaryContainer : Theme.onSurfaceVariant
                            lineWidth: 2.4
                        }
                    }
                    MailTag {
                        objectName: "mailboxTag"
                        visible: row.showMailboxTag
                        anchors.left: categoryTag.visible ? categoryTag.right : parent.left
                        anchors.leftMargin: categoryTag.visible ? 6 : 0
                        width: Math.max(0, Math.min(implicitWidth, parent.width - (categoryTag.visible ? categoryTag.width + 6 : 0)))
                        selected: row.selected
                        label: row.mailboxTitle
                        clip: true
                        ProviderAvatar {
                            size: 14
                            provider: MailProviders.forAccount("custom", row.accountEmail)
                        }
                    }
                }
            }
        }
    }
}
