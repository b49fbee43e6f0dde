import QtQuick
import QtQuick.Controls
import Ondrel.Core
import Ondrel.Accounts

// A text field (the single child) with a leading icon, an optional helper
// line and an error line under it.
Column {
    id: box
    property string iconPath
    property string error
    property string helper
    default property alias field: holder.data
    spacing: 4

    Item {
        id: holder
        width: box.width
        height: childrenRect.height
        Icon {
            z: 1
            anchors.left: parent.left
            anchors.leftMargin: 14
            y: 18
            width: 20
            height: 20
            path: box.iconPath
            color: Theme.onSurfaceVariant
        }
    }
    Label {
        visible: box.helper !== "" && box.error === ""
        width: box.width
        leftPadding: 14
        rightPadding: 14
        text: box.helper
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font: Theme.bodySmall
        color: Theme.onSurfaceVariant
    }
    Label {
        objectName: "fieldError"
        visible: box.error !== ""
        width: box.width
        leftPadding: 14
        rightPadding: 14
        text: box.error
        wrapMode: Text.Wrap
        font: Theme.bodySmall
        color: Theme.error
    }
}
