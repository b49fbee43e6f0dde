import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ondrel.Core
import Ondrel.Reading

// The opened message: header, smart card, body (readable text with link chips
// or the HTML view) and attachments, with the reply slot at the foot. While
// a message loads, after a failure and with no message it shows that instead.
Item {
    id: pane
    objectName: "readingPane"

    property ReadingPaneContent content
    property bool loading: false
    property string error: ""
    property bool showHtml: false
    // Where reply drafts are kept; "" keeps none.
    property string draftFolder: ""
    // Short windows get a tighter header (and, later, a compact reply panel).
    readonly property bool compact: height < 760

    signal toggleHtml()
    signal saveAttachment(int row)
    signal openLink(string url)
    // The reply panel wants the composer with this text; answer with replyFinished.
    signal replyRequested(string text)
    // A transient message for the workspace's notice bar.
    signal notice(string text)

    // The composer opened for a reply closed; a sent reply clears the draft.
    function replyFinished(sent) { replyPanel.replyFinished(sent) }
    // The same, with the composer's text: an unsent reply goes on from it.
    function replyClosed(sent, body) { replyPanel.replyClosed(sent, body) }

    readonly property bool hasMessage: content !== null && content.hasMessage
    readonly property bool htmlShown: showHtml && content !== null && content.hasHtml
    readonly property string messageId: content ? content.messageId : ""

    // A new message starts at the top of its body.
    onMessageIdChanged: body.contentY = 0

    Binding {
        target: pane.content
        property: "linkColor"
        value: Theme.primary
        when: pane.content !== null
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    BusyIndicator {
        objectName: "readingLoading"
        anchors.centerIn: parent
        visible: pane.loading
        running: visible
    }

    Label {
        objectName: "readingError"
        anchors.fill: parent
        anchors.margins: 24
        visible: !pane.loading && pane.error !== ""
        text: pane.error
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font: Theme.bodyLarge
        color: Theme.error
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    Column {
        objectName: "readingEmpty"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, pane.width - 48)
        spacing: 12
        visible: !pane.loading && pane.error === "" && !pane.hasMessage

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            path: Icons.mail
            color: Qt.alpha(Theme.onSurfaceVariant, 0.6)
        }
        Label {
            width: parent.width
            text: Texts.t.selectMessage
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font: Theme.bodyLarge
            color: Theme.onSurfaceVariant
        }
    }

    ColumnLayout {
        id: message
        objectName: "readingMessage"
        anchors.fill: parent
        spacing: 0
        visible: !pane.loading && pane.error === "" && pane.hasMessage

        // ---- header ----
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: pane.compact ? 16 : 24
            Layout.bottomMargin: 16
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            spacing: 12

            TextEdit {
                textFormat: TextEdit.PlainText
                objectName: "subjectText"
                Layout.fillWidth: true
                text: pane.content ? pane.content.subject : ""
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                activeFocusOnTab: true
                wrapMode: TextEdit.Wrap
                // Aligned by the interface direction itself: a text edit does not follow
                // inherited mirroring that changes while it is shown.
                LayoutMirroring.enabled: false
                horizontalAlignment: Texts.rightToLeft ? Text.AlignRight : Text.AlignLeft
                font: Theme.headlineSmall
                color: Theme.onSurface
                selectionColor: Qt.alpha(Theme.primary, 0.35)
                selectedTextColor: Theme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                Rectangle {
                    objectName: "folderChip"
                    implicitWidth: chipRow.implicitWidth + 20
                    implicitHeight: chipRow.implicitHeight + 8
                    radius: height / 2
                    color: Qt.alpha(Theme.primary, 0.10)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: Texts.t.inboxShort

                    Row {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 6
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 6
                            height: 6
                            radius: 3
                            color: Theme.primary
                        }
                        Label {
                            text: Texts.t.inboxShort
                            font: Theme.bodySmall
                            color: Theme.primary
                        }
                    }
                }
                Label {
                    objectName: "fullTimeText"
                    Layout.fillWidth: true
                    text: pane.content ? pane.content.fullTime : ""
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: Theme.bodySmall
                    color: Theme.onSurfaceVariant
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 14

                SenderAvatar {
                    Layout.alignment: Qt.AlignTop
                    sender: pane.content ? pane.content.fromAddress : ""
                    diameter: 52
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 2

                    Label {
                        objectName: "senderNameText"
                        Layout.fillWidth: true
                        text: pane.content ? pane.content.senderName : ""
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                        font: Theme.titleMedium
                        color: Theme.onSurface
                    }
                    TextEdit {
                        textFormat: TextEdit.PlainText
                        objectName: "senderEmailText"
                        Layout.fillWidth: true
                        visible: pane.content !== null && pane.content.showSenderEmail
                        text: pane.content ? pane.content.senderEmail : ""
                        readOnly: true
                        selectByMouse: true
                        selectByKeyboard: true
                        activeFocusOnTab: visible
                        wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                        // Aligned by the interface direction itself: a text edit does not follow
                        // inherited mirroring that changes while it is shown.
                        LayoutMirroring.enabled: false
                        horizontalAlignment: Texts.rightToLeft ? Text.AlignRight : Text.AlignLeft
                        font: Theme.bodySmall
                        color: Theme.onSurfaceVariant
                        selectionColor: Qt.alpha(Theme.primary, 0.35)
                        selectedTextColor: Theme.onSurface
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Label {
                        objectName: "toLineText"
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: pane.content ? pane.content.toLine : ""
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: Theme.bodySmall
                        color: Theme.onSurfaceVariant
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.divider
        }

        // ---- body ----
        Flickable {
            id: body
            objectName: "readingBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: bodyColumn.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { }

            // Keyboard scrolling for whichever part of the body has focus.
            function scrollBy(delta) {
                contentY = Math.max(0, Math.min(contentHeight - height, contentY + delta))
            }
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_PageDown) { body.scrollBy(body.height * 0.9); event.accepted = true }
                else if (event.key === Qt.Key_PageUp) { body.scrollBy(-body.height * 0.9); event.accepted = true }
            }

            ColumnLayout {
                id: bodyColumn
                x: 28
                y: 24
                width: body.width - 56
                spacing: 16

                SmartCard {
                    Layout.fillWidth: true
                    visible: pane.content !== null && pane.content.hasCard
                    iconPath: pane.content && pane.content.cardIsCode ? Icons.password : Icons.wallet
                    label: pane.content && pane.content.cardIsCode ? Texts.t.verificationCode : Texts.t.amount
                    value: pane.content ? pane.content.cardValue : ""
                    copyValue: pane.content ? pane.content.cardCopyValue : ""
                    onCopyRequested: (text) => {
                        pane.content.copyToClipboard(text)
                        copiedNotice.show(Texts.t.copied)
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    visible: pane.content !== null && (pane.content.longLinksNote !== "" || pane.content.hasHtml)
                    spacing: 12

                    Label {
                        id: longLinksLabel
                        objectName: "longLinksNote"
                        Layout.fillWidth: true
                        text: pane.content ? pane.content.longLinksNote : ""
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.Wrap
                        font: Theme.bodySmall
                        color: Theme.onSurfaceVariant
                    }
                    Button {
                        id: htmlToggle
                        objectName: "htmlToggle"
                        flat: true
                        visible: pane.content !== null && pane.content.hasHtml
                        text: pane.showHtml ? Texts.t.readableText : Texts.t.originalHtml
                        onClicked: pane.toggleHtml()
                    }
                }

                Loader {
                    id: htmlLoader
                    objectName: "htmlBodyLoader"
                    Layout.fillWidth: true
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    visible: active
                    active: pane.htmlShown
                    // Built off the event loop's critical path.
                    asynchronous: true
                    source: "qrc:/qt/qml/Ondrel/MailHtml/HtmlMailBody.qml"
                    onLoaded: {
                        item.width = Qt.binding(() => htmlLoader.width)
                        item.content = pane.content
                        item.openLink.connect(pane.openLink)
                    }
                }

                TextEdit {
                    id: readable
                    objectName: "readableBody"
                    Layout.fillWidth: true
                    visible: !pane.htmlShown && pane.content !== null && pane.content.hasReadableText
                    textFormat: TextEdit.RichText
                    text: pane.content ? pane.content.readableRichText : ""
                    readOnly: true
                    selectByMouse: true
                    selectByKeyboard: true
                    activeFocusOnTab: true
                    persistentSelection: false
                    wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                    // Aligned by the interface direction itself: a text edit does not follow
                    // inherited mirroring that changes while it is shown.
                    LayoutMirroring.enabled: false
                    horizontalAlignment: Texts.rightToLeft ? Text.AlignRight : Text.AlignLeft
                    font.family: Theme.bodyLarge.family
                    font.pixelSize: 17
                    color: Theme.onSurface
                    selectionColor: Qt.alpha(Theme.primary, 0.35)
                    selectedTextColor: Theme.onSurface
                    Accessible.role: Accessible.EditableText
                    Accessible.name: pane.content ? pane.content.subject : ""
                    Accessible.readOnly: true

                    onLinkActivated: (link) => pane.openLink(link)

                    // Return opens the link at the keyboard cursor.
                    function linkAtCursor() {
                        const r = cursorRectangle
                        return linkAt(r.x + 1, r.y + r.height / 2)
                    }
                    Keys.onReturnPressed: (event) => {
                        const link = linkAtCursor()
                        if (link !== "")
                            pane.openLink(link)
                        event.accepted = link !== ""
                    }
                    Keys.onEnterPressed: (event) => {
                        const link = linkAtCursor()
                        if (link !== "")
                            pane.openLink(link)
                        event.accepted = link !== ""
                    }

                    HoverHandler {
                        cursorShape: readable.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
                    }
                    ToolTip.visible: hoveredLink !== ""
                    ToolTip.delay: 500
                    ToolTip.text: pane.content && hoveredLink !== "" ? pane.content.linkTooltip(hoveredLink) : ""
                }

                Label {
                    objectName: "noContentText"
                    Layout.fillWidth: true
                    visible: !pane.htmlShown && pane.content !== null && !pane.content.hasReadableText
                    text: Texts.t.noContent
                    horizontalAlignment: Text.AlignLeft
                    font: Theme.bodyLarge
                    color: Theme.onSurfaceVariant
                }

                ColumnLayout {
                    objectName: "attachmentsSection"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    visible: pane.content !== null && pane.content.attachmentCount > 0
                    spacing: 12

                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: Theme.divider
                    }
                    Heading {
                        objectName: "attachmentsTitle"
                        Layout.fillWidth: true
                        text: pane.content ? pane.content.attachmentsTitle : ""
                        horizontalAlignment: Text.AlignLeft
                        font: Theme.labelLarge
                        color: Theme.onSurfaceVariant
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 10
                        Repeater {
                            model: pane.content ? pane.content.attachments : null
                            delegate: AttachmentCard {
                                required property int index
                                required filename
                                required sizeLabel
                                required downloadable
                                onDownload: pane.saveAttachment(index)
                            }
                        }
                    }
                }
            }
        }

        // The reply draft for this message (a new message starts empty).
        ReplyDraftPanel {
            id: replyPanel
            Layout.fillWidth: true
            compact: pane.compact
            messageId: pane.messageId
            draftFolder: pane.draftFolder
            onSendRequested: text => pane.replyRequested(text)
            onNotice: text => pane.notice(text)
        }
    }

    NoticeBar {
        id: copiedNotice
        objectName: "copiedNotice"
        duration: 2000
    }
}
