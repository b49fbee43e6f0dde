import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Ondrel.Core

// A round button showing only an icon; its tooltip is also its accessible name.
T.AbstractButton {
    id: control
    property string iconPath
    property string tip
    property color iconColor: Theme.onSurfaceVariant
    property real iconSize: 20
    // For arrows: point the other way in right-to-left layouts.
    property bool mirrorIcon: false

    implicitWidth: 36
    implicitHeight: 36
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: tip
    Accessible.onPressAction: control.clicked()

    ToolTip.visible: hovered && tip !== ""
    ToolTip.text: tip

    background: Rectangle {
        radius: width / 2
        color: control.down ? Qt.alpha(Theme.primary, 0.16)
             : control.hovered ? Qt.alpha(Theme.primary, 0.06) : "transparent"
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.primary
    }

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            width: control.iconSize
            height: control.iconSize
            path: control.iconPath
            mirrored: control.mirrorIcon && control.mirrored
            color: control.enabled ? control.iconColor : Qt.alpha(control.iconColor, 0.38)
        }
    }
}
