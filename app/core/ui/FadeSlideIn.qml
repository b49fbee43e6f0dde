import QtQuick

// Enters once: waits `delay` ms, then fades in over 360 ms while rising from
// `offsetY` below into place (ease-out cubic).
Item {
    id: entrance
    default property alias content: holder.data
    property int delay: 0
    property real offsetX: 0
    property real offsetY: 12
    // Eased progress from 0 to 1.
    property real t: 0
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
        opacity: entrance.t
        transform: Translate {
            x: entrance.offsetX * (1 - entrance.t)
            y: entrance.offsetY * (1 - entrance.t)
        }
    }

    SequentialAnimation {
        running: true
        PauseAnimation { duration: entrance.delay }
        NumberAnimation {
            target: entrance
            property: "t"
            from: 0
            to: 1
            duration: 360
            easing.type: Easing.OutCubic
        }
    }
}
