import QtQuick
import Ondrel.Core

// Short messages at the foot of the window, one at a time, each for a few
// seconds; screen readers announce them.
Item {
    id: bar
    property int duration: 4000
    property var _queue: []
    readonly property string currentText: label.text

    function show(text) {
        if (!text)
            return
        if (box.shown) {
            _queue.push(text)
            return
        }
        label.text = text
        box.shown = true
        hideTimer.restart()
    }

    height: box.height + 24
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    width: Math.min(560, parent ? parent.width - 32 : 560)
    z: 100

    Timer {
        id: hideTimer
        interval: bar.duration
        onTriggered: {
            box.shown = false
            if (bar._queue.length > 0)
                Qt.callLater(() => bar.show(bar._queue.shift()))
        }
    }

    Rectangle {
        id: box
        objectName: "noticeBox"
        property bool shown: false
        anchors.horizontalCenter: parent.horizontalCenter
        y: shown ? 0 : 16
        width: Math.min(bar.width, label.implicitWidth + 40)
        height: label.implicitHeight + 24
        radius: 10
        color: Theme.inverseSurface
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Accessible.role: Accessible.AlertMessage
        Accessible.name: label.text
        Behavior on opacity { NumberAnimation { duration: 160 } }
        Behavior on y { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }

        Text {
            textFormat: Text.PlainText
            id: label
            objectName: "noticeText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, bar.width - 40)
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
            color: Theme.inverseOnSurface
        }
    }
}
