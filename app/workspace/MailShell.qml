import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ondrel.Core
import Ondrel.Accounts
import Ondrel.Analytics
import Ondrel.Compose
import Ondrel.List
import Ondrel.Outgoing
import Ondrel.Reading
import Ondrel.Settings
import Ondrel.Sidebar
import Ondrel.Workspace

// The signed-in workspace. Wide windows (1200 and more) show the navigation
// column beside the main area; narrower ones offer it as a drawer and show
// either the list or, with a message open, the reader alone. With a message
// open on a wide window the reader takes the free width and the list sits
// on the right with its tabs moved up into the title bar. The screens the
// workspace opens are pushed over it.
FocusScope {
    id: root
    objectName: "mailShell"
    // The root's loader hands the keyboard to the page it shows.
    focus: true

    // What the screens are built on, from the window.
    required property AppContext context
    readonly property alias state: shell
    readonly property alias stack: stack
    // The window's page stack, where settings opens (the root handles
    // settingsRequested); without one, settings opens over the workspace.
    property StackView pageStack: null
    signal settingsRequested()

    // Layout flags, from the window width and the state.
    readonly property bool compact: width < 1200
    readonly property bool selected: shell.reader.selectedId !== ""
    readonly property bool readerOnly: compact && !shell.navigation.analyticsView && selected
    readonly property bool wide: !compact && !shell.navigation.noAccounts && !shell.navigation.accountsFailed
    readonly property bool wideMail: wide && !shell.navigation.analyticsView
    readonly property bool drawerOffered: compact && !shell.navigation.analyticsView
    readonly property int listWidth: width >= 1320 ? 354 : 330
    // Which body fills the main area.
    readonly property int mainBody: shell.body
    readonly property bool controlsInAppBar: mainBody === MailShellState.Split

    MailShellState {
        id: shell
        context: root.context
        compact: root.compact
    }

    Component.onCompleted: shell.begin()

    // The periodic refresh runs only while nothing covers the workspace: no
    // pushed screen, menu or open drawer.
    readonly property bool covered: stack.depth !== 1 || (pageStack && pageStack.depth > 1) || sidebar.menuOpen || drawer.opened
        || titleHeader.menuOpen || columnHeader.menuOpen || listControls.menuOpen || composersOpen > 0
        || titleMenu.visible || shortcutsOverlay.visible
    // Composer dialogs on screen (each is modal; a reply can open one).
    property int composersOpen: 0
    property var _composers: []
    // The user chose to close the window and lose an unsent message.
    property bool _discardConfirmed: false

    // Closing the window keeps what the composers hold, to come back when
    // they open again. Only a message that could not be kept (its folder
    // cannot be written) asks first.
    Connections {
        target: root.Window.window
        function onClosing(close) {
            if (root._discardConfirmed)
                return
            const lost = root._composers.filter(dialog => dialog.state && !dialog.state.keepForClosing())
            if (lost.length > 0) {
                close.accepted = false
                discardDialog.open()
            }
        }
    }
    Binding {
        target: shell
        property: "topmost"
        value: !root.covered
    }

    Connections {
        target: shell
        function onNotice(text) { notices.show(text) }
    }
    Connections {
        target: shell.navigation
        function onOutgoingRequested() { root.openScreen(outgoingScreen) }
        function onDrawerCloseRequested() { drawer.close() }
    }

    // The time labels move on with the clock.
    Timer {
        interval: 60000
        running: true
        repeat: true
        onTriggered: shell.list.visibleModel.refreshTimeLabels()
    }

    // Pushes one of the workspace's screens; `onClosed` runs when it is left.
    function openScreen(component, onClosed, properties) {
        drawer.close()
        const page = stack.push(component, properties || {})
        page.closed.connect(() => {
            stack.pop()
            shellFocus.forceActiveFocus()
            if (onClosed)
                onClosed()
        })
        return page
    }

    // Opens the composer over the window: a new message, or a reply to the
    // open message with the draft text. Returns the dialog; it reports
    // finished(sent) and goes away when closed.
    function openComposer(replyToId, body) {
        const dialog = composerComponent.createObject(root.Window.window.contentItem, {
            replyToId: replyToId, initialBody: body
        })
        if (!dialog)
            return null
        shell.startComposer(dialog.state, replyToId, body)
        composersOpen += 1
        _composers = _composers.concat([dialog])
        dialog.notice.connect(text => notices.show(text))
        dialog.finished.connect(() => {
            composersOpen -= 1
            _composers = _composers.filter(other => other !== dialog)
            shellFocus.forceActiveFocus()
        })
        dialog.open()
        return dialog
    }

    // The settings screen; nothing follows its closing.
    function openSettings() {
        if (pageStack) {
            drawer.close()
            settingsRequested()
            return pageStack.currentItem
        }
        return openScreen(settingsScreen)
    }

    // The keyboard back to the workspace's keys (after a page over it closes).
    function restoreFocus() {
        shellFocus.forceActiveFocus()
    }

    // The accounts screen; the lists reload when it is left, whatever happened there.
    function openAccounts() {
        return openScreen(accountsScreen, () => shell.reloadAfterAccountChange())
    }

    // The add-mailbox wizard, on a chosen service or none; a connected
    // mailbox is announced and the lists reload.
    function connectMailbox(providerId) {
        const page = openScreen(addAccountScreen, null, { initialProviderId: providerId })
        page.connected.connect(email => shell.mailboxConnected(email))
        return page
    }

    // The search field that is on screen takes the keyboard focus.
    function focusSearch() {
        const field = root.wideMail ? titleSearch : columnSearch
        field.forceActiveFocus()
        field.selectAll()
    }

    StackView {
        id: stack
        objectName: "shellStack"
        anchors.fill: parent
        focus: true
        initialItem: workspace
    }

    FocusScope {
        id: workspace
        objectName: "workspacePage"
        focus: true

        Rectangle { anchors.fill: parent; color: Theme.surface }

        // The workspace's own focus: keys reach the handler below from here
        // and from every control inside the workspace.
        Item {
            id: shellFocus
            objectName: "shellFocus"
            focus: true
        }

        Keys.onPressed: event => {
            const item = root.Window.activeFocusItem
            const inTextField = !!item && item.cursorPosition !== undefined && item.readOnly === false
            switch (shell.onKey(event.key, event.modifiers, inTextField)) {
            case MailShellState.Handled:
                event.accepted = true
                break
            case MailShellState.FocusSearch:
                root.focusSearch()
                event.accepted = true
                break
            case MailShellState.LeaveField:
                shellFocus.forceActiveFocus()
                event.accepted = true
                break
            case MailShellState.ShowShortcuts:
                shortcutsOverlay.open()
                event.accepted = true
                break
            default:
                event.accepted = false
            }
        }

        Item {
            id: sidebarSlot
            objectName: "sidebarSlot"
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

        Item {
            id: main
            objectName: "mainArea"
            anchors.left: root.wide ? sidebarSlot.right : parent.left
            anchors.leftMargin: root.wide ? 1 : 0
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom

            // Title bar
            Item {
                id: titleBar
                objectName: "titleBar"
                anchors.left: parent.left
                anchors.right: parent.right
                height: root.wide ? 82 : Theme.topBarHeight

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: root.wideMail ? 20 : 8
                    anchors.rightMargin: root.wideMail ? 0 : 12
                    spacing: 6

                    IconButton {
                        objectName: "readerBackButton"
                        visible: root.readerOnly
                        iconPath: Icons.back
                        mirrorIcon: true
                        tip: Texts.t.backMessages
                        onClicked: shell.reader.clear()
                    }
                    IconButton {
                        objectName: "drawerButton"
                        visible: !root.readerOnly && root.drawerOffered
                        iconPath: Icons.menu
                        tip: Texts.t.openNavigation
                        onClicked: drawer.open()
                    }

                    // Wide mail view: search, actions, refresh, and the list's
                    // tabs above the list column while a message is open.
                    SearchField {
                        id: titleSearch
                        objectName: "titleSearchField"
                        list: shell.list
                        visible: root.wideMail
                        Layout.fillWidth: true
                        Layout.maximumWidth: 600
                    }

                    Heading {
                        objectName: "listTitle"
                        visible: !root.wideMail
                        Layout.fillWidth: true
                        Layout.leftMargin: 4
                        text: shell.navigation.analyticsView ? Texts.t.navAnalytics
                            : shell.navigation.unified ? Texts.t.unifiedInbox : shell.navigation.folderTitle
                        font.family: Theme.titleMedium.family
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                        color: Theme.onSurface
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                    }

                    MessageActions {
                        reader: shell.reader
                        navigation: shell.navigation
                        onShowSenderRequested: shell.showSelectedSender()
                    }
                    RefreshButton {
                        list: shell.list
                        onRefreshRequested: shell.refreshAll()
                    }

                    // The title bar's menu: what has no button of its own.
                    IconButton {
                        id: titleMenuButton
                        objectName: "titleMenuButton"
                        iconPath: "M12 4.6a1.4 1.4 0 1 0 0.01 0z M12 10.6a1.4 1.4 0 1 0 0.01 0z M12 16.6a1.4 1.4 0 1 0 0.01 0z"
                        tip: Texts.t.moreActions
                        onClicked: titleMenu.popup(titleMenuButton, 0, titleMenuButton.height)
                        Menu {
                            id: titleMenu
                            objectName: "titleMenu"
                            MenuItem {
                                objectName: "shortcutsMenuItem"
                                text: Texts.t.shortcutsTitle
                                Accessible.name: text
                                onTriggered: shortcutsOverlay.open()
                            }
                        }
                    }

                    IconButton {
                        objectName: "analyticsToggle"
                        visible: root.compact
                        iconPath: Icons.analytics
                        iconColor: shell.navigation.analyticsView ? Theme.primary : Theme.onSurfaceVariant
                        tip: Texts.t.mailAnalytics
                        onClicked: shell.toggleAnalytics()
                    }
                    IconButton {
                        objectName: "compactSettingsButton"
                        visible: root.compact
                        iconPath: Icons.settings
                        tip: Texts.t.settings
                        onClicked: root.openSettings()
                    }

                    Item { visible: root.wideMail; Layout.fillWidth: true }

                    Item {
                        objectName: "titleHeaderBox"
                        visible: root.wideMail && root.controlsInAppBar
                        Layout.preferredWidth: root.listWidth
                        Layout.fillHeight: true
                        ListHeader {
                            id: titleHeader
                            objectName: "titleListHeader"
                            list: shell.list
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                        }
                    }
                }

                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Theme.divider
                }
            }

            // Body
            Item {
                id: body
                objectName: "body"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: titleBar.bottom
                anchors.bottom: parent.bottom
                clip: true

                // 1. The mailboxes could not be loaded.
                CrossFade {
                    objectName: "accountsError"
                    anchors.fill: parent
                    shown: root.mainBody === MailShellState.AccountsError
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
                            text: shell.navigation.accountsError
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            color: Theme.onSurface
                            font: Theme.bodyLarge
                        }
                        Button {
                            objectName: "accountsRetryButton"
                            Layout.alignment: Qt.AlignHCenter
                            text: Texts.t.retry
                            onClicked: shell.retryFailed()
                        }
                    }
                }

                // 2. No mailbox yet.
                CrossFade {
                    anchors.fill: parent
                    shown: root.mainBody === MailShellState.Welcome
                    WelcomeState {
                        anchors.fill: parent
                        onConnectMailbox: providerId => root.connectMailbox(providerId)
                    }
                }

                // 3. Analytics.
                CrossFade {
                    objectName: "analyticsBody"
                    anchors.fill: parent
                    shown: root.mainBody === MailShellState.Analytics
                    AnalyticsDashboard {
                        anchors.fill: parent
                        model: AnalyticsDashboardModel {
                            list: shell.list
                            summary: shell.summary
                            active: shell.navigation.analyticsView
                            language: root.context.language
                        }
                        onShowCategory: key => shell.showCategory(key)
                        onShowSender: address => shell.showSender(address)
                        onRetry: shell.summary.reload()
                    }
                }

                // 4–6. The reader area and the list column.
                CrossFade {
                    id: readerArea
                    objectName: "readerArea"
                    shown: root.mainBody === MailShellState.Reader || root.mainBody === MailShellState.Split
                    anchors.left: parent.left
                    anchors.right: root.mainBody === MailShellState.Split ? listDivider.left : parent.right
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom

                    // The brief while nothing is selected, else the message.
                    CrossFade {
                        id: briefBox
                        anchors.fill: parent
                        shown: !root.selected
                        slideX: 0.012
                        slideY: 0
                        MailBrief {
                            objectName: "mailBrief"
                            anchors.fill: parent
                            hasAnalytics: shell.summary.hasAnalytics
                            unread: shell.summary.briefUnread
                            today: shell.summary.briefToday
                            total: shell.summary.briefTotal
                            insights: shell.summary.briefInsights
                            onOpenAnalytics: shell.switchToAnalytics()
                        }
                    }
                    CrossFade {
                        id: paneBox
                        anchors.fill: parent
                        shown: root.selected
                        slideX: 0.012
                        slideY: 0
                        // A new selection, or its message arriving, replaces the pane.
                        readonly property string key: shell.reader.selectedId + "-" + shell.reader.messageLoaded
                        onKeyChanged: replay()
                        ReadingPane {
                            id: readingPane
                            objectName: "readingPane"
                            anchors.fill: parent
                            content: shell.reader.content
                            loading: shell.reader.loading
                            error: shell.reader.error
                            showHtml: shell.reader.showHtml
                            draftFolder: shell.draftFolder
                            onToggleHtml: shell.reader.toggleHtml()
                            onSaveAttachment: row => shell.reader.saveAttachment(row)
                            onOpenLink: url => shell.reader.openLink(url)
                            onNotice: text => notices.show(text)
                            onReplyRequested: text => {
                                const dialog = root.openComposer(shell.reader.selectedId, text)
                                if (dialog)
                                    dialog.finished.connect((sent, body) => readingPane.replyClosed(sent, body))
                                else
                                    readingPane.replyFinished(false)
                            }
                        }
                    }
                }

                Rectangle {
                    id: listDivider
                    visible: root.mainBody === MailShellState.Split
                    anchors.right: listColumn.left
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    width: 1
                    color: Theme.divider
                }

                CrossFade {
                    id: listColumn
                    objectName: "listColumn"
                    shown: root.mainBody === MailShellState.List || root.mainBody === MailShellState.Split
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    width: root.mainBody === MailShellState.Split ? root.listWidth : parent.width
                    // Moving between the full-width and the side column replays the entrance.
                    readonly property bool side: root.mainBody === MailShellState.Split
                    onSideChanged: replay()

                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 0

                        SearchField {
                            id: columnSearch
                            objectName: "columnSearchField"
                            list: shell.list
                            visible: root.compact
                            Layout.fillWidth: true
                            Layout.margins: 12
                            Layout.bottomMargin: 4
                        }
                        ListHeader {
                            id: columnHeader
                            objectName: "columnListHeader"
                            list: shell.list
                            visible: !root.controlsInAppBar
                            Layout.fillWidth: true
                        }
                        ListControls {
                            id: listControls
                            list: shell.list
                            navigation: shell.navigation
                            visible: !root.controlsInAppBar
                            Layout.fillWidth: true
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 1
                            color: Theme.divider
                            visible: !root.controlsInAppBar
                        }

                        Rectangle {
                            objectName: "errorBanner"
                            Layout.fillWidth: true
                            Layout.margins: 12
                            visible: shell.list.error !== "" && shell.list.loadedCount > 0
                            implicitHeight: bannerRow.implicitHeight + 16
                            radius: 10
                            color: Theme.errorContainer
                            Accessible.role: Accessible.AlertMessage
                            Accessible.name: shell.list.error
                            RowLayout {
                                id: bannerRow
                                anchors.fill: parent
                                anchors.leftMargin: 14
                                anchors.rightMargin: 6
                                Label {
                                    Layout.fillWidth: true
                                    text: shell.list.error
                                    color: Theme.onErrorContainer
                                    wrapMode: Text.Wrap
                                    font: Theme.bodyMedium
                                    horizontalAlignment: Text.AlignLeft
                                }
                                Button {
                                    objectName: "bannerRetryButton"
                                    flat: true
                                    text: Texts.t.retry
                                    onClicked: shell.list.refresh()
                                }
                            }
                        }

                        MessageList {
                            id: messageList
                            objectName: "messageList"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            model: shell.list.visibleModel
                            loading: shell.list.loading
                            loadingMore: shell.list.loadingMore
                            error: shell.list.error
                            showMailboxes: shell.navigation.unified
                            dayGroups: !root.controlsInAppBar && shell.list.dayGroups
                            selectedId: shell.reader.selectedId
                            title: shell.navigation.unified ? Texts.t.unifiedInbox : shell.navigation.folderTitle
                            onSelect: row => {
                                // A clicked row hands the keyboard back to the workspace's keys.
                                shellFocus.forceActiveFocus()
                                shell.reader.selectRow(row)
                            }
                            onToggleRead: row => shell.reader.toggleReadRow(row)
                            onRetry: shell.list.retry()
                            onScrolled: (offset, maxExtent) => shell.list.onScroll(offset, maxExtent)
                            Connections {
                                target: shell.list
                                function onFilterChanged() { messageList.showFirstRows() }
                            }
                        }
                    }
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
        navigation: shell.navigation
        fill: shell.fill
        context: root.context
        unreadCount: shell.unreadCount
        inboxName: shell.inboxName
        onAnalyticsRequested: shell.showAnalytics()
        visible: !shell.navigation.loadingAccounts
        onComposeRequested: root.openComposer("", "")
        onSettingsRequested: root.openSettings()
        onAccountsRequested: root.openAccounts()
        onAddMailboxRequested: root.connectMailbox("")
        onNotice: text => notices.show(text)
    }

    BusyIndicator {
        objectName: "accountsLoading"
        parent: sidebar.parent
        anchors.centerIn: parent
        visible: shell.navigation.loadingAccounts
        running: visible
    }

    Drawer {
        id: drawer
        objectName: "navigationDrawer"
        width: 296
        height: root.height
        edge: root.LayoutMirroring.enabled ? Qt.RightEdge : Qt.LeftEdge
        interactive: root.drawerOffered
        // A pop-up lives outside the page's item tree: mirror it here too.
        Item {
            id: drawerContent
            anchors.fill: parent
            LayoutMirroring.enabled: Texts.rightToLeft
            LayoutMirroring.childrenInherit: true
        }
    }
    onDrawerOfferedChanged: if (!drawerOffered) drawer.close()

    NoticeBar { id: notices; objectName: "notices" }

    Dialog {
        id: discardDialog
        objectName: "discardDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(440, root.width - 48)
        modal: true
        title: Texts.t.unsentTitle
        Label {
            width: parent.width
            text: Texts.t.unsentText
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            font: Theme.bodyMedium
        }
        footer: DialogButtonBox {
            // A pop-up sits outside the window's mirrored items.
            LayoutMirroring.enabled: Texts.rightToLeft
            Button {
                objectName: "discardButton"
                flat: true
                text: Texts.t.discardMessage
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    // Discarding means it: the kept drafts go too.
                    root._composers.forEach(dialog => dialog.state && dialog.state.discardDraft())
                    root._discardConfirmed = true
                    discardDialog.close()
                    root.Window.window.close()
                }
            }
            // The safe choice is the prominent one, and Escape's.
            Button {
                objectName: "keepWritingButton"
                text: Texts.t.keepWriting
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    ShortcutsOverlay {
        id: shortcutsOverlay
        model: shell.shortcuts
        // The workspace's keys work again once it closes.
        onClosed: shellFocus.forceActiveFocus()
    }

    Component {
        id: outgoingScreen
        OutgoingScreen { context: root.context }
    }
    Component {
        id: settingsScreen
        SettingsScreen { context: root.context }
    }
    Component {
        id: accountsScreen
        AccountsScreen { context: root.context }
    }
    Component {
        id: addAccountScreen
        AddAccountScreen { context: root.context }
    }
    Component {
        id: composerComponent
        ComposeDialog {}
    }
}
