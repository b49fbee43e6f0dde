import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Ondrel.Core
import Ondrel.Auth

// The sign-in card, centred; the page scrolls when the window is too low.
Flickable {
    id: page
    objectName: "loginScreen"
    contentWidth: width
    contentHeight: Math.max(height, card.implicitHeight + 64)
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}

    // What the screen is built on, from the window.
    required property AppContext context

    LoginScreenState {
        id: login
        context: page.context
    }
    readonly property alias login: login

    Rectangle {
        id: card
        width: Math.min(484, page.width - 32)
        implicitHeight: column.implicitHeight + 64
        height: implicitHeight
        x: (page.width - width) / 2
        y: Math.max(32, (page.contentHeight - height) / 2)
        radius: 20
        color: Theme.surfaceContainerLow
        border.width: 1
        border.color: Qt.alpha(Theme.outlineVariant, 0.7)

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 32
            spacing: 16

            // Brand
            RowLayout {
                spacing: 10
                Rectangle {
                    implicitWidth: 32
                    implicitHeight: 32
                    radius: 9
                    color: Theme.primary
                    Icon {
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        path: Icons.mail
                        color: Theme.onPrimary
                        lineWidth: 1.8
                    }
                }
                Label {
                    text: "Ondrel"
                    font: Theme.titleMedium
                    color: Theme.onSurface
                }
            }

            ColumnLayout {
                spacing: 6
                Layout.fillWidth: true
                Heading {
                    objectName: "loginTitle"
                    text: Texts.t.signIn
                    font: Theme.headlineSmall
                    color: Theme.onSurface
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "loginSubtitle"
                    text: login.subtitle
                    font: Theme.bodyMedium
                    color: Theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }

            // Mode switch: the current mode on a raised surface.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 44
                radius: 11
                color: Theme.dark ? Theme.surfaceContainerHigh : Theme.surfaceContainer
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 4
                    spacing: 4
                    Repeater {
                        model: [
                            { password: false, label: Texts.t.emailCode, name: "codeModeButton" },
                            { password: true, label: Texts.t.password, name: "passwordModeButton" }
                        ]
                        delegate: T.RadioButton {
                            id: modeButton
                            required property var modelData
                            readonly property bool current: login.passwordMode === modelData.password
                            objectName: modelData.name
                            text: modelData.label
                            checkable: false
                            checked: current
                            enabled: !login.busy
                            focusPolicy: Qt.StrongFocus
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Accessible.role: Accessible.RadioButton
                            Accessible.checked: current
                            Accessible.name: text
                            onClicked: login.chooseMode(modelData.password)
                            contentItem: Text {
                                textFormat: Text.PlainText
                                text: modeButton.text
                                font: Theme.labelLarge
                                color: modeButton.current ? Theme.onSurface : Theme.onSurfaceVariant
                                opacity: modeButton.enabled ? 1 : 0.5
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                elide: Text.ElideRight
                            }
                            background: Rectangle {
                                radius: 8
                                color: modeButton.current ? (Theme.dark ? Theme.surfaceContainerHighest : Theme.surfaceContainerLowest)
                                     : modeButton.hovered ? Theme.hoverOverlay : "transparent"
                                border.width: modeButton.visualFocus ? 2 : (modeButton.current ? 1 : 0)
                                border.color: modeButton.visualFocus ? Theme.primary : Qt.alpha(Theme.outlineVariant, 0.8)
                            }
                        }
                    }
                }
            }

            TextField {
                id: emailField
                objectName: "emailField"
                Layout.fillWidth: true
                placeholderText: Texts.t.email
                text: login.emailInput
                onTextEdited: login.emailInput = text
                readOnly: login.emailReadOnly
                enabled: !login.busy
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                focus: true
                onAccepted: login.submit(false)
            }

            TextField {
                id: passwordField
                objectName: "passwordField"
                visible: login.passwordMode
                Layout.fillWidth: true
                placeholderText: login.passwordLabel
                text: login.passwordInput
                onTextEdited: login.passwordInput = text
                echoMode: login.obscurePassword ? TextInput.Password : TextInput.Normal
                passwordCharacter: "•"
                enabled: !login.busy
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                trailingRoom: 38
                onAccepted: login.submit(false)

                AbstractButton {
                    id: eye
                    objectName: "passwordToggle"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: login.passwordToggleTip
                    onClicked: login.togglePasswordVisibility()
                    ToolTip.visible: hovered || visualFocus
                    ToolTip.text: login.passwordToggleTip
                    ToolTip.delay: Theme.tooltipDelay
                    background: Rectangle {
                        radius: 18
                        color: eye.hovered ? Theme.hoverOverlay : "transparent"
                        border.width: eye.visualFocus ? 2 : 0
                        border.color: Theme.primary
                    }
                    contentItem: Icon {
                        path: login.obscurePassword ? Icons.eye : Icons.eyeOff
                        color: Theme.onSurfaceVariant
                        lineWidth: 1.6
                    }
                }
            }

            TextField {
                objectName: "codeField"
                visible: login.showCodeField
                Layout.fillWidth: true
                placeholderText: Texts.t.letterCode
                text: login.codeInput
                onTextEdited: login.codeInput = text
                enabled: !login.busy
                inputMethodHints: Qt.ImhDigitsOnly
                onAccepted: login.submit(false)
                onVisibleChanged: if (visible) forceActiveFocus()
            }

            TextField {
                objectName: "totpField"
                visible: login.totpVisible
                Layout.fillWidth: true
                placeholderText: Texts.t.authCode
                text: login.totpInput
                onTextEdited: login.totpInput = text
                enabled: !login.busy
                inputMethodHints: Qt.ImhDigitsOnly
                onAccepted: login.submit(false)
                onVisibleChanged: if (visible) forceActiveFocus()
            }

            Button {
                id: mainButton
                objectName: "mainButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                text: login.busy ? "" : login.mainButtonText
                enabled: !login.busy
                Accessible.name: login.mainButtonText
                onClicked: login.submit(false)
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    running: login.busy
                    visible: login.busy
                    color: Theme.onSurfaceVariant
                }
            }

            Rectangle {
                objectName: "errorBox"
                visible: login.errorText.length > 0
                Layout.fillWidth: true
                implicitHeight: errorRow.implicitHeight + 20
                radius: 10
                color: Theme.errorContainer
                RowLayout {
                    id: errorRow
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 10
                    Icon {
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: 20
                        implicitHeight: 20
                        path: Icons.alert
                        color: Theme.onErrorContainer
                        lineWidth: 1.8
                    }
                    Label {
                        objectName: "errorText"
                        text: login.errorText
                        color: Theme.onErrorContainer
                        font: Theme.bodyMedium
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        Accessible.role: Accessible.AlertMessage
                    }
                }
            }

            RowLayout {
                visible: login.showCodeField
                Layout.fillWidth: true
                Button {
                    objectName: "changeEmailButton"
                    flat: true
                    text: Texts.t.changeEmail
                    enabled: !login.busy
                    onClicked: login.changeEmail()
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "resendButton"
                    flat: true
                    text: login.resendText
                    enabled: login.resendEnabled
                    onClicked: login.submit(true)
                }
            }
        }
    }
}
