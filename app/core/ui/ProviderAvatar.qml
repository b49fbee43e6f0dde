import QtQuick
import Ondrel.Core

// The square badge of a mail provider: the badge letters (or, for the generic
// entry, a server icon) on a tile of the provider's brand colour, with an
// optional status dot over the bottom-right corner.
Item {
    id: avatar
    property mailProviderInfo provider
    property real size: 40
    // Colour of the status dot; fully transparent (the default) draws no dot.
    property color statusColor: "transparent"

    readonly property color foreground: MailProviders.avatarForeground(provider.color, Theme.dark)
    readonly property bool hasStatus: statusColor.a > 0

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Accessible.role: Accessible.Graphic
    Accessible.name: provider.title

    Rectangle {
        objectName: "providerTile"
        anchors.fill: parent
        radius: 0.3 * avatar.size
        color: MailProviders.avatarTile(avatar.provider.color, Theme.dark)

        Icon {
            objectName: "providerServerIcon"
            visible: avatar.provider.generic
            anchors.centerIn: parent
            width: 0.5 * avatar.size
            height: 0.5 * avatar.size
            path: "M4.5 4h15v6.5h-15z M4.5 13.5h15v6.5h-15z M8 7.25v0.1 M8 16.75v0.1"
            color: avatar.foreground
        }

        Text {
            textFormat: Text.PlainText
            objectName: "providerBadge"
            visible: !avatar.provider.generic
            anchors.centerIn: parent
            text: avatar.provider.badge
            color: avatar.foreground
            font.pixelSize: Math.max(1, MailProviders.badgeScale(avatar.provider.badge) * avatar.size)
            font.weight: 700
            lineHeight: 1.0
            lineHeightMode: Text.ProportionalHeight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    Rectangle {
        objectName: "providerStatusDot"
        visible: avatar.hasStatus
        width: 0.3 * avatar.size
        height: width
        radius: width / 2
        x: avatar.width - width + 2
        y: avatar.height - height + 2
        color: avatar.statusColor
        border.width: 2
        border.color: Theme.surface
    }
}
