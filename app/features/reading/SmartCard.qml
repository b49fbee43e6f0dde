import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Ondrel.Core
import Ondrel.Reading

// The card above a message body with what a reader came for: a verification
// code or an amount, shown large and selectable, with a button that copies it.
Rectangle {
    id: card
    objectName: "smartCard"

    property string iconPath
    property string label
    property string value
    property string copyValue
    // Pressed the copy button; the pane puts copyValue on the clipboard.
    signal copyRequested(string text)

    implicitHeight: row.implicitHeight + 32
    radius: 14
    color: Qt.alpha(Theme.primary, 0.08)
    border.width: 1
    border.color: Qt.alpha(Theme.primary, 0.30)

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 14

        Icon {
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 28
            implicitHeight: 28
            path: card.iconPath
            color: Theme.primary
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                objectName: "smartCardLabel"
                Layout.fillWidth: true
                text: card.label
                font: Theme.bodySmall
                color: Theme.onSurfaceVariant
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
            }
            TextEdit {
                textFormat: TextEdit.PlainText
                objectName: "smartCardValue"
                Layout.fillWidth: true
                text: card.value
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                activeFocusOnTab: true
                clip: true
                // Aligned by the interface direction itself: a text edit does not follow
                // inherited mirroring that changes while it is shown.
                LayoutMirroring.enabled: false
                horizontalAlignment: Texts.rightToLeft ? Text.AlignRight : Text.AlignLeft
                // Tabular figures: a code's digits line up and keep their places.
                font: Theme.tabularDigits(Qt.font({ pixelSize: 28, weight: Font.Bold, letterSpacing: 3 }))
                color: Theme.onSurface
                selectionColor: Qt.alpha(Theme.primary, 0.35)
                selectedTextColor: Theme.onSurface
                Accessible.role: Accessible.StaticText
                Accessible.name: card.label + ": " + card.value
            }
        }

        T.Button {
            id: copyButton
            objectName: "smartCardCopy"
            Layout.alignment: Qt.AlignVCenter
            text: Texts.t.copy
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            padding: 10
            leftPadding: 16
            rightPadding: 18
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: Math.max(40, implicitContentHeight + topPadding + bottomPadding)
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: copyButton.clicked()
            onClicked: card.copyRequested(card.copyValue)

            contentItem: RowLayout {
                spacing: 8
                Icon {
                    implicitWidth: 18
                    implicitHeight: 18
                    path: Icons.copy
                    color: Theme.onSecondaryContainer
                }
                Text {
                    textFormat: Text.PlainText
                    text: copyButton.text
                    font: Theme.labelLarge
                    color: Theme.onSecondaryContainer
                }
            }
            background: Rectangle {
                radius: 20
                color: Theme.secondaryContainer
                border.width: copyButton.visualFocus ? 2 : 0
                border.color: Theme.primary
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: Theme.onSecondaryContainer
                    opacity: copyButton.down ? 0.12 : copyButton.hovered ? 0.08 : 0
                }
            }
        }
    }
}
