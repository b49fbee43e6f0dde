import QtQuick
import Ondrel.Core

// A disc with the sender's initials in the sender's own colour: the ink at
// 18 % on the disc, the initials in full ink.
Item {
    id: avatar
    property string sender
    property real diameter: 50

    readonly property color ink: MailDisplay.avatarInk(sender, Theme.dark)

    implicitWidth: diameter
    implicitHeight: diameter
    width: diameter
    height: diameter
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.alpha(avatar.ink, 0.18)
    }

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: MailDisplay.initials(avatar.sender)
        color: avatar.ink
        font.pixelSize: Math.max(1, 0.38 * avatar.diameter)
        font.weight: 700
        lineHeight: 1.0
        lineHeightMode: Text.ProportionalHeight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
