import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Ondrel.Core
import Ondrel.Accounts

// Connecting a mailbox in two steps: where the mail is, then the app
// password (and, for a generic IMAP server, the server settings). Emits
// `connected` with the address after success, then `closed`.
FocusScope {
    id: page
    // What the wizard is built on, from its opener.
    required property AppContext context
    // Optional catalog id: opens the credentials step of that provider at once.
    property string initialProviderId
    signal closed()
    signal connected(string email)
    readonly property alias screenState: wizard

    objectName: "addAccountScreen"
    focus: true
    Keys.onEscapePressed: page.closed()

    AddAccountScreenState {
        id: wizard
        context: page.context
        initialProviderId: page.initialProviderId
        onConnected: email => {
            page.connected(email)
            page.closed()
        }
        onPasswordFocusRequested: if (page.visible) passwordField.forceActiveFocus()
    }

    // The typed password does not stay in the field after the page goes.
    Component.onDestruction: {
        passwordField.clear()
        chooseEmailField.clear()
        emailField.clear()
    }

    Rectangle { anchors.fill: parent; color: Theme.surface }

    Row {
        id: bar
        height: Theme.topBarHeight
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        spacing: 8
        IconButton {
            objectName: "backButton"
            anchors.verticalCenter: parent.verticalCenter
            iconPath: Icons.back
            mirrorIcon: true
            tip: Texts.t.back
            onClicked: wizard.step === 1 && wizard.canChangeProvider ? wizard.backToChoose() : page.closed()
        }
        Heading {
            anchors.verticalCenter: parent.verticalCenter
            text: Texts.t.connectMailbox
            font: Theme.titleMedium
            color: Theme.onSurface
        }
    }

    Flickable {
        id: scroller
        objectName: "addAccountScroller"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: Math.max(chooseStep.implicitHeight, credentialsStep.implicitHeight) + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Item {
            id: body
            width: Math.min(600, scroller.width - 32)
            height: scroller.contentHeight
            x: (scroller.width - width) / 2
            y: 16

            // ---- choose step ----
            CrossFade {
                id: chooseStep
                objectName: "chooseStep"
                width: body.width
                implicitHeight: chooseColumn.implicitHeight
                shown: wizard.step === 0
                enabled: shown
                slideX: 0.04
                slideY: 0
                duration: 220
                onShownChanged: if (shown) chooseEmailField.forceActiveFocus()

                ColumnLayout {
                    id: chooseColumn
                    width: parent.width
                    spacing: 14

                    Heading {
                        Layout.fillWidth: true
                        text: Texts.t.chooseProvider
                        font: Theme.headlineSmall
                        color: Theme.onSurface
                        wrapMode: Text.Wrap
                    }
                    Label {
                        Layout.fillWidth: true
                        text: Texts.t.chooseProviderHint
                        font: Theme.bodyMedium
                        color: Theme.onSurfaceVariant
                        wrapMode: Text.Wrap
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            TextField {
                                id: chooseEmailField
                                objectName: "chooseEmailField"
                                Layout.fillWidth: true
                                placeholderText: "name@example.com"
                                Accessible.name: Texts.t.emailAddress
                                text: wizard.email
                                onTextEdited: wizard.email = text
                                focus: wizard.step === 0
                                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                                leftPadding: Texts.rightToLeft ? 14 : 48
                                rightPadding: Texts.rightToLeft ? 48 : 14
                                onAccepted: wizard.continueWithEmail()

                                Item {
                                    anchors.left: parent.left
                                    anchors.leftMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 26
                                    height: 26
                                    ProviderAvatar {
                                        objectName: "detectedProviderIcon"
                                        visible: wizard.detectedProvider.id !== ""
                                        provider: visible ? wizard.detectedProvider : wizard.provider
                                        size: 26
                                    }
                                    Icon {
                                        objectName: "atIcon"
                                        visible: wizard.detectedProvider.id === ""
                                        anchors.fill: parent
                                        path: Icons.at
                                        color: Theme.onSurfaceVariant
                                    }
                                }
                            }
                            Label {
                                objectName: "chooseEmailError"
                                visible: text !== ""
                                Layout.fillWidth: true
                                text: wizard.emailError
                                color: Theme.error
                                font: Theme.bodySmall
                                wrapMode: Text.Wrap
                            }
                        }
                        Button {
                            objectName: "continueButton"
                            Layout.alignment: Qt.AlignTop
                            Layout.preferredHeight: 56
                            text: Texts.t["continue"]
                            onClicked: wizard.continueWithEmail()
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        spacing: 12
                        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.outlineVariant }
                        Label { text: Texts.t.orPickService; color: Theme.onSurfaceVariant; font: Theme.bodySmall }
                        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.outlineVariant }
                    }

                    Grid {
                        id: tiles
                        objectName: "providerGrid"
                        Layout.fillWidth: true
                        columns: width >= 480 ? 3 : 2
                        spacing: 10
                        readonly property real tileWidth: (width - (columns - 1) * spacing) / columns
                        Repeater {
                            model: wizard.providerTiles
                            delegate: T.AbstractButton {
                                id: tile
                                required property string providerId
                                required property string name
                                required property mailProviderInfo provider
                                readonly property bool highlighted: wizard.detectedProvider.id === providerId
                                readonly property color brand: provider.color
                                objectName: "providerTile_" + providerId
                                width: tiles.tileWidth
                                height: 60
                                hoverEnabled: true
                                focusPolicy: Qt.StrongFocus
                                Accessible.role: Accessible.Button
                                Accessible.name: name
                                Accessible.onPressAction: tile.clicked()
                                Keys.onReturnPressed: tile.clicked()
                                Keys.onEnterPressed: tile.clicked()
                                onClicked: wizard.selectProvider(providerId)

                                background: Rectangle {
                                    radius: 14
                                    color: tile.highlighted ? Qt.alpha(tile.brand, 0.08) : Theme.surfaceContainerLow
                                    border.width: tile.visualFocus ? 2 : 1
                                    border.color: tile.visualFocus ? Theme.primary
                                                : tile.highlighted ? Qt.alpha(tile.brand, 0.6)
                                                : Qt.alpha(Theme.outline, 0.5)
                                    Rectangle {
                                        anchors.fill: parent
                                        radius: parent.radius
                                        color: Qt.alpha(tile.brand, 0.06)
                                        visible: tile.hovered
                                    }
                                }
                                contentItem: Row {
                                    leftPadding: 12
                                    spacing: 10
                                    ProviderAvatar {
                                        anchors.verticalCenter: parent.verticalCenter
                                        provider: tile.provider
                                        size: 34
                                        Accessible.ignored: true
                                    }
                                    Label {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: tile.width - 34 - 34
                                        text: tile.name
                                        elide: Text.ElideRight
                                        font: Theme.labelLarge
                                        color: Theme.onSurface
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // ---- credentials step ----
            CrossFade {
                id: credentialsStep
                objectName: "credentialsStep"
                width: body.width
                implicitHeight: credentialsColumn.implicitHeight
                shown: wizard.step === 1
                enabled: shown
                slideX: 0.04
                slideY: 0
                duration: 220
                onShownChanged: if (shown && wizard.email.indexOf("@") < 0) emailField.forceActiveFocus()

                ColumnLayout {
                    id: credentialsColumn
                    width: parent.width
                    spacing: 14

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 14
                        ProviderAvatar { provider: wizard.provider; size: 48 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Heading {
                                objectName: "providerName"
                                Layout.fillWidth: true
                                text: wizard.providerName
                                // Names in Latin letters still start at the
                                // reading edge in right-to-left languages.
                                horizontalAlignment: Text.AlignLeft
                                font: Theme.titleMedium
                                color: Theme.onSurface
                            }
                            Label {
                                objectName: "providerInfo"
                                Layout.fillWidth: true
                                text: wizard.providerInfo
                                horizontalAlignment: Text.AlignLeft
                                font: Theme.bodySmall
                                color: Theme.onSurfaceVariant
                                wrapMode: Text.Wrap
                            }
                        }
                        Button {
                            objectName: "changeButton"
                            visible: wizard.canChangeProvider
                            flat: true
                            text: Texts.t.change
                            onClicked: wizard.backToChoose()
                        }
                    }

                    AccountNotice {
                        objectName: "submitErrorNotice"
                        Layout.fillWidth: true
                        visible: wizard.submitError !== ""
                        tint: Theme.error
                        iconPath: Icons.alert
                        text: wizard.submitError
                        closable: true
                        onDismissed: wizard.dismissSubmitError()
                    }

                    LabeledField {
                        id: emailBox
                        Layout.fillWidth: true
                        iconPath: Icons.at
                        error: wizard.emailError
                        TextField {
                            id: emailField
                            objectName: "emailField"
                            width: parent.width
                            placeholderText: Texts.t.emailAddress
                            text: wizard.email
                            onTextEdited: wizard.email = text
                            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                            leftPadding: Texts.rightToLeft ? 14 : 46
                            rightPadding: Texts.rightToLeft ? 46 : 14
                            onAccepted: passwordField.forceActiveFocus()
                        }
                    }

                    LabeledField {
                        Layout.fillWidth: true
                        iconPath: Icons.key
                        error: wizard.passwordError
                        helper: Texts.t.appPasswordHint
                        TextField {
                            id: passwordField
                            objectName: "passwordField"
                            width: parent.width
                            placeholderText: Texts.t.passwordApp
                            text: wizard.password
                            onTextEdited: wizard.password = text
                            echoMode: wizard.obscurePassword ? TextInput.Password : TextInput.Normal
                            passwordCharacter: "•"
                            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                            leftPadding: Texts.rightToLeft ? 86 : 46
                            rightPadding: Texts.rightToLeft ? 46 : 86
                            onAccepted: wizard.submit()
                            Row {
                                anchors.right: parent.right
                                anchors.rightMargin: 6
                                anchors.verticalCenter: parent.verticalCenter
                                IconButton {
                                    objectName: "pasteButton"
                                    iconPath: AccountIcons.paste
                                    tip: wizard.pasteTip
                                    onClicked: wizard.pastePassword()
                                }
                                IconButton {
                                    objectName: "passwordToggle"
                                    iconPath: wizard.obscurePassword ? Icons.eye : Icons.eyeOff
                                    tip: wizard.passwordToggleTip
                                    onClicked: wizard.togglePasswordVisibility()
                                }
                            }
                        }
                    }

                    // How to get an app password, for a known provider.
                    Rectangle {
                        objectName: "passwordGuide"
                        visible: !wizard.provider.generic
                        Layout.fillWidth: true
                        implicitHeight: guide.implicitHeight + 28
                        radius: 14
                        color: Theme.surfaceContainerLow
                        border.color: Qt.alpha(Theme.outline, 0.5)
                        ColumnLayout {
                            id: guide
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 14
                            spacing: 10
                            RowLayout {
                                spacing: 8
                                Icon { Layout.preferredWidth: 20; Layout.preferredHeight: 20; path: AccountIcons.lightbulb; color: Theme.primary }
                                Label { text: Texts.t.howToGetPassword; font: Theme.labelLarge; color: Theme.onSurface }
                            }
                            Repeater {
                                model: wizard.passwordSteps
                                delegate: RowLayout {
                                    required property string modelData
                                    required property int index
                                    Layout.fillWidth: true
                                    spacing: 10
                                    Rectangle {
                                        Layout.alignment: Qt.AlignTop
                                        width: 24
                                        height: 24
                                        radius: 12
                                        color: Qt.alpha(wizard.provider.color, 0.14)
                                        Label {
                                            anchors.centerIn: parent
                                            text: (index + 1).toString()
                                            color: wizard.provider.color
                                            font.bold: true
                                            font.pixelSize: 12
                                        }
                                    }
                                    Label {
                                        Layout.fillWidth: true
                                        text: modelData
                                        wrapMode: Text.Wrap
                                        font: Theme.bodyMedium
                                        color: Theme.onSurface
                                    }
                                }
                            }
                            Label {
                                objectName: "mailruHelp"
                                visible: wizard.showMailruHelp
                                Layout.fillWidth: true
                                text: Texts.t.mailruPasswordHelp
                                wrapMode: Text.Wrap
                                font: Theme.bodySmall
                                color: Theme.onSurfaceVariant
                            }
                            Button {
                                id: settingsButton
                                objectName: "openProviderSettings"
                                visible: wizard.openSettingsText !== ""
                                flat: true
                                text: wizard.openSettingsText
                                icon.source: ""
                                // The page opens in the browser: the open-in-new-window mark says so.
                                leftPadding: Texts.rightToLeft ? 16 : 40
                                rightPadding: Texts.rightToLeft ? 40 : 16
                                onClicked: wizard.openSecurityPage()
                                background: Rectangle {
                                    radius: 9
                                    color: "transparent"
                                    border.width: settingsButton.visualFocus ? 2 : 1
                                    border.color: settingsButton.visualFocus ? Theme.primary : Theme.outline
                                }
                                Icon {
                                    objectName: "openProviderSettingsIcon"
                                    anchors.left: parent.left
                                    anchors.leftMargin: 14
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 18
                                    height: 18
                                    path: Icons.external
                                    color: Theme.primary
                                }
                            }
                        }
                    }

                    AccountNotice {
                        objectName: "guessedNotice"
                        Layout.fillWidth: true
                        visible: wizard.provider.generic && wizard.servers.guessed
                        tint: Theme.primary
                        iconPath: AccountIcons.wand
                        text: Texts.t.guessedServers
                    }

                    LabeledField {
                        Layout.fillWidth: true
                        iconPath: Icons.person
                        TextField {
                            objectName: "displayNameField"
                            width: parent.width
                            placeholderText: Texts.t.displayName
                            text: wizard.displayName
                            onTextEdited: wizard.displayName = text
                            leftPadding: Texts.rightToLeft ? 14 : 46
                            rightPadding: Texts.rightToLeft ? 46 : 14
                        }
                    }

                    ServerSettingsPanel {
                        objectName: "serverSettings"
                        Layout.fillWidth: true
                        visible: wizard.provider.generic
                        wizard: wizard
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        Button {
                            objectName: "backStepButton"
                            visible: wizard.canChangeProvider
                            enabled: !wizard.submitting
                            flat: true
                            text: Texts.t.back
                            onClicked: wizard.backToChoose()
                        }
                        Item { Layout.fillWidth: true }
                        Button {
                            id: connectButton
                            objectName: "connectButton"
                            enabled: !wizard.submitting
                            text: Texts.t.connectMailbox
                            leftPadding: Texts.rightToLeft ? 20 : 46
                            rightPadding: Texts.rightToLeft ? 46 : 20
                            onClicked: wizard.submit()
                            Icon {
                                visible: !wizard.submitting
                                anchors.left: parent.left
                                anchors.leftMargin: 18
                                anchors.verticalCenter: parent.verticalCenter
                                width: 18
                                height: 18
                                path: Icons.link
                                color: Theme.onPrimary
                            }
                            BusyIndicator {
                                objectName: "connectSpinner"
                                visible: wizard.submitting
                                running: visible
                                anchors.left: parent.left
                                anchors.leftMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                width: 22
                                height: 22
                            }
                        }
                    }
                }
            }
        }
    }
}
