import QtQuick

// A box whose content fades in while sliding into place from a small offset
// (a fraction of its size) each time it is shown or replayed, and fades out
// when hidden. Stacked boxes that swap `shown` cross-fade.
Item {
    id: box
    property bool shown: true
    property real slideX: 0      // fraction of the width, towards the reading direction
    property real slideY: 0.015  // fraction of the height, from below
    property int duration: 240

    // Runs the entrance again (the content changed in place).
    function replay() {
        if (shown)
            enter.restart()
    }

    visible: opacity > 0
    opacity: shown ? 1 : 0
    transform: Translate { id: shift }

    onShownChanged: {
        if (shown) {
            leave.stop()
            enter.restart()
        } else {
            enter.stop()
            leave.restart()
        }
    }

    ParallelAnimation {
        id: enter
        NumberAnimation { target: box; property: "opacity"; from: 0; to: 1; duration: box.duration; easing.type: Easing.OutCubic }
        NumberAnimation {
            target: shift; property: "x"; duration: box.duration; easing.type: Easing.OutCubic
            from: box.width * box.slideX * (box.LayoutMirroring.enabled ? -1 : 1); to: 0
        }
        NumberAnimation { target: shift; property: "y"; from: box.height * box.slideY; to: 0; duration: box.duration; easing.type: Easing.OutCubic }
    }
    NumberAnimation { id: leave; target: box; property: "opacity"; to: 0; duration: box.duration; easing.type: Easing.OutCubic }
}
