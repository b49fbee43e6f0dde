import QtQuick
import QtQuick.Controls
import Ondrel.App

// A screen the client does not have yet: its title, a plain statement and a
// way back. Nothing on it pretends to work.
FocusScope {
    id: page
    property string title
    signal closed()

    objectName: "notBuiltPage"
    focus: true
    Keys.onEscapePressed: page.closed()

    Rectangle { anchors.fill: parent; color: Theme.surface }

    Row {
        id: bar
        height: Theme.topBarHeight
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        spacing: 8
        IconButton {
            objectName: "backButton"
            anchors.verticalCenter: parent.verticalCenter
            iconPath: Icons.back
            mirrorIcon: true
            tip: Texts.t.back
            focus: true
            onClicked: page.closed()
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: page.title
            font: Theme.titleMedium
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
        }
    }

    Label {
        anchors.centerIn: parent
        text: Texts.t.notBuiltYet
        font: Theme.bodyLarge
        color: Theme.onSurfaceVariant
    }
}
