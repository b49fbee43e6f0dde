import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ondrel.Core
import Ondrel.Accounts

// The generic server's settings: a header that opens and closes the panel
// (with a one-line summary while closed), the login name and one row each
// for IMAP and SMTP.
Rectangle {
    id: panel
    required property AddAccountScreenState wizard
    readonly property ServerSettingsForm servers: wizard.servers

    implicitHeight: header.height + content.height + 2
    radius: 14
    color: Theme.surfaceContainerLow
    border.color: Qt.alpha(Theme.outline, 0.5)
    clip: true

    T_Header {
        id: header
    }

    component T_Header: AbstractButton {
        objectName: "serverSettingsHeader"
        width: panel.width
        height: 52
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: Texts.t.advancedSettings
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        onClicked: panel.servers.toggleAdvanced()
        background: Rectangle {
            color: "transparent"
            radius: panel.radius
            border.width: parent.visualFocus ? 2 : 0
            border.color: Theme.primary
        }
        contentItem: RowLayout {
            spacing: 10
            Item { Layout.preferredWidth: 4 }
            Icon { Layout.preferredWidth: 20; Layout.preferredHeight: 20; path: Icons.tune; color: Theme.onSurfaceVariant }
            Label { text: Texts.t.advancedSettings; font: Theme.labelLarge; color: Theme.onSurface }
            Label {
                objectName: "serverSummary"
                Layout.fillWidth: true
                text: panel.servers.summary
                elide: Text.ElideRight
                font: Theme.bodySmall
                color: Theme.onSurfaceVariant
                horizontalAlignment: Text.AlignRight
            }
            Icon {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                path: Icons.chevronDown
                color: Theme.onSurfaceVariant
                rotation: panel.servers.advancedOpen ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            }
            Item { Layout.preferredWidth: 4 }
        }
    }

    Item {
        id: content
        anchors.top: header.bottom
        width: panel.width
        height: panel.servers.advancedOpen ? fields.implicitHeight + 16 : 0
        visible: height > 0
        clip: true
        Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

        ColumnLayout {
            id: fields
            x: 14
            width: parent.width - 28
            spacing: 10

            TextField {
                objectName: "usernameField"
                Layout.fillWidth: true
                placeholderText: Texts.t.username
                text: panel.wizard.username
                onTextEdited: panel.wizard.username = text
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                Label {
                    // The address the login defaults to.
                    visible: parent.text === "" && parent.activeFocus && panel.wizard.usernameHint !== ""
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 12
                    text: panel.wizard.usernameHint
                    color: Qt.alpha(Theme.onSurfaceVariant, 0.6)
                    font.pixelSize: 16
                }
            }

            Label { text: Texts.t.imapIncoming; font: Theme.labelLarge; color: Theme.onSurfaceVariant }
            HostRow {
                Layout.fillWidth: true
                prefix: "imap"
                host: panel.servers.imapHost
                port: panel.servers.imapPort
                security: panel.servers.imapSecurity
                choices: panel.servers.imapSecurityChoices
                hostError: panel.servers.imapHostError
                portError: panel.servers.imapPortError
                hostLabel: panel.servers.hostLabel
                onHostEdited: text => panel.servers.imapHost = text
                onPortEdited: text => panel.servers.imapPort = text
                onSecurityPicked: value => panel.servers.imapSecurity = value
            }

            Label { text: Texts.t.smtpOutgoing; font: Theme.labelLarge; color: Theme.onSurfaceVariant }
            HostRow {
                Layout.fillWidth: true
                prefix: "smtp"
                host: panel.servers.smtpHost
                port: panel.servers.smtpPort
                security: panel.servers.smtpSecurity
                choices: panel.servers.smtpSecurityChoices
                hostError: panel.servers.smtpHostError
                portError: panel.servers.smtpPortError
                hostLabel: panel.servers.hostLabel
                onHostEdited: text => panel.servers.smtpHost = text
                onPortEdited: text => panel.servers.smtpPort = text
                onSecurityPicked: value => panel.servers.smtpSecurity = value
            }
        }
    }
}
