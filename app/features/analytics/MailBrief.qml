import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Ondrel.Core
import Ondrel.Analytics

// What the reading area shows while no message is open: the mail at a glance
// (three numbers and a few insights, once analytics exist), a way to the
// analytics view, and the keyboard shortcuts.
Flickable {
    id: brief
    objectName: "mailBrief"

    property bool hasAnalytics: false
    property int unread: 0
    property int today: 0
    property int total: 0
    property list<string> insights
    signal openAnalytics()

    clip: true
    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 48)
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { }

    component BriefNumber: ColumnLayout {
        id: number
        property int value
        property string label
        spacing: 2
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: value + " " + label

        Label {
            objectName: "briefNumberValue"
            Layout.fillWidth: true
            text: number.value
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 30
            font.weight: Font.Bold
            color: Theme.onSurface
        }
        Label {
            Layout.fillWidth: true
            text: number.label
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font: Theme.bodySmall
            color: Theme.onSurfaceVariant
        }
    }

    ColumnLayout {
        id: column
        width: Math.min(440, brief.width - 48)
        x: (brief.width - width) / 2
        y: (brief.contentHeight - implicitHeight) / 2
        spacing: 18

        Icon {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 40
            implicitHeight: 40
            path: Icons.mail
            color: Theme.primary
        }
        Heading {
            objectName: "briefTitle"
            Layout.fillWidth: true
            text: Texts.t.briefTitle
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: Theme.titleMedium.pixelSize + 3
            font.weight: Font.Bold
            color: Theme.onSurface
        }

        RowLayout {
            objectName: "briefNumbers"
            Layout.fillWidth: true
            visible: brief.hasAnalytics
            spacing: 12
            BriefNumber { objectName: "briefUnread"; value: brief.unread; label: Texts.t.unread }
            BriefNumber { objectName: "briefToday"; value: brief.today; label: Texts.t.today }
            BriefNumber { objectName: "briefTotal"; value: brief.total; label: Texts.t.allMail }
        }

        ColumnLayout {
            objectName: "briefInsights"
            Layout.fillWidth: true
            visible: brief.hasAnalytics && brief.insights.length > 0
            spacing: 10
            Repeater {
                model: brief.hasAnalytics ? brief.insights.slice(0, 3) : []
                delegate: RowLayout {
                    required property string modelData
                    Layout.fillWidth: true
                    spacing: 10
                    Icon {
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: 16
                        implicitHeight: 16
                        path: Icons.sparkle
                        color: Theme.primary
                    }
                    Label {
                        objectName: "briefInsight"
                        Layout.fillWidth: true
                        text: modelData
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.Wrap
                        font: Theme.bodyMedium
                        color: Theme.onSurface
                    }
                }
            }
        }

        T.Button {
            id: analyticsButton
            objectName: "briefAnalyticsButton"
            Layout.alignment: Qt.AlignHCenter
            visible: brief.hasAnalytics
            text: Texts.t.navAnalytics
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            padding: 10
            leftPadding: 16
            rightPadding: 20
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: Math.max(40, implicitContentHeight + topPadding + bottomPadding)
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: analyticsButton.clicked()
            onClicked: brief.openAnalytics()

            contentItem: RowLayout {
                spacing: 8
                Icon {
                    implicitWidth: 18
                    implicitHeight: 18
                    path: Icons.chart
                    color: Theme.primary
                }
                Text {
                    textFormat: Text.PlainText
                    text: analyticsButton.text
                    font: Theme.labelLarge
                    color: Theme.primary
                }
            }
            background: Rectangle {
                radius: 20
                color: analyticsButton.down ? Qt.alpha(Theme.primary, 0.12)
                     : analyticsButton.hovered ? Qt.alpha(Theme.primary, 0.06) : "transparent"
                border.width: analyticsButton.visualFocus ? 2 : 1
                border.color: analyticsButton.visualFocus ? Theme.primary : Theme.outline
            }
        }

        Label {
            objectName: "shortcutsHint"
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: Texts.t.shortcutsHint
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font: Theme.bodySmall
            color: Theme.onSurfaceVariant
        }
    }
}
