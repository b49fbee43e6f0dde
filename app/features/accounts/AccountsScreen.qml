import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ondrel.Core
import Ondrel.Accounts

// The connected mailboxes: state of each, "Add mailbox", "Fix connection"
// and "Disconnect". Pushed on the workspace's stack; opens the wizard on the
// same stack.
FocusScope {
    id: page
    signal closed()
    readonly property alias screenState: accounts
    // The account the open dialog is about.
    property string _dialogAccountId

    objectName: "accountsScreen"
    focus: true
    Keys.onEscapePressed: page.closed()

    // What the screen is built on, from the workspace.
    required property AppContext context

    AccountsScreenState {
        id: accounts
        context: page.context
        onAddAccountRequested: providerId => page._openWizard(providerId)
    }

    function _openWizard(providerId) {
        const view = page.StackView.view
        if (!view)
            return
        const wizard = view.push(wizardComponent, { initialProviderId: providerId })
        wizard.connected.connect(email => notices.show(accounts.accountAdded(email)))
        wizard.closed.connect(() => {
            if (view.currentItem === wizard)
                view.pop()
        })
    }

    Component {
        id: wizardComponent
        AddAccountScreen { context: page.context }
    }

    Rectangle { anchors.fill: parent; color: Theme.surface }

    RowLayout {
        id: bar
        height: Theme.topBarHeight
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 16
        spacing: 8
        IconButton {
            objectName: "backButton"
            iconPath: Icons.back
            mirrorIcon: true
            tip: Texts.t.back
            onClicked: page.closed()
        }
        Heading {
            objectName: "accountsTitle"
            Layout.fillWidth: true
            text: Texts.t.mailAccounts
            font: Theme.titleMedium
            color: Theme.onSurface
            elide: Text.ElideRight
        }
        IconButton {
            objectName: "refreshButton"
            iconPath: Icons.refresh
            tip: Texts.t.refresh
            onClicked: accounts.load(true)
        }
        AddButton {
            objectName: "addMailboxButton"
            visible: accounts.hasAccounts
        }
    }

    component AddButton: Button {
        text: Texts.t.addMailbox
        leftPadding: Texts.rightToLeft ? 20 : 42
        rightPadding: Texts.rightToLeft ? 42 : 20
        onClicked: accounts.addAccount("")
        Icon {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            path: Icons.plus
            color: Theme.onPrimary
        }
    }

    Item {
        id: body
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        BusyIndicator {
            objectName: "accountsProgress"
            anchors.centerIn: parent
            visible: accounts.bodyState === AccountsScreenState.BodyState.Loading
            running: visible
        }

        ColumnLayout {
            objectName: "accountsFailed"
            anchors.centerIn: parent
            width: Math.min(440, parent.width - 32)
            visible: accounts.bodyState === AccountsScreenState.BodyState.Error
            spacing: 12
            Icon { Layout.alignment: Qt.AlignHCenter; Layout.preferredWidth: 40; Layout.preferredHeight: 40; path: AccountIcons.cloudOff; color: Theme.onSurfaceVariant }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: accounts.error
                wrapMode: Text.Wrap
                color: Theme.onSurface
                font: Theme.bodyLarge
            }
            Button {
                objectName: "retryButton"
                Layout.alignment: Qt.AlignHCenter
                text: Texts.t.retry
                onClicked: accounts.load(true)
            }
        }

        Flickable {
            objectName: "accountsEmpty"
            anchors.fill: parent
            visible: accounts.bodyState === AccountsScreenState.BodyState.Empty
            contentHeight: Math.max(height, emptyColumn.implicitHeight + 48)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ColumnLayout {
                id: emptyColumn
                width: Math.min(520, parent.width - 32)
                x: (parent.width - width) / 2
                y: Math.max(24, (parent.height - implicitHeight) / 2)
                spacing: 14
                Icon { Layout.alignment: Qt.AlignHCenter; Layout.preferredWidth: 44; Layout.preferredHeight: 44; path: Icons.mail; color: Theme.primary }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: Texts.t.noMailboxes
                    wrapMode: Text.Wrap
                    font: Theme.headlineSmall
                    color: Theme.onSurface
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: Texts.t.chooseProviderHint
                    wrapMode: Text.Wrap
                    font: Theme.bodyMedium
                    color: Theme.onSurfaceVariant
                }
                ProviderQuickPick {
                    objectName: "accountsQuickPick"
                    Layout.fillWidth: true
                    onPicked: providerId => accounts.addAccount(providerId)
                }
                AddButton {
                    objectName: "emptyAddMailboxButton"
                    Layout.alignment: Qt.AlignHCenter
                }
            }
        }

        ColumnLayout {
            anchors.fill: parent
            visible: accounts.bodyState === AccountsScreenState.BodyState.List
            spacing: 0

            // The error of a later read, disconnect or repair.
            Rectangle {
                objectName: "errorBanner"
                Layout.fillWidth: true
                visible: accounts.error !== ""
                implicitHeight: bannerRow.implicitHeight + 16
                color: Theme.errorContainer
                RowLayout {
                    id: bannerRow
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: 16
                    anchors.rightMargin: 8
                    Icon { Layout.preferredWidth: 20; Layout.preferredHeight: 20; path: Icons.alert; color: Theme.onErrorContainer }
                    Label {
                        Layout.fillWidth: true
                        text: accounts.error
                        wrapMode: Text.Wrap
                        color: Theme.onErrorContainer
                        Accessible.role: Accessible.AlertMessage
                    }
                    Button {
                        objectName: "dismissErrorButton"
                        flat: true
                        text: Texts.t.dismiss
                        onClicked: accounts.dismissError()
                    }
                }
            }

            ListView {
                id: list
                objectName: "accountList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 10
                topMargin: 16
                bottomMargin: 16
                model: accounts.cards
                ScrollBar.vertical: ScrollBar {}
                delegate: Item {
                    id: slot
                    required property string accountId
                    required property string title
                    required property string secondLine
                    required property var provider
                    required property string statusLabel
                    required property color statusColor
                    required property bool authError
                    required property bool connecting
                    required property string explanation
                    required property bool busy
                    width: list.width
                    height: card.height
                    AccountCard {
                        id: card
                        accountId: slot.accountId
                        title: slot.title
                        secondLine: slot.secondLine
                        provider: slot.provider
                        statusLabel: slot.statusLabel
                        statusColor: slot.statusColor
                        authError: slot.authError
                        connecting: slot.connecting
                        explanation: slot.explanation
                        busy: slot.busy
                        width: Math.min(760, list.width - 32)
                        x: (list.width - width) / 2
                        height: implicitHeight
                        onRepairRequested: id => page._askRepair(id)
                        onDeleteRequested: id => page._askDelete(id)
                    }
                }
            }
        }
    }

    function _askDelete(id) {
        page._dialogAccountId = id
        deleteDialog.open()
    }

    function _askRepair(id) {
        page._dialogAccountId = id
        repairDialog.open()
    }

    Dialog {
        id: deleteDialog
        objectName: "disconnectDialog"
        anchors.centerIn: parent
        width: Math.min(440, page.width - 32)
        modal: true
        title: Texts.t.disconnectMailbox
        contentItem: Label {
            LayoutMirroring.enabled: Texts.rightToLeft
            text: accounts.deleteQuestion(page._dialogAccountId)
            wrapMode: Text.Wrap
            color: Theme.onSurface
        }
        footer: DialogButtonBox {
            LayoutMirroring.enabled: Texts.rightToLeft
            // No button roles: the box would order them by the platform's
            // convention; both dialogs here read Cancel, then the action.
            Button {
                objectName: "disconnectCancel"
                flat: true
                text: Texts.t.cancel
                onClicked: deleteDialog.reject()
            }
            Button {
                objectName: "disconnectConfirm"
                text: Texts.t.disconnect
                onClicked: deleteDialog.accept()
            }
        }
        onAccepted: accounts.deleteAccount(page._dialogAccountId)
    }

    Dialog {
        id: repairDialog
        objectName: "repairDialog"
        anchors.centerIn: parent
        width: 440
        modal: true
        title: Texts.t.replacePassword

        function submitPassword() {
            // Nothing happens for a blank password; the dialog stays open.
            if (repairField.text.trim() === "")
                return
            accounts.repair(page._dialogAccountId, repairField.text)
            repairDialog.close()
        }

        onOpened: repairField.forceActiveFocus()
        // The typed password is released when the dialog closes.
        onClosed: repairField.clear()

        contentItem: ColumnLayout {
            LayoutMirroring.enabled: Texts.rightToLeft
            LayoutMirroring.childrenInherit: true
            spacing: 12
            Label {
                objectName: "repairMailruHelp"
                visible: accounts.isMailru(page._dialogAccountId)
                Layout.fillWidth: true
                text: Texts.t.mailruPasswordHelp
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
            }
            TextField {
                id: repairField
                objectName: "repairPasswordField"
                Layout.fillWidth: true
                placeholderText: Texts.t.applicationPassword
                echoMode: TextInput.Password
                passwordCharacter: "•"
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                onAccepted: repairDialog.submitPassword()
            }
        }
        footer: DialogButtonBox {
            LayoutMirroring.enabled: Texts.rightToLeft
            Button {
                objectName: "repairCancel"
                flat: true
                text: Texts.t.cancel
                onClicked: repairDialog.close()
            }
            Button {
                objectName: "repairConfirm"
                text: Texts.t.updateConnection
                onClicked: repairDialog.submitPassword()
            }
        }
    }

    NoticeBar { id: notices; objectName: "accountsNotices" }
}
