import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ondrel.App

// The signed-in workspace: the navigation column (a drawer in narrow windows)
// beside the message list; the screens it opens are pushed over it.
FocusScope {
    id: root
    objectName: "mailShell"

    readonly property bool wide: width >= 1200
    readonly property alias state: shell
    readonly property alias stack: stack

    MailShellState { id: shell }

    Component.onCompleted: shell.begin()

    // The periodic refresh runs only while nothing covers the workspace: no
    // pushed screen, menu or open drawer.
    readonly property bool covered: stack.depth !== 1 || sidebar.menuOpen || drawer.opened
    Binding {
        target: shell
        property: "topmost"
        value: !root.covered
    }

    Connections {
        target: shell
        function onNotice(text) { notices.show(text) }
        function onOutgoingRequested() { root.openPage(Texts.t.sentFolder) }
        function onDrawerCloseRequested() { drawer.close() }
    }

    // The time labels move on with the clock.
    Timer {
        interval: 60000
        running: true
        repeat: true
        onTriggered: shell.visibleModel.refreshTimeLabels()
    }

    // Pushes a screen over the workspace; `onClosed` runs when it is left.
    function openPage(title, onClosed) {
        drawer.close()
        const page = stack.push(notBuiltPage, { title: title })
        page.closed.connect(() => {
            stack.pop()
            workspace.forceActiveFocus()
            if (onClosed)
                onClosed()
        })
        return page
    }

    StackView {
        id: stack
        objectName: "shellStack"
        anchors.fill: parent
        initialItem: workspace
    }

    FocusScope {
        id: workspace
        objectName: "workspacePage"
        focus: true

        Rectangle { anchors.fill: parent; color: Theme.surface }

        Item {
            id: sidebarSlot
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: root.wide ? 296 : 0
            visible: root.wide

            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: Theme.divider
                z: 1
            }
        }

        ColumnLayout {
            id: listColumn
            anchors.left: sidebarSlot.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.topBarHeight
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                spacing: 8

                IconButton {
                    objectName: "drawerButton"
                    visible: !root.wide
                    iconPath: Icons.menu
                    tip: Texts.t.openNavigation
                    onClicked: drawer.open()
                }
                Label {
                    objectName: "listTitle"
                    Layout.fillWidth: true
                    Layout.leftMargin: root.wide ? 10 : 0
                    text: shell.analyticsView ? Texts.t.navAnalytics
                        : shell.unified ? Texts.t.unifiedInbox : shell.folderTitle
                    font: Theme.titleMedium
                    color: Theme.onSurface
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                }
                IconButton {
                    id: refreshButton
                    objectName: "refreshButton"
                    visible: !shell.analyticsView
                    iconPath: Icons.refresh
                    tip: Texts.t.refresh
                    onClicked: shell.refresh()
                    RotationAnimation on rotation {
                        running: shell.refreshing
                        from: 0
                        to: 360
                        duration: 900
                        loops: Animation.Infinite
                        onStopped: refreshButton.rotation = 0
                    }
                }
            }

            Rectangle {
                objectName: "errorBanner"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 8
                visible: !shell.analyticsView && shell.messagesError !== "" && messageList.count > 0
                implicitHeight: bannerRow.implicitHeight + 16
                radius: 10
                color: Theme.errorContainer
                Accessible.role: Accessible.AlertMessage
                Accessible.name: shell.messagesError
                RowLayout {
                    id: bannerRow
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 6
                    Label {
                        Layout.fillWidth: true
                        text: shell.messagesError
                        color: Theme.onErrorContainer
                        wrapMode: Text.Wrap
                        font: Theme.bodyMedium
                    }
                    Button {
                        flat: true
                        text: Texts.t.retry
                        onClicked: shell.retry()
                    }
                }
            }

            MessageList {
                id: messageList
                objectName: "messageList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: !shell.analyticsView
                focus: true
                model: shell.visibleModel
                loading: shell.loadingMessages
                loadingMore: shell.loadingMore
                error: shell.messagesError
                showMailboxes: shell.unified
                dayGroups: shell.dayGroups
                selectedId: shell.selectedId
                title: shell.unified ? Texts.t.unifiedInbox : shell.folderTitle
                onSelect: row => shell.selectRow(row)
                onToggleRead: row => shell.toggleReadRow(row)
                onRetry: shell.retry()
                onScrolled: (offset, maxExtent) => shell.onScroll(offset, maxExtent)
            }

            Label {
                objectName: "analyticsNotBuilt"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: shell.analyticsView
                text: Texts.t.notBuiltYet
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: Theme.onSurfaceVariant
                font: Theme.bodyLarge
            }
        }

        // Accounts could not be loaded and none are known.
        Rectangle {
            objectName: "accountsError"
            anchors.fill: parent
            visible: !shell.loadingAccounts && shell.accountsError !== "" && shell.accountCount === 0
            color: Theme.surface
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 460)
                spacing: 16
                Icon {
                    Layout.alignment: Qt.AlignHCenter
                    width: 40
                    height: 40
                    path: Icons.alert
                    color: Theme.error
                }
                Label {
                    Layout.fillWidth: true
                    text: shell.accountsError
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.onSurface
                    font: Theme.bodyLarge
                }
                Button {
                    Layout.alignment: Qt.AlignHCenter
                    text: Texts.t.retry
                    onClicked: shell.reloadAfterAccountChange()
                }
            }
        }
    }

    MailSidebar {
        id: sidebar
        objectName: "mailSidebar"
        parent: root.wide ? sidebarSlot : drawerContent
        anchors.fill: parent
        anchors.rightMargin: root.wide ? 1 : 0
        shell: shell
        visible: !shell.loadingAccounts
        onComposeRequested: root.openPage(Texts.t.compose)
        onSettingsRequested: root.openPage(Texts.t.settings)
        onAccountsRequested: root.openPage(Texts.t.accounts, () => shell.reloadAfterAccountChange())
        onAddMailboxRequested: root.openPage(Texts.t.addMailbox)
        onNotice: text => notices.show(text)
    }

    BusyIndicator {
        objectName: "accountsLoading"
        parent: sidebar.parent
        anchors.centerIn: parent
        visible: shell.loadingAccounts
        running: visible
    }

    Drawer {
        id: drawer
        objectName: "navigationDrawer"
        width: 296
        height: root.height
        edge: root.LayoutMirroring.enabled ? Qt.RightEdge : Qt.LeftEdge
        interactive: !root.wide
        // A pop-up lives outside the page's item tree: mirror it here too.
        Item {
            id: drawerContent
            anchors.fill: parent
            LayoutMirroring.enabled: Texts.rightToLeft
            LayoutMirroring.childrenInherit: true
        }
    }
    onWideChanged: if (wide) drawer.close()

    NoticeBar { id: notices; objectName: "notices" }

    Component {
        id: notBuiltPage
        NotBuiltPage {}
    }
}
