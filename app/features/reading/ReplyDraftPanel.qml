import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ondrel.Core
import Ondrel.Reading

// The reply box at the foot of the reading pane: quick replies, a small
// toolbar that writes plain-text markers, the draft, and "Review and send",
// which hands the draft to the composer (sendRequested). The draft stays
// until the owner reports a sent reply (replyFinished(true) or replySent());
// a cancelled composer hands back the text it was left with. The draft of
// each message is kept in draftFolder while typing, so a new messageId
// brings back that message's own draft (or an empty one).
Item {
    id: panel
    objectName: "replyDraftPanel"

    // The reading pane is short: no quick replies and no toolbar.
    property bool compact: false
    property string messageId: ""
    // Where drafts are kept; "" keeps none.
    property string draftFolder: ""
    readonly property alias replyState: draftState
    readonly property alias draft: area.text

    // Open the composer with this body; answer with replyFinished(sent).
    signal sendRequested(string text)
    // A short message for the workspace's notice bar.
    signal notice(string text)

    function replyFinished(sent) { draftState.finish(sent) }
    // The same, with the text the composer was left with: an unsent reply
    // goes on from there.
    function replyClosed(sent, body) { draftState.composerClosed(sent, body) }
    function replySent() { draftState.finish(true) }

    // The text field has had the keyboard focus at least once; before that
    // its selection means nothing and edits go to the end of the draft.
    property bool _focusedOnce: false

    function _apply(edit) {
        area.remove(edit.start, edit.end)
        area.insert(edit.start, edit.replacement)
        area.cursorPosition = edit.caret
        area.forceActiveFocus()
    }
    function insertText(text) {
        _apply(draftState.insertEdit(area.text, area.selectionStart, area.selectionEnd, _focusedOnce, text))
    }
    function surround(marker) {
        _apply(draftState.surroundEdit(area.text, area.selectionStart, area.selectionEnd, _focusedOnce, marker))
    }
    function _aiUnavailable() { panel.notice(Texts.t.aiUnavailable) }

    readonly property int boxHeight: compact ? 220 : 415
    readonly property int bottomMargin: compact ? 8 : 40
    implicitHeight: boxHeight + bottomMargin
    implicitWidth: 480

    ReplyDraftState {
        id: draftState
        draftFolder: panel.draftFolder
        messageId: panel.messageId
        onSendRequested: text => panel.sendRequested(text)
        onDraftLoaded: text => {
            area.text = text
            panel._focusedOnce = false
        }
        onDraftRestored: panel.notice(Texts.t.draftRestored)
        onClearDraft: {
            area.clear()
            panel._focusedOnce = false
        }
    }

    // Line icons for the toolbar on the 24-unit grid.
    QtObject {
        id: paths
        readonly property string expand: "M14 4h6v6 M20 4l-7 7 M10 20H4v-6 M4 20l7-7"
        readonly property string bold: "M7 4.5h6a3.75 3.75 0 0 1 0 7.5H7z M7 12h7a4 4 0 0 1 0 8H7z"
        readonly property string italic: "M10 4.5h8 M6 19.5h8 M14.5 4.5l-5 15"
        readonly property string underline: "M7 4v7a5 5 0 0 0 10 0V4 M5 20.5h14"
        readonly property string bulleted: "M9.5 6.5h11 M9.5 12h11 M9.5 17.5h11 M4.5 6.4v0.2 M4.5 11.9v0.2 M4.5 17.4v0.2"
        readonly property string numbered: "M10 6.5h10.5 M10 12h10.5 M10 17.5h10.5 M4 5l1.5-1v5 M3.5 14.5a1.5 1.5 0 1 1 2.6 1L3.5 19h3"
        readonly property string emoji: "M12 3a9 9 0 1 0 0.01 0z M8 14c1 1.6 2.4 2.5 4 2.5s3-.9 4-2.5 M9 9.5v0.5 M15 9.5v0.5"
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.outlineVariant
    }

    Rectangle {
        id: box
        objectName: "replyBox"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: panel.boxHeight
        radius: 16
        color: Theme.surface
        border.width: 1
        border.color: Theme.outlineVariant
        LayoutMirroring.enabled: Texts.rightToLeft
        LayoutMirroring.childrenInherit: true

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 1
            spacing: 0

            // Header: title, the AI chat link, Expand.
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: panel.compact ? 43 : 58
                Layout.leftMargin: 16
                Layout.rightMargin: 8
                spacing: 12

                Heading {
                    objectName: "replyTitle"
                    text: Texts.t.replyAction
                    font: Theme.titleMedium
                    color: Theme.onSurface
                }
                AbstractButton {
                    id: aiChat
                    objectName: "replyAiChat"
                    implicitHeight: 32
                    implicitWidth: aiChatRow.implicitWidth + 12
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Link
                    Accessible.name: Texts.t.aiChat
                    onClicked: panel._aiUnavailable()
                    background: Rectangle {
                        radius: 8
                        color: aiChat.hovered ? Theme.hoverOverlay : "transparent"
                        border.width: aiChat.visualFocus ? 2 : 0
                        border.color: Theme.primary
                    }
                    contentItem: Item {
                        Row {
                            id: aiChatRow
                            anchors.centerIn: parent
                            spacing: 4
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 16
                                height: 16
                                path: Icons.sparkle
                                color: Theme.primary
                            }
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                text: Texts.t.aiChat
                                font: Theme.labelLarge
                                color: Theme.primary
                            }
                        }
                    }
                }
                Item { Layout.fillWidth: true }
                IconButton {
                    objectName: "replyExpand"
                    iconPath: paths.expand
                    tip: Texts.t.expand
                    enabled: !draftState.sending
                    // Back to writing: the caret at the end, nothing selected.
                    onClicked: {
                        area.forceActiveFocus()
                        area.deselect()
                        area.cursorPosition = area.length
                    }
                }
            }

            Divider {}

            // Quick replies, the first one in the primary colour.
            Flow {
                objectName: "replyQuickPhrases"
                visible: !panel.compact
                Layout.fillWidth: true
                Layout.margins: 12
                spacing: 8

                Repeater {
                    model: [Texts.t.soundsGood, Texts.t.scheduleCall, Texts.t.thanksReview]
                    delegate: AbstractButton {
                        id: phrase
                        required property string modelData
                        required property int index
                        objectName: "quickPhrase" + index
                        readonly property color ink: index === 0 ? Theme.primary : Theme.onSurface
                        implicitHeight: 34
                        implicitWidth: phraseLabel.implicitWidth + 28
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData
                        onClicked: panel.insertText(modelData)
                        background: Rectangle {
                            radius: 17
                            color: phrase.hovered ? Theme.hoverOverlay : "transparent"
                            border.width: phrase.visualFocus ? 2 : 1
                            border.color: phrase.index === 0 || phrase.visualFocus ? Theme.primary : Theme.outline
                        }
                        contentItem: Label {
                            id: phraseLabel
                            text: phrase.modelData
                            font: Theme.labelLarge
                            color: phrase.ink
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }

            Divider { visible: !panel.compact }

            // The formatting toolbar; its tooltips are English in every language.
            RowLayout {
                objectName: "replyToolbar"
                visible: !panel.compact
                Layout.fillWidth: true
                Layout.preferredHeight: 49
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                spacing: 2

                Repeater {
                    model: [
                        { name: "replyBold", tip: "Bold", icon: paths.bold, marker: "**" },
                        { name: "replyItalic", tip: "Italic", icon: paths.italic, marker: "*" },
                        { name: "replyUnderline", tip: "Underline", icon: paths.underline, marker: "_" }
                    ]
                    delegate: IconButton {
                        required property var modelData
                        objectName: modelData.name
                        iconPath: modelData.icon
                        tip: modelData.tip
                        onClicked: panel.surround(modelData.marker)
                    }
                }
                Item { Layout.fillWidth: true }
                Repeater {
                    model: [
                        { name: "replyBulleted", tip: "Bulleted list", icon: paths.bulleted, text: "• " },
                        { name: "replyNumbered", tip: "Numbered list", icon: paths.numbered, text: "1. " },
                        { name: "replyLink", tip: "Link", icon: Icons.link, text: "https://" },
                        { name: "replyEmoji", tip: "Emoji", icon: paths.emoji, text: "🙂" }
                    ]
                    delegate: IconButton {
                        required property var modelData
                        objectName: modelData.name
                        iconPath: modelData.icon
                        tip: modelData.tip
                        onClicked: panel.insertText(modelData.text)
                    }
                }
            }

            Divider { visible: !panel.compact }

            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                TextArea {
                    id: area
                    objectName: "replyDraft"
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    persistentSelection: true
                    placeholderText: Texts.t.writeReply
                    placeholderTextColor: Theme.onSurfaceVariant
                    font: Theme.bodyLarge
                    color: Theme.onSurface
                    selectionColor: Qt.alpha(Theme.primary, 0.35)
                    horizontalAlignment: Text.AlignLeft
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 12
                    bottomPadding: 12
                    background: null
                    Accessible.name: Texts.t.writeReply
                    onActiveFocusChanged: if (activeFocus) panel._focusedOnce = true
                    onTextChanged: draftState.edited(text)
                }
            }

            Divider {}

            // Footer: the AI prompt and Review and send.
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 59
                Layout.leftMargin: 16
                Layout.rightMargin: 12
                spacing: 8

                AbstractButton {
                    id: askAi
                    objectName: "replyAskAi"
                    Layout.fillWidth: true
                    implicitHeight: 36
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: Texts.t.askAiImprove
                    onClicked: panel._aiUnavailable()
                    background: Rectangle {
                        radius: 8
                        color: askAi.hovered ? Theme.hoverOverlay : "transparent"
                        border.width: askAi.visualFocus ? 2 : 0
                        border.color: Theme.primary
                    }
                    contentItem: RowLayout {
                        spacing: 8
                        Icon {
                            Layout.preferredWidth: 18
                            Layout.preferredHeight: 18
                            path: Icons.sparkle
                            color: Theme.primary
                        }
                        Label {
                            Layout.fillWidth: true
                            text: Texts.t.askAiImprove
                            font: Theme.bodyMedium
                            color: Theme.onSurfaceVariant
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                }
                Button {
                    id: sendButton
                    objectName: "replyReviewSend"
                    text: Texts.t.mailReviewSend
                    leftPadding: sendButton.mirrored ? 20 : 44
                    rightPadding: sendButton.mirrored ? 44 : 20
                    enabled: !draftState.sending
                    onClicked: draftState.send(area.text)

                    Icon {
                        x: sendButton.mirrored ? sendButton.width - width - 16 : 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        path: Icons.send
                        mirrored: sendButton.mirrored
                        color: sendButton.enabled ? Theme.onPrimary : Qt.alpha(Theme.onSurface, 0.38)
                    }
                }
            }
        }
    }
}
