import QtQuick
import QtQuick.Controls

// Shown while the preferences and the session are being read.
Item {
    objectName: "progressPage"
    BusyIndicator {
        anchors.centerIn: parent
        running: true
        Accessible.name: qsTr("Loading")
    }
}
