import QtQml
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Ondrel.Core
import Ondrel.Outgoing

// The messages sent through the service with their delivery state, newest
// queue order first as the service gives it. A pushed page: the back arrow
// (or Escape) emits closed().
FocusScope {
    id: page
    objectName: "outgoingScreen"

    // What the screen is built on, from the workspace.
    required property AppContext context
    property OutgoingScreenState screen: OutgoingScreenState { context: page.context }
    signal closed()

    focus: true
    Keys.onEscapePressed: page.closed()
    Keys.onPressed: event => {
        if ((event.key === Qt.Key_F5 || (event.key === Qt.Key_R && (event.modifiers & Qt.ControlModifier)))
                && !page.screen.loading) {
            page.screen.refresh()
            event.accepted = true
        }
    }

    Component.onCompleted: page.screen.begin()

    Rectangle { anchors.fill: parent; color: Theme.surface }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Title bar: back, title, refresh.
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
                objectName: "outgoingTitle"
                Layout.fillWidth: true
                text: Texts.t.sentFolder
                font: Theme.titleMedium
                color: Theme.onSurface
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
            }
            IconButton {
                objectName: "outgoingRefresh"
                iconPath: Icons.refresh
                tip: Texts.t.refresh
                enabled: !page.screen.loading
                onClicked: page.screen.refresh()
            }
        }

        // A thin bar across the top while a page is being fetched.
        Item {
            id: progress
            objectName: "outgoingProgress"
            Layout.fillWidth: true
            Layout.preferredHeight: 3
            visible: page.screen.loading
            clip: true
            Accessible.role: Accessible.ProgressBar
            Accessible.name: Texts.t.sentFolder
            Rectangle { anchors.fill: parent; color: Qt.alpha(Theme.primary, 0.2) }
            Rectangle {
                id: runner
                width: progress.width * 0.3
                height: parent.height
                color: Theme.primary
                NumberAnimation on x {
                    running: progress.visible
                    loops: Animation.Infinite
                    from: -runner.width
                    to: progress.width
                    duration: 1200
                    easing.type: Easing.InOutQuad
                }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 3
            visible: !progress.visible
        }

        // The failure of the last request, with a way to repeat it.
        RowLayout {
            objectName: "outgoingErrorRow"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 8
            Layout.bottomMargin: 4
            visible: page.screen.hasError
            spacing: 12
            Label {
                objectName: "outgoingError"
                Layout.fillWidth: true
                text: page.screen.error
                color: Theme.error
                font: Theme.bodyMedium
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            Button {
                objectName: "outgoingRetry"
                flat: true
                text: Texts.t.retry
                enabled: !page.screen.loading
                onClicked: page.screen.retry()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "outgoingList"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                clip: true
                model: page.screen.messages
                spacing: 2
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: false
                Accessible.role: Accessible.List
                Accessible.name: Texts.t.sentFolder
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                delegate: Column {
                    id: row
                    required property string messageId
                    required property string title
                    required property string subtitle
                    required property string stateKind
                    required property string createdText
                    required property string bodyText
                    required property var attachmentLines
                    required property bool expanded

                    width: ListView.view.width
                    spacing: 0

                    T.Button {
                        id: header
                        objectName: "outgoingRow"
                        width: parent.width
                        implicitHeight: Math.max(60, implicitContentHeight + 16)
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        leftPadding: 12
                        rightPadding: 12
                        Accessible.role: Accessible.Button
                        Accessible.name: row.title + ", " + row.subtitle
                        Accessible.checkable: true
                        Accessible.checked: row.expanded
                        onClicked: page.screen.toggleExpanded(row.messageId)
                        Keys.onReturnPressed: page.screen.toggleExpanded(row.messageId)
                        Keys.onEnterPressed: page.screen.toggleExpanded(row.messageId)

                        contentItem: RowLayout {
                            spacing: 12
                            Icon {
                                Layout.preferredWidth: 22
                                Layout.preferredHeight: 22
                                Layout.alignment: Qt.AlignVCenter
                                path: PageIcons[row.stateKind] || PageIcons.pending
                                color: row.stateKind === "failed" ? Theme.error
                                     : row.stateKind === "sent" ? Theme.primary
                                     : row.stateKind === "uncertain" ? Theme.tertiary
                                     : Theme.onSurfaceVariant
                                lineWidth: 1.8
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: "outgoingRowTitle"
                                    Layout.fillWidth: true
                                    text: row.title
                                    font.family: Theme.bodyMedium.family
                                    font.pixelSize: 14
                                    font.weight: 600
                                    color: Theme.onSurface
                                    horizontalAlignment: Text.AlignLeft
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: "outgoingRowSubtitle"
                                    Layout.fillWidth: true
                                    text: row.subtitle
                                    font: Theme.bodySmall
                                    color: row.stateKind === "failed" ? Theme.error : Theme.onSurfaceVariant
                                    horizontalAlignment: Text.AlignLeft
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                            }
                            Icon {
                                Layout.preferredWidth: 18
                                Layout.preferredHeight: 18
                                Layout.alignment: Qt.AlignVCenter
                                path: row.expanded ? Icons.chevronUp : Icons.chevronDown
                                color: Theme.onSurfaceVariant
                            }
                        }
                        background: Rectangle {
                            radius: Theme.rowRadius
                            color: header.down ? Qt.alpha(Theme.primary, 0.14)
                                 : header.hovered ? Theme.hoverOverlay : "transparent"
                            border.width: header.visualFocus ? 2 : 0
                            border.color: Theme.primary
                        }
                    }

                    // The open row: time, body and attachments.
                    ColumnLayout {
                        objectName: "outgoingDetails"
                        visible: row.expanded
                        width: parent.width
                        spacing: 6
                        Item { implicitHeight: 2 }
                        Label {
                            objectName: "outgoingCreated"
                            Layout.fillWidth: true
                            Layout.leftMargin: 46
                            Layout.rightMargin: 12
                            visible: row.createdText !== ""
                            text: row.createdText
                            font: Theme.bodySmall
                            color: Theme.onSurfaceVariant
                            horizontalAlignment: Text.AlignLeft
                        }
                        TextEdit {
                            objectName: "outgoingBody"
                            Layout.fillWidth: true
                            Layout.leftMargin: 46
                            Layout.rightMargin: 12
                            text: row.bodyText
                            readOnly: true
                            selectByMouse: true
                            selectByKeyboard: true
                            activeFocusOnTab: row.expanded
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            font: Theme.bodyMedium
                            color: Theme.onSurface
                            selectionColor: Theme.primary
                            selectedTextColor: Theme.onPrimary
                            horizontalAlignment: TextEdit.AlignLeft
                            Accessible.role: Accessible.EditableText
                            Accessible.readOnly: true
                            Accessible.name: row.title
                        }
                        Repeater {
                            model: row.attachmentLines
                            delegate: RowLayout {
                                id: attachmentLine
                                required property string modelData
                                Layout.fillWidth: true
                                Layout.leftMargin: 46
                                Layout.rightMargin: 12
                                spacing: 6
                                Icon {
                                    Layout.preferredWidth: 16
                                    Layout.preferredHeight: 16
                                    path: Icons.paperclip
                                    color: Theme.onSurfaceVariant
                                }
                                Label {
                                    objectName: "outgoingAttachment"
                                    Layout.fillWidth: true
                                    text: attachmentLine.modelData
                                    font: Theme.bodySmall
                                    color: Theme.onSurfaceVariant
                                    horizontalAlignment: Text.AlignLeft
                                    elide: Text.ElideMiddle
                                }
                            }
                        }
                        Item { implicitHeight: 8 }
                    }
                }

                footer: Item {
                    width: ListView.view.width
                    height: moreButton.visible ? moreButton.height + 24 : 8
                    Button {
                        id: moreButton
                        objectName: "outgoingLoadMore"
                        anchors.centerIn: parent
                        flat: true
                        visible: page.screen.hasMore
                        enabled: !page.screen.loading
                        text: Texts.t.loadMore
                        onClicked: page.screen.loadMore()
                    }
                }
            }

            Label {
                objectName: "outgoingEmpty"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, implicitWidth)
                visible: page.screen.showEmpty
                text: Texts.t.mailOutgoingEmpty
                font: Theme.bodyLarge
                color: Theme.onSurfaceVariant
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
    }
}
