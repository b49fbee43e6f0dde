import QtQuick
import QtQuick.Controls

// Shown while the preferences and the session are being read. A read that
// ends quickly shows nothing but the window's background: the indicator
// comes only after a moment, so a fast start never flashes it.
Item {
    objectName: "progressPage"

    Loader {
        id: indicator
        objectName: "progressIndicator"
        anchors.centerIn: parent
        active: false
        sourceComponent: BusyIndicator {
            running: true
            Accessible.name: qsTr("Loading")
        }
    }
    Timer {
        interval: 400
        running: true
        onTriggered: indicator.active = true
    }
}
