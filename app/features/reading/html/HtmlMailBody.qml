import QtQuick
import QtQuick.Controls
import Ondrel.Core
import Ondrel.Reading

// The message's HTML, cleaned, in a white card, laid out and painted by the
// client itself. The view is as tall as its content (the reading pane
// scrolls, never the view) and hands every followed link to openLink. A
// message whose HTML cannot be shown gets its readable text with a notice.
Item {
    id: body

    // The reading pane's content (ReadingPaneContent).
    property alias content: view.content
    // The height of the laid-out document.
    readonly property real contentHeight: view.contentHeight
    // Whether the current message's document is laid out.
    readonly property bool loaded: view.loaded
    readonly property bool failed: view.failed

    signal openLink(string url)

    implicitHeight: (view.failed ? fallback.implicitHeight : view.contentHeight) + 2 * 20

    Rectangle {
        id: card
        objectName: "htmlMailCard"
        anchors.fill: parent
        color: "#FFFFFF"
        radius: 12
        border.width: 1
        border.color: Qt.alpha(Theme.outlineVariant, 0.5)

        HtmlMailView {
            id: view
            objectName: "htmlMailView"
            x: 20
            y: 20
            width: card.width - 2 * 20
            height: Math.max(1, view.contentHeight)
            visible: !view.failed
            Accessible.role: Accessible.Document
            Accessible.name: Texts.t.originalHtml
            Accessible.description: view.hoveredLink
            onOpenLink: url => body.openLink(url)
            onContextMenuRequested: (x, y, link) => {
                menuLoader.active = true
                const menu = menuLoader.item
                menu.link = link
                menu.popup(view, x, y)
            }
        }

        // The title or alt text of what is under the pointer (made on first use).
        Loader {
            active: view.toolTip !== ""
            sourceComponent: ToolTip {
                parent: view
                visible: view.toolTip !== "" && !(menuLoader.item && menuLoader.item.visible)
                text: view.toolTip
                delay: 500
            }
        }

        // The readable text, when the HTML could not be laid out or painted.
        Loader {
            id: fallback
            objectName: "htmlMailFallback"
            x: 20
            y: 20
            width: card.width - 2 * 20
            active: view.failed
            visible: active
            sourceComponent: Column {
                width: fallback.width
                spacing: 12

                Label {
                    objectName: "htmlMailFallbackNotice"
                    width: parent.width
                    text: Texts.t.plainHtml
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    color: "#5B5E6B"
                    font: Theme.bodySmall
                }
                TextEdit {
                    objectName: "htmlMailFallbackText"
                    width: parent.width
                    text: body.content && view.failed ? body.content.readableText : ""
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    selectByKeyboard: true
                    activeFocusOnTab: true
                    wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                    color: "#202126"
                    font.family: Theme.bodyLarge.family
                    font.pixelSize: 15
                    Accessible.name: Texts.t.plainHtml
                }
            }
        }
    }

    // Copy, copy link and select all; nothing here navigates. Made on first use.
    Loader {
        id: menuLoader
        active: false
        sourceComponent: Menu {
            id: menu
            property string link
            MenuItem {
                objectName: "htmlMailCopy"
                text: Texts.t.copy
                enabled: view.hasSelection
                onTriggered: view.copy()
            }
            MenuItem {
                objectName: "htmlMailCopyLink"
                text: Texts.t.copyLink
                visible: menu.link !== ""
                height: visible ? implicitHeight : 0
                onTriggered: view.copyLink(menu.link)
            }
            MenuItem {
                objectName: "htmlMailSelectAll"
                text: Texts.t.selectAll
                onTriggered: view.selectAll()
            }
        }
    }
}
