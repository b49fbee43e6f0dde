import QtQuick
import QtQuick.Controls
import Ondrel.Core
import Ondrel.Accounts

// A rounded box tinted with one colour: icon, text and an optional close button.
Rectangle {
    id: notice
    property color tint: Theme.primary
    property string iconPath: Icons.alert
    property string text
    property bool closable: false
    signal dismissed()

    implicitHeight: Math.max(row.implicitHeight + 20, 44)
    radius: 12
    color: Qt.alpha(tint, 0.08)
    border.color: Qt.alpha(tint, 0.35)
    border.width: 1
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 12
        anchors.rightMargin: 6
        spacing: 10
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            path: notice.iconPath
            color: notice.tint
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 30 - (closeButton.visible ? closeButton.width + 10 : 0)
            text: notice.text
            wrapMode: Text.Wrap
            color: Theme.onSurface
            font: Theme.bodyMedium
        }
        IconButton {
            id: closeButton
            objectName: "noticeClose"
            visible: notice.closable
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 30
            implicitHeight: 30
            iconSize: 16
            iconPath: Icons.close
            tip: Texts.t.dismiss
            onClicked: notice.dismissed()
        }
    }
}
