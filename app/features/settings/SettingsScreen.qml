import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Ondrel.Core
import Ondrel.Settings

// Theme, interface language, the signed-in address with sign-out, the
// secure-storage notice and the version. A pushed page: the back arrow (or
// Escape) emits closed(). Every choice applies at once to the whole client.
FocusScope {
    id: page
    objectName: "settingsScreen"

    // What the screen is built on, from the window.
    required property AppContext context
    property SettingsScreenState screen: SettingsScreenState { context: page.context }
    signal closed()

    focus: true
    Keys.onEscapePressed: page.closed()

    Rectangle { anchors.fill: parent; color: Theme.surface }

    // A block of the page: icon and title in a row, the content, a divider.
    component Section: ColumnLayout {
        id: section
        property string iconPath
        property string title
        default property alias content: body.data

        Layout.fillWidth: true
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 20
            spacing: 10
            Icon {
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                path: section.iconPath
                color: Theme.primary
            }
            Heading {
                Layout.fillWidth: true
                text: section.title
                font.family: Theme.titleMedium.family
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.onSurface
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
            }
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 8
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 12
            implicitHeight: 1
            color: Theme.divider
        }
    }

    // One segment of the theme control; the chosen one is filled, with no mark.
    component Segment: T.RadioButton {
        id: segment
        property string iconPath
        property bool selected: false
        property int segmentIndex: 0
        property int segmentCount: 3

        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 40
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.RadioButton
        Accessible.name: text
        checkable: false // the theme decides which one is chosen
        checked: selected
        Accessible.checkable: true
        Accessible.checked: selected
        Accessible.onPressAction: segment.clicked()

        contentItem: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Icon {
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                path: segment.iconPath
                color: segment.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
            }
            Text {
                textFormat: Text.PlainText
                text: segment.text
                font.family: Theme.labelLarge.family
                font.pixelSize: 14
                font.weight: Font.Medium
                color: segment.selected ? Theme.onSecondaryContainer : Theme.onSurface
                elide: Text.ElideRight
            }
            Item { Layout.fillWidth: true }
        }
        // The outer ends are rounded like the strip, the inner sides square.
        readonly property color fill: segment.selected ? Theme.secondaryContainer
            : segment.down ? Qt.alpha(Theme.primary, 0.14)
            : segment.hovered ? Theme.hoverOverlay : "transparent"
        readonly property bool outerEnd: segmentIndex === 0 || segmentIndex === segmentCount - 1
        background: Item {
            Rectangle {
                anchors.fill: parent
                radius: segment.outerEnd ? height / 2 : 0
                color: segment.fill
                border.width: segment.visualFocus ? 2 : 0
                border.color: Theme.primary
            }
            Rectangle {
                visible: segment.outerEnd && !segment.visualFocus
                width: parent.width / 2
                height: parent.height
                anchors.left: segment.segmentIndex === 0 ? undefined : parent.left
                anchors.right: segment.segmentIndex === 0 ? parent.right : undefined
                color: segment.fill
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.topBarHeight
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            spacing: 8
            IconButton {
                objectName: "backButton"
                iconPath: Icons.back
                mirrorIcon: true
                tip: Texts.t.back
                focus: true
                onClicked: page.closed()
            }
            Heading {
                objectName: "settingsTitle"
                Layout.fillWidth: true
                text: Texts.t.settings
                font: Theme.titleMedium
                color: Theme.onSurface
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
            }
        }

        Flickable {
            id: scroller
            objectName: "settingsScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: column.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            ColumnLayout {
                id: column
                width: Math.min(520, scroller.width - 32)
                x: (scroller.width - width) / 2
                spacing: 0

                Section {
                    objectName: "appearanceSection"
                    iconPath: PageIcons.palette
                    title: Texts.t.appearance

                    // The segmented control: one outlined, rounded strip.
                    Rectangle {
                        objectName: "themeControl"
                        Layout.fillWidth: true
                        implicitHeight: 42
                        radius: 21
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.outline
                        Accessible.role: Accessible.Grouping
                        Accessible.name: Texts.t.appearance

                        RowLayout {
                            anchors.fill: parent
                            anchors.margins: 1
                            spacing: 0
                            Segment {
                                objectName: "themeSystem"
                                text: Texts.t.themeSystem
                                iconPath: PageIcons.autoBrightness
                                selected: page.screen.themeSegment === SettingsScreenState.SystemSegment
                                onClicked: page.screen.chooseTheme(SettingsScreenState.SystemSegment)
                            }
                            Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: Theme.outline }
                            Segment {
                                objectName: "themeLight"
                                segmentIndex: 1
                                text: Texts.t.themeLight
                                iconPath: Icons.sun
                                selected: page.screen.themeSegment === SettingsScreenState.LightSegment
                                onClicked: page.screen.chooseTheme(SettingsScreenState.LightSegment)
                            }
                            Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: Theme.outline }
                            Segment {
                                objectName: "themeDark"
                                segmentIndex: 2
                                text: Texts.t.themeDark
                                iconPath: Icons.moon
                                selected: page.screen.themeSegment === SettingsScreenState.DarkSegment
                                onClicked: page.screen.chooseTheme(SettingsScreenState.DarkSegment)
                            }
                        }
                    }
                }

                Section {
                    objectName: "languageSection"
                    iconPath: PageIcons.translate
                    title: Texts.t.language

                    ComboBox {
                        id: languageBox
                        objectName: "languageBox"
                        Layout.fillWidth: true
                        model: Texts.languageChoices
                        textRole: "name"
                        valueRole: "code"
                        currentIndex: page.screen.selectedLanguageIndex
                        Accessible.name: Texts.t.language
                        onActivated: index => page.screen.chooseLanguage(valueAt(index))
                    }
                }

                Section {
                    objectName: "offlineSection"
                    iconPath: Icons.archive
                    title: Texts.t.offlineDaysTitle

                    ComboBox {
                        objectName: "offlineDaysBox"
                        Layout.fillWidth: true
                        model: page.screen.offlineChoices
                        textRole: "name"
                        valueRole: "days"
                        currentIndex: page.screen.selectedOfflineIndex
                        Accessible.name: Texts.t.offlineDaysTitle
                        onActivated: index => page.screen.chooseOfflineDays(valueAt(index))
                    }
                }

                Section {
                    objectName: "notificationSection"
                    iconPath: Icons.bell
                    title: Texts.t.notificationsTitle

                    Switch {
                        objectName: "newMailSwitch"
                        Layout.fillWidth: true
                        text: Texts.t.newMailNotifications
                        checked: page.screen.newMailNotifications
                        Accessible.name: Texts.t.newMailNotifications
                        Accessible.description: Texts.t.newMailNotificationsHint
                        onToggled: page.screen.newMailNotifications = checked
                    }
                    Label {
                        Layout.fillWidth: true
                        text: Texts.t.newMailNotificationsHint
                        font: Theme.bodySmall
                        color: Theme.onSurfaceVariant
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                    }
                }

                Section {
                    objectName: "accountSection"
                    iconPath: Icons.person
                    title: Texts.t.signedInAs

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        Label {
                            objectName: "signedInEmail"
                            Layout.fillWidth: true
                            text: page.screen.email
                            font: Theme.bodyLarge
                            color: Theme.onSurface
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            Accessible.name: Texts.t.signedInAs + " " + text
                        }
                        Button {
                            id: logoutButton
                            objectName: "logoutButton"
                            flat: true
                            text: Texts.t.logout
                            onClicked: page.screen.logout()
                            contentItem: RowLayout {
                                spacing: 8
                                Icon {
                                    Layout.preferredWidth: 18
                                    Layout.preferredHeight: 18
                                    path: Icons.logout
                                    mirrored: Texts.rightToLeft
                                    color: Theme.primary
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    text: logoutButton.text
                                    font: logoutButton.font
                                    color: Theme.primary
                                }
                            }
                            background: Rectangle {
                                implicitHeight: 40
                                radius: 20
                                color: logoutButton.down ? Qt.alpha(Theme.primary, 0.14)
                                     : logoutButton.hovered ? Theme.hoverOverlay : "transparent"
                                border.width: logoutButton.visualFocus ? 2 : 1
                                border.color: logoutButton.visualFocus ? Theme.primary : Theme.outline
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "fallbackNotice"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    visible: page.screen.usingFallback
                    implicitHeight: fallbackText.implicitHeight + 24
                    radius: 12
                    color: Theme.errorContainer
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: fallbackText.text
                    Label {
                        id: fallbackText
                        anchors.fill: parent
                        anchors.margins: 12
                        text: Texts.t.secureFallback
                        font: Theme.bodyMedium
                        color: Theme.onErrorContainer
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        verticalAlignment: Text.AlignVCenter
                    }
                }

                Label {
                    objectName: "versionLine"
                    Layout.fillWidth: true
                    Layout.topMargin: 24
                    text: page.screen.versionLine
                    font: Theme.bodySmall
                    color: Theme.onSurfaceVariant
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
