import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ondrel.Core
import Ondrel.Accounts

// One connected mailbox: avatar with status dot, title and status pill, the
// second line, the login problem with "Fix connection", and "Disconnect".
Rectangle {
    id: card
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
    signal repairRequested(string accountId)
    signal deleteRequested(string accountId)

    objectName: "accountCard_" + accountId
    implicitHeight: content.implicitHeight + 28
    radius: 16
    color: Theme.surfaceContainerLow
    border.width: 1
    border.color: authError ? Qt.alpha(Theme.error, 0.45) : Qt.alpha(Theme.outline, 0.5)
    Accessible.role: Accessible.Grouping
    Accessible.name: title + ", " + statusLabel

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 14

        ProviderAvatar {
            Layout.alignment: Qt.AlignTop
            provider: card.provider
            size: 44
            statusColor: card.statusColor
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Row {
                id: titleRow
                Layout.fillWidth: true
                spacing: 8
                Label {
                    objectName: "accountTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    // As wide as the title needs, at most what the pill leaves.
                    width: Math.max(0, Math.min(implicitWidth, titleRow.width - pill.width - titleRow.spacing))
                    text: card.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: Theme.titleMedium
                    color: Theme.onSurface
                }
                // The status pill.
                Rectangle {
                    id: pill
                    objectName: "statusPill"
                    anchors.verticalCenter: parent.verticalCenter
                    radius: 20
                    color: Qt.alpha(card.statusColor, 0.12)
                    width: pillRow.implicitWidth + 20
                    height: pillRow.implicitHeight + 8
                    Row {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: 6
                        BusyIndicator {
                            objectName: "statusSpinner"
                            visible: card.connecting
                            running: visible
                            width: 10
                            height: 10
                            anchors.verticalCenter: parent.verticalCenter
                            palette.dark: card.statusColor
                        }
                        Label {
                            text: card.statusLabel
                            color: card.statusColor
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }
            Label {
                objectName: "accountSecondLine"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: card.secondLine
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.bodySmall
                color: Theme.onSurfaceVariant
            }
            Label {
                objectName: "accountProblem"
                visible: card.authError
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                Layout.topMargin: 4
                text: card.explanation
                wrapMode: Text.Wrap
                font: Theme.bodySmall
                color: Theme.error
            }
            Button {
                id: fix
                objectName: "fixConnectionButton"
                visible: card.authError
                enabled: !card.busy
                Layout.topMargin: 4
                text: Texts.t.fixConnection
                leftPadding: Texts.rightToLeft ? 20 : 42
                rightPadding: Texts.rightToLeft ? 42 : 20
                onClicked: card.repairRequested(card.accountId)
                background: Rectangle {
                    radius: 9
                    color: fix.enabled ? Theme.secondaryContainer : Qt.alpha(Theme.onSurface, 0.12)
                    border.width: fix.visualFocus ? 2 : 0
                    border.color: Theme.primary
                }
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: fix.text
                    font: fix.font
                    color: Theme.onSecondaryContainer
                    verticalAlignment: Text.AlignVCenter
                }
                Icon {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    path: Icons.key
                    color: Theme.onSecondaryContainer
                }
            }
        }

        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 36
            implicitHeight: 36
            IconButton {
                objectName: "disconnectButton"
                anchors.fill: parent
                enabled: !card.busy
                iconPath: card.busy ? "" : AccountIcons.linkOff
                tip: Texts.t.disconnect
                onClicked: card.deleteRequested(card.accountId)
            }
            BusyIndicator {
                objectName: "disconnectSpinner"
                anchors.centerIn: parent
                visible: card.busy
                running: visible
                width: 20
                height: 20
            }
        }
    }
}
