import QtQuick
import QtQuick.Controls
import QtQml.Models
import QtQuick.Layouts
import QtQuick.Templates as T
import Ondrel.Core
import Ondrel.Sidebar

// The workspace's navigation column: mark and language menu, Compose, the
// main entries, the mailboxes with their folders, folder shortcuts across
// all mailboxes, and Analytics. Everything comes from the workspace state.
Rectangle {
    id: sidebar

    property MailNavigation navigation
    // The background fill of the local store, for its line under the folders.
    property MailFill fill
    property AppContext context
    // Unread mail in the inbox, and the inbox entry's name that says so.
    property int unreadCount: 0
    property string inboxName: Texts.t.inboxShort
    signal analyticsRequested()
    readonly property bool menuOpen: languageMenu.visible

    signal composeRequested()
    signal settingsRequested()
    signal accountsRequested()
    signal addMailboxRequested()
    signal notice(string text)

    readonly property bool mailView: navigation && !navigation.analyticsView

    color: Theme.surfaceContainerLow
    Accessible.role: Accessible.Pane

    // A dense entry of the column: icon and label, tinted when selected.
    component Entry: T.Button {
        id: entry
        property string iconPath
        property bool selected: false
        property real iconSize: 21

        implicitHeight: 40
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        leftPadding: 12
        rightPadding: 12
        Accessible.name: text
        Accessible.role: Accessible.Button
        Accessible.selected: selected
        readonly property color ink: selected ? Theme.primary : Theme.onSurface

        contentItem: RowLayout {
            spacing: 12
            Icon {
                Layout.preferredWidth: entry.iconSize
                Layout.preferredHeight: entry.iconSize
                path: entry.iconPath
                color: entry.selected ? Theme.primary : Theme.onSurfaceVariant
                lineWidth: 1.8
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: entry.text
                font.family: Theme.bodyMedium.family
                font.pixelSize: 14
                font.weight: entry.selected ? 600 : 500
                color: entry.ink
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
            }
        }
        background: Rectangle {
            radius: 9
            color: entry.selected ? Qt.alpha(Theme.primary, 0.1)
                 : entry.down ? Qt.alpha(Theme.primary, 0.14)
                 : entry.hovered ? Theme.hoverOverlay : "transparent"
            border.width: entry.visualFocus ? 2 : 0
            border.color: Theme.primary
        }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        implicitHeight: 1
        color: Theme.divider
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            spacing: 10
            Image {
                Layout.preferredWidth: 30
                Layout.preferredHeight: 30
                source: "qrc:/qt/qml/Ondrel/App/assets/brand/mark.png"
                sourceSize: Qt.size(60, 60)
                smooth: true
                Accessible.ignored: true
            }
            Heading {
                Layout.fillWidth: true
                text: "Ondrel"
                font.family: Theme.headlineSmall.family
                font.pixelSize: 22
                font.weight: 700
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            IconButton {
                id: languageButton
                objectName: "languageButton"
                iconPath: Icons.language
                tip: Texts.t.language
                onClicked: languageMenu.popup(languageButton, 0, languageButton.height)
            }
        }

        Button {
            objectName: "composeButton"
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            text: Texts.t.compose
            contentItem: RowLayout {
                spacing: 8
                Item { Layout.fillWidth: true }
                Icon { Layout.preferredWidth: 18; Layout.preferredHeight: 18; path: Icons.pen; color: Theme.onPrimary }
                Text {
                    textFormat: Text.PlainText
                    text: Texts.t.compose
                    color: Theme.onPrimary
                    font.family: Theme.bodyMedium.family
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                Item { Layout.fillWidth: true }
            }
            onClicked: sidebar.composeRequested()
        }

        Entry {
            objectName: "inboxEntry"
            Layout.fillWidth: true
            iconPath: Icons.inbox
            text: Texts.t.inboxShort
            selected: sidebar.mailView && sidebar.navigation.unified
            Accessible.name: sidebar.inboxName
            onClicked: sidebar.navigation.selectUnified()
            rightPadding: 44
            Text {
                textFormat: Text.PlainText
                objectName: "inboxUnread"
                visible: sidebar.unreadCount > 0
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: sidebar.unreadCount
                font.family: Theme.bodySmall.family
                font.pixelSize: 12
                font.weight: 700
                color: Theme.primary
            }
        }
        Entry {
            objectName: "aiEntry"
            Layout.fillWidth: true
            iconPath: Icons.sparkle
            text: Texts.t.aiAutomations
            onClicked: sidebar.notice(Texts.t.aiUnavailable)
        }
        Entry {
            objectName: "templatesEntry"
            Layout.fillWidth: true
            iconPath: Icons.template
            text: Texts.t.templates
            onClicked: sidebar.notice(Texts.t.templatesUnavailable)
        }
        Entry {
            objectName: "settingsEntry"
            Layout.fillWidth: true
            iconPath: Icons.settings
            text: Texts.t.settings
            onClicked: sidebar.settingsRequested()
        }

        Divider {}

        ListView {
            id: accountList
            objectName: "sidebarAccounts"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: sidebar.navigation ? sidebar.navigation.sidebarModel : null
            currentIndex: -1 // no current row: the list never scrolls by itself
            boundsBehavior: Flickable.StopAtBounds
            spacing: 2
            Accessible.role: Accessible.List
            Accessible.name: Texts.t.accounts
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            header: RowLayout {
                width: ListView.view.width
                spacing: 4
                T.AbstractButton {
                    id: accountsHeading
                    objectName: "accountsHeading"
                    Layout.fillWidth: true
                    implicitHeight: 36
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: Texts.t.accounts
                    onClicked: sidebar.accountsRequested()
                    contentItem: Text {
                        textFormat: Text.PlainText
                        leftPadding: 12
                        text: Texts.t.accounts.toLocaleUpperCase(Qt.locale(Texts.language))
                        font.family: Theme.bodySmall.family
                        font.pixelSize: 12
                        font.weight: 700
                        // Spacing would break the joining of Arabic letters.
                        font.letterSpacing: Texts.rightToLeft ? 0 : 1.2
                        color: accountsHeading.hovered ? Theme.primary : Theme.onSurfaceVariant
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                    }
                    background: Rectangle {
                        radius: 8
                        color: "transparent"
                        border.width: accountsHeading.visualFocus ? 2 : 0
                        border.color: Theme.primary
                    }
                }
                IconButton {
                    objectName: "addMailboxButton"
                    implicitWidth: 32
                    implicitHeight: 32
                    iconSize: 18
                    iconPath: Icons.plus
                    tip: Texts.t.addMailbox
                    onClicked: sidebar.addMailboxRequested()
                }
            }

            delegate: Loader {
                id: rowLoader
                required property string kind
                required property string accountId
                required property string folderId
                required property string title
                required property string subtitle
                required property string provider
                required property string status
                required property string icon
                required property int unread
                required property bool expanded
                required property bool selected
                width: ListView.view.width
                sourceComponent: kind === "account" ? accountRow : kind === "folder" ? folderRow : progressRow

                Component {
                    id: accountRow
                    T.Button {
                        id: accountItem
                        objectName: "accountRow"
                        implicitHeight: 52
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        leftPadding: 8
                        rightPadding: 8
                        Accessible.role: Accessible.Button
                        Accessible.name: rowLoader.title + ", " + rowLoader.subtitle
                        Accessible.selected: rowLoader.selected
                        onClicked: sidebar.navigation.toggleAccount(rowLoader.accountId)
                        contentItem: RowLayout {
                            spacing: 10
                            ProviderAvatar {
                                size: 32
                                provider: MailProviders.forAccount(rowLoader.provider, rowLoader.subtitle)
                                statusColor: rowLoader.status === "ok" ? "transparent"
                                           : rowLoader.status === "connecting" ? "#E0A000"
                                           : rowLoader.status === "auth_error" ? Theme.error
                                           : Theme.onSurfaceVariant
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Text {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: rowLoader.title
                                    font.family: Theme.bodyMedium.family
                                    font.pixelSize: 14
                                    font.weight: 600
                                    color: rowLoader.selected ? Theme.primary : Theme.onSurface
                                    horizontalAlignment: Text.AlignLeft
                                    elide: Text.ElideRight
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: rowLoader.subtitle
                                    font: Theme.bodySmall
                                    color: Theme.onSurfaceVariant
                                    horizontalAlignment: Text.AlignLeft
                                    elide: Text.ElideRight
                                }
                            }
                            Icon {
                                Layout.preferredWidth: 18
                                Layout.preferredHeight: 18
                                path: rowLoader.expanded ? Icons.chevronUp : Icons.chevronDown
                                color: Theme.onSurfaceVariant
                            }
                        }
                        background: Rectangle {
                            radius: 9
                            color: rowLoader.selected ? Qt.alpha(Theme.primary, 0.1)
                                 : accountItem.hovered ? Theme.hoverOverlay : "transparent"
                            border.width: accountItem.visualFocus ? 2 : 0
                            border.color: Theme.primary
                        }
                    }
                }
                Component {
                    id: folderRow
                    Entry {
                        objectName: "folderRow"
                        leftPadding: 28
                        iconSize: 18
                        iconPath: Icons[rowLoader.icon] || Icons.folder
                        text: rowLoader.title
                        selected: rowLoader.selected
                        implicitHeight: 36
                        Accessible.name: rowLoader.unread > 0 ? rowLoader.title + ", " + rowLoader.unread : rowLoader.title
                        onClicked: sidebar.navigation.selectFolder(rowLoader.accountId, rowLoader.folderId)
                        Text {
                            textFormat: Text.PlainText
                            objectName: "folderUnread"
                            visible: rowLoader.unread > 0
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: rowLoader.unread
                            font.family: Theme.bodySmall.family
                            font.pixelSize: 12
                            font.weight: 700
                            color: Theme.primary
                        }
                        rightPadding: 40
                    }
                }
                Component {
                    id: progressRow
                    Item {
                        objectName: "folderProgress"
                        implicitHeight: 36
                        BusyIndicator {
                            anchors.centerIn: parent
                            width: 22
                            height: 22
                            running: true
                        }
                    }
                }
            }

            footer: ColumnLayout {
                width: ListView.view.width
                spacing: 2
                Divider {}
                Entry {
                    objectName: "allMailShortcut"
                    Layout.fillWidth: true
                    iconPath: Icons.archive
                    text: Texts.t.allMail
                    onClicked: sidebar.navigation.selectUnified()
                }
                Entry {
                    objectName: "starredShortcut"
                    Layout.fillWidth: true
                    iconPath: Icons.star
                    text: Texts.t.starred
                    onClicked: sidebar.navigation.openFolderShortcut("starred")
                }
                Entry {
                    objectName: "sentShortcut"
                    Layout.fillWidth: true
                    iconPath: Icons.send
                    text: Texts.t.sentFolder
                    onClicked: sidebar.navigation.openFolderShortcut("sent")
                }
                Entry {
                    objectName: "draftsShortcut"
                    Layout.fillWidth: true
                    iconPath: Icons.draft
                    text: Texts.t.draftsFolder
                    onClicked: sidebar.navigation.openFolderShortcut("drafts")
                }
                Entry {
                    objectName: "trashShortcut"
                    Layout.fillWidth: true
                    iconPath: Icons.trash
                    text: Texts.t.trashFolder
                    onClicked: sidebar.navigation.openFolderShortcut("trash")
                }
                Divider {}
                Entry {
                    objectName: "analyticsEntry"
                    Layout.fillWidth: true
                    iconPath: Icons.analytics
                    text: Texts.t.navAnalytics
                    selected: sidebar.navigation ? sidebar.navigation.analyticsView : false
                    onClicked: sidebar.analyticsRequested()
                }
                RowLayout {
                    objectName: "offlineFillLine"
                    visible: sidebar.fill !== null && sidebar.fill.statusText !== ""
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 6
                    spacing: 8
                    Accessible.role: Accessible.StaticText
                    Accessible.name: offlineFillText.text
                    BusyIndicator {
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                        visible: sidebar.fill !== null && sidebar.fill.active && !sidebar.fill.waiting
                        running: visible
                        Accessible.ignored: true
                    }
                    Label {
                        id: offlineFillText
                        Layout.fillWidth: true
                        text: sidebar.fill ? sidebar.fill.statusText : ""
                        font: Theme.bodySmall
                        color: Theme.onSurfaceVariant
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Accessible.ignored: true
                    }
                }
                Item { implicitHeight: 8 }
            }
        }
    }

    Menu {
        id: languageMenu
        objectName: "languageMenu"
        Instantiator {
            model: Texts.languageChoices
            delegate: MenuItem {
                required property string code
                required property string name
                objectName: "language_" + (code || "system")
                text: name
                checkable: true
                checked: sidebar.context !== null && sidebar.context.localeStore.locale === code
                onTriggered: sidebar.context.localeStore.chooseLocale(code)
            }
            onObjectAdded: (index, object) => languageMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => languageMenu.removeItem(object)
        }
    }
}
