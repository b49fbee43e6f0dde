import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Ondrel.Core
import Ondrel.Analytics

// One row per sender: avatar, name, a thin bar filled to the sender's share
// of the largest figure, and the figure. In the noisy variant the bars are
// in the primary colour and measure unread mail. A row opens the list of
// that sender's mail.
Column {
    id: bars
    // The rows (roles: AnalyticsSender).
    property var entries: null
    property bool noisy: false
    signal picked(string address)

    spacing: 2

    Repeater {
        model: bars.entries
        delegate: T.AbstractButton {
            id: row
            required property string sender
            required property string name
            required property string address
            required property color color
            required property real fraction
            required property string figure
            required property string accessibleName
            objectName: "senderRow"
            width: bars.width
            implicitHeight: 48
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            leftPadding: 8
            rightPadding: 8
            Accessible.role: Accessible.Button
            Accessible.name: accessibleName
            Accessible.onPressAction: row.clicked()
            onClicked: bars.picked(row.address)

            background: Rectangle {
                radius: 10
                color: row.down ? Qt.alpha(Theme.primary, 0.12)
                     : row.hovered ? Qt.alpha(Theme.primary, 0.06) : "transparent"
                border.width: row.visualFocus ? 2 : 0
                border.color: Theme.primary
            }

            contentItem: RowLayout {
                spacing: 12
                SenderAvatar {
                    sender: row.sender
                    diameter: 30
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 5
                    Label {
                        objectName: "senderName"
                        Layout.fillWidth: true
                        text: row.name
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        font: Theme.bodyMedium
                        color: Theme.onSurface
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 6
                        radius: 3
                        color: Qt.alpha(Theme.onSurfaceVariant, 0.12)
                        Rectangle {
                            objectName: "senderBarFill"
                            anchors.left: parent.left
                            height: parent.height
                            width: parent.width * row.fraction
                            radius: 3
                            color: bars.noisy ? Theme.primary : row.color
                        }
                    }
                }
                Label {
                    objectName: "senderFigure"
                    text: row.figure
                    font: Theme.bodySmall
                    color: Theme.onSurfaceVariant
                }
            }
        }
    }
}
