import QtQuick
import Ondrel.Core
import Ondrel.List

// A small chip under a message row: a leading symbol, then a label that is
// cut with an ellipsis when the chip is given less than it needs.
Rectangle {
    id: tag
    property alias label: labelText.text
    property bool selected: false
    default property alias symbol: symbolSlot.data

    implicitHeight: 22
    implicitWidth: 6 + symbolSlot.width + 5 + labelText.implicitWidth + 6
    radius: 6
    color: selected ? Qt.alpha(Theme.primary, 0.09) : Qt.alpha(Theme.surfaceContainerHighest, 0.6)
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Item {
        id: symbolSlot
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
    Text {
        textFormat: Text.PlainText
        id: labelText
        anchors.left: symbolSlot.right
        anchors.leftMargin: 5
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        font: Theme.bodySmall
        color: tag.selected ? Theme.onPrimaryContainer : Theme.onSurfaceVariant
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
