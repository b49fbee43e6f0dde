import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ondrel.Core

// The list of the workspace's keys, over the window: each row shows its keys
// as key caps and what they do. Escape, a click outside or the close button
// closes it.
Popup {
    id: overlay
    objectName: "shortcutsOverlay"

    // The keys (roles: keys, action, name).
    property alias model: rows.model

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(520, parent ? parent.width - 48 : 520)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0

    background: Rectangle {
        radius: 20
        color: Theme.surfaceContainerHigh
        border.width: 1
        border.color: Theme.outlineVariant
    }

    contentItem: ColumnLayout {
        spacing: 0
        Accessible.role: Accessible.Dialog
        Accessible.name: Texts.t.shortcutsTitle
        // A pop-up sits outside the window's mirrored items.
        LayoutMirroring.enabled: Texts.rightToLeft
        LayoutMirroring.childrenInherit: true

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 12
            Layout.topMargin: 12
            Layout.bottomMargin: 4
            spacing: 8

            Icon {
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                path: "M4 6h16a1.5 1.5 0 0 1 1.5 1.5v9a1.5 1.5 0 0 1-1.5 1.5H4a1.5 1.5 0 0 1-1.5-1.5v-9A1.5 1.5 0 0 1 4 6z M6.5 9.5v0.1 M10 9.5v0.1 M14 9.5v0.1 M17.5 9.5v0.1 M8 14.5h8"
                color: Theme.primary
            }
            Heading {
                objectName: "shortcutsTitle"
                Layout.fillWidth: true
                text: Texts.t.shortcutsTitle
                font: Theme.titleMedium
                color: Theme.onSurface
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            IconButton {
                id: closeButton
                objectName: "shortcutsClose"
                iconPath: Icons.close
                tip: Texts.t.closeAction
                focus: true
                onClicked: overlay.close()
            }
        }

        // Every key at once; the list scrolls only in a very short window.
        Flickable {
            id: scroller
            objectName: "shortcutsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.bottomMargin: 16
            implicitHeight: list.implicitHeight
            contentHeight: list.implicitHeight
            contentWidth: width
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: list
                width: scroller.width
                Accessible.role: Accessible.List
                Accessible.name: Texts.t.shortcutsTitle

                Repeater {
                    id: rows
                    objectName: "shortcutRows"

                    delegate: Item {
                        id: row
                        required property var keys
                        required property string action
                        required property string name
                        required property int index
                        objectName: "shortcut_" + name
                        width: parent ? parent.width : 0
                        implicitHeight: Math.max(caps.implicitHeight, actionLabel.implicitHeight) + 16
                        Accessible.role: Accessible.ListItem
                        Accessible.name: keys.join(" / ") + ": " + action

                        Rectangle {
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            radius: 10
                            color: row.index % 2 === 0 ? Theme.surfaceContainer : "transparent"
                        }

                        Row {
                            id: caps
                            anchors.left: parent.left
                            anchors.leftMargin: 24
                            anchors.verticalCenter: parent.verticalCenter
                            width: 140
                            spacing: 6
                            Repeater {
                                model: row.keys
                                delegate: Rectangle {
                                    required property string modelData
                                    implicitWidth: Math.max(30, capLabel.implicitWidth + 16)
                                    implicitHeight: 30
                                    radius: 7
                                    color: Theme.surface
                                    border.width: 1
                                    border.color: Theme.outline
                                    Label {
                                        id: capLabel
                                        objectName: "shortcutKey"
                                        anchors.centerIn: parent
                                        // Key names read left to right in every language.
                                        text: parent.modelData
                                        textFormat: Text.PlainText
                                        font: Theme.labelLarge
                                        color: Theme.onSurface
                                        LayoutMirroring.enabled: false
                                    }
                                }
                            }
                        }

                        Label {
                            id: actionLabel
                            objectName: "shortcutAction"
                            anchors.left: caps.right
                            anchors.leftMargin: 12
                            anchors.right: parent.right
                            anchors.rightMargin: 24
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.action
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            // Tighter than running text, so a one-line action
                            // centres on its keys.
                            lineHeight: 1.2
                            font: Theme.bodyLarge
                            color: Theme.onSurface
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                }
            }
        }
    }
}
