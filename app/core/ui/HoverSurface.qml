import QtQuick
import Ondrel.Core

// A card that lifts and warms up under the mouse: 240 ms, ease-out cubic,
// between a resting and a hovered look. It has no tap action of its own.
Item {
    id: surface
    default property alias content: inner.data
    property real padding: 16
    property real radius: 18
    readonly property bool hovered: hover.hovered
    implicitWidth: inner.childrenRect.width + 2 * padding
    implicitHeight: inner.childrenRect.height + 2 * padding

    // 0 = resting, 1 = hovered
    property real lift: hovered ? 1 : 0
    Behavior on lift { NumberAnimation { duration: 240; easing.type: Easing.OutCubic } }

    HoverHandler { id: hover }

    Item {
        anchors.fill: parent
        transform: Translate { y: -2 * surface.lift }

        // Shadow: black at 0 % → 14 %, 6 down, blurred over 18.
        Repeater {
            model: 6
            Rectangle {
                required property int index
                anchors.fill: parent
                anchors.margins: -index * 3 + 3
                anchors.topMargin: 6 - index * 3 + 3
                anchors.bottomMargin: -6 - index * 3 + 3
                radius: surface.radius + index * 3
                color: "black"
                opacity: 0.14 * surface.lift / 6
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: surface.radius
            color: Qt.tint(Theme.surfaceContainerLow, Qt.alpha(Theme.primary, 0.04 * surface.lift))
            border.width: 1
            border.color: Qt.tint(Qt.alpha(Theme.outlineVariant, 0.40), Qt.alpha(Theme.primary, 0.35 * surface.lift))
        }
        Item {
            id: inner
            anchors.fill: parent
            anchors.margins: surface.padding
        }
    }
}
