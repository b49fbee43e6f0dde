import QtQuick
import QtQuick.Templates as T

T.MenuItem {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 10
    leftPadding: 12
    rightPadding: 12
    font.pixelSize: 14
    Accessible.name: text

    // A checkable entry that is on shows a check mark before its text.
    indicator: Text {
        textFormat: Text.PlainText
        x: control.mirrored ? control.width - width - control.rightPadding : control.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        visible: control.checkable && control.checked
        text: "\u2713"
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: control.palette.highlight
    }

    contentItem: Text {
        textFormat: Text.PlainText
        leftPadding: control.checkable && !control.mirrored ? 22 : 0
        rightPadding: control.checkable && control.mirrored ? 22 : 0
        text: control.text
        font: control.font
        color: control.enabled ? control.palette.text : Qt.alpha(control.palette.text, 0.38)
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitWidth: 180
        implicitHeight: 38
        radius: 8
        color: control.down ? Qt.alpha(control.palette.highlight, 0.16)
             : control.highlighted ? Qt.alpha(control.palette.highlight, 0.08) : "transparent"
    }
}
