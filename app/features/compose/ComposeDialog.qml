import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Ondrel.Core
import Ondrel.Compose

// Writing a new message or a reply: the sending mailbox, recipients, subject,
// body and attachments, and Send. Modal; clicking outside never closes it,
// and neither Escape nor Cancel does while a send is running. After a send
// the dialog closes and reports finished(true); Cancel reports false. What
// is written is kept as a draft while typing and when the dialog closes
// unsent, and comes back the next time the dialog opens for it.
//
// Create it over the window, e.g.
//   composer.createObject(window.contentItem, { replyToId: id, initialBody: draft })
// let the workspace fill its state (MailShellState.startComposer) and call
// open(). It destroys itself after closing unless destroyOnClose is false.
Dialog {
    id: dialog
    objectName: "composeDialog"

    // The answered message's id; "" for a new message.
    property string replyToId: ""
    property string initialBody: ""
    property bool destroyOnClose: true
    readonly property alias state: compose
    // The system's chooser for the files to attach (Qt Quick Dialogs).
    readonly property alias fileDialog: fileDialog

    // The dialog has closed: sent is true after a successful send; body is
    // the text as the dialog left it.
    signal finished(bool sent, string body)
    // A short message for the workspace's notice bar ("Accepted by mail server").
    signal notice(string text)

    property bool _sent: false

    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: compose.sending ? Popup.NoAutoClose : Popup.CloseOnEscape
    title: compose.isReply ? Texts.t.replyAction : Texts.t.compose
    width: Math.min(560 + leftPadding + rightPadding, parent ? parent.width - 32 : 600)
    height: Math.min(implicitHeight, parent ? parent.height - 32 : implicitHeight)
    padding: 24
    topPadding: 8

    background: Rectangle {
        radius: 20
        color: Theme.surfaceContainerHigh
    }

    header: Heading {
        objectName: "composeTitle"
        text: dialog.title
        font: Theme.headlineSmall
        color: Theme.onSurface
        elide: Text.ElideRight
        padding: 24
        bottomPadding: 8
        LayoutMirroring.enabled: Texts.rightToLeft
        horizontalAlignment: Text.AlignLeft
    }

    ComposeDialogState {
        id: compose
        language: Texts.language
        onNotice: text => dialog.notice(text)
        onSent: {
            dialog._sent = true
            dialog.close()
        }
    }

    Connections {
        target: compose.systemChooser
        function onOpenRequested() { fileDialog.open() }
    }

    FileDialog {
        id: fileDialog
        fileMode: FileDialog.OpenFiles
        parentWindow: dialog.parent ? dialog.parent.Window.window : null
        onAccepted: compose.systemChooser.accept(selectedFiles)
        onRejected: compose.systemChooser.cancel()
    }

    onOpened: toField.forceActiveFocus()
    onClosed: {
        if (!dialog._sent)
            compose.closeUnsent()
        dialog.finished(dialog._sent, compose.body)
        if (dialog.destroyOnClose)
            dialog.destroy()
    }

    FontMetrics {
        id: bodyMetrics
        font: bodyField.font
    }

    contentItem: Flickable {
        id: scroller
        objectName: "composeScroller"
        implicitWidth: 560
        implicitHeight: column.implicitHeight
        contentWidth: width
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        LayoutMirroring.enabled: Texts.rightToLeft
        LayoutMirroring.childrenInherit: true

        ColumnLayout {
            id: column
            width: scroller.width
            spacing: 12

            // The dialog brought back what was left unsent, with a way to
            // start afresh.
            Rectangle {
                objectName: "draftRestoredNotice"
                Layout.fillWidth: true
                visible: compose.draftRestored
                implicitHeight: restoredRow.implicitHeight + 12
                radius: 10
                color: Theme.secondaryContainer
                RowLayout {
                    id: restoredRow
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 4
                    spacing: 8
                    Icon {
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 18
                        path: Icons.draft
                        color: Theme.onSecondaryContainer
                    }
                    Label {
                        objectName: "draftRestoredText"
                        Layout.fillWidth: true
                        text: Texts.t.draftRestored
                        wrapMode: Text.Wrap
                        lineHeight: 1.2 // a single line centres on the button
                        font: Theme.bodyMedium
                        color: Theme.onSecondaryContainer
                        horizontalAlignment: Text.AlignLeft
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Button {
                        objectName: "discardDraftButton"
                        flat: true
                        text: Texts.t.discardDraft
                        enabled: !compose.sending && !compose.attaching
                        Accessible.name: text
                        onClicked: compose.discardDraft()
                    }
                }
            }

            Label {
                objectName: "composeError"
                Layout.fillWidth: true
                visible: compose.error !== ""
                text: compose.error
                wrapMode: Text.Wrap
                font: Theme.bodyMedium
                color: Theme.error
                horizontalAlignment: Text.AlignLeft
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            Label {
                text: Texts.t.from
                font: Theme.bodySmall
                color: Theme.onSurfaceVariant
                horizontalAlignment: Text.AlignLeft
            }
            ComboBox {
                id: fromBox
                objectName: "composeFrom"
                Layout.fillWidth: true
                model: compose.accountChoices
                textRole: "email"
                valueRole: "accountId"
                currentIndex: compose.accountIndex
                enabled: !compose.sending && !compose.isReply
                onActivated: index => compose.chooseAccount(index)
                Accessible.name: Texts.t.from
            }

            TextField {
                id: toField
                objectName: "composeTo"
                Layout.fillWidth: true
                placeholderText: Texts.t.to
                text: compose.to
                enabled: !compose.sending
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                onTextEdited: compose.to = text
            }

            TextField {
                objectName: "composeSubject"
                Layout.fillWidth: true
                placeholderText: Texts.t.subjectLabel
                text: compose.subject
                enabled: !compose.sending
                onTextEdited: compose.subject = text
            }

            ScrollView {
                id: bodyScroll
                objectName: "composeBodyScroll"
                Layout.fillWidth: true
                // At least five and at most eight lines, then it scrolls.
                readonly property real lines: Math.min(8, Math.max(5, bodyField.lineCount))
                Layout.preferredHeight: lines * bodyMetrics.lineSpacing + bodyField.topPadding + bodyField.bottomPadding
                enabled: !compose.sending

                TextArea {
                    id: bodyField
                    objectName: "composeBody"
                    placeholderText: Texts.t.writeReply
                    text: compose.body
                    wrapMode: TextEdit.Wrap
                    font: Theme.bodyLarge
                    color: Theme.onSurface
                    placeholderTextColor: Theme.onSurfaceVariant
                    selectionColor: Qt.alpha(Theme.primary, 0.35)
                    horizontalAlignment: Text.AlignLeft
                    Accessible.name: Texts.t.writeReply
                    onTextChanged: compose.body = text
                    background: Rectangle {
                        radius: 10
                        color: Theme.surfaceContainer
                        border.width: bodyField.activeFocus ? 2 : 0
                        border.color: Theme.primary
                    }
                }
            }

            Button {
                id: attachButton
                objectName: "composeAttach"
                flat: true
                text: Texts.t.attachFiles
                leftPadding: mirrored ? 12 : 40
                rightPadding: mirrored ? 40 : 12
                enabled: !compose.sending && !compose.attaching
                onClicked: compose.attach()

                Icon {
                    x: attachButton.mirrored ? attachButton.width - width - 12 : 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    path: Icons.paperclip
                    color: attachButton.enabled ? Theme.primary : Qt.alpha(Theme.onSurface, 0.38)
                }
                BusyIndicator {
                    anchors.left: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    visible: compose.attaching
                    running: visible
                }
            }
            Label {
                objectName: "composeLimits"
                Layout.fillWidth: true
                text: Texts.t.attachmentLimits
                font: Theme.bodySmall
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }

            Repeater {
                objectName: "composeAttachments"
                model: compose.attachmentRows

                delegate: RowLayout {
                    id: row
                    required property string name
                    required property string sizeLabel
                    required property int index
                    objectName: "composeAttachment" + index
                    Layout.fillWidth: true
                    spacing: 8

                    Icon {
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        path: Icons.document
                        color: Theme.onSurfaceVariant
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            objectName: "attachmentName"
                            Layout.fillWidth: true
                            text: row.name
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: Theme.bodyMedium
                            color: Theme.onSurface
                            horizontalAlignment: Text.AlignLeft
                        }
                        Label {
                            objectName: "attachmentSize"
                            Layout.fillWidth: true
                            text: row.sizeLabel
                            font: Theme.bodySmall
                            color: Theme.onSurfaceVariant
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                    IconButton {
                        objectName: "removeAttachment" + row.index
                        iconPath: Icons.close
                        tip: Texts.t.removeAttachment
                        enabled: !compose.sending && !compose.attaching
                        onClicked: compose.removeAttachment(row.index)
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        id: buttons
        objectName: "composeButtons"
        standardButtons: DialogButtonBox.Cancel
        padding: 24
        topPadding: 8
        alignment: Qt.AlignRight
        LayoutMirroring.enabled: Texts.rightToLeft
        LayoutMirroring.childrenInherit: true
        background: null

        Button {
            id: sendButton
            objectName: "composeSend"
            text: compose.sending ? Texts.t.mailSending : Texts.t.mailSend
            leftPadding: mirrored ? 20 : 44
            rightPadding: mirrored ? 44 : 20
            enabled: compose.canSend
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            onClicked: compose.send()

            Icon {
                x: sendButton.mirrored ? sendButton.width - width - 16 : 16
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                path: Icons.send
                mirrored: sendButton.mirrored
                color: sendButton.enabled ? Theme.onPrimary : Qt.alpha(Theme.onSurface, 0.38)
            }
        }

        Component.onCompleted: {
            const cancel = standardButton(DialogButtonBox.Cancel)
            cancel.objectName = "composeCancel"
            cancel.flat = true
            cancel.enabled = Qt.binding(() => !compose.sending)
        }
    }
}
