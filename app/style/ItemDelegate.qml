import QtQuick
import QtQuick.Templates as T

// A list row: rounded 9, at least 8 pixels of vertical padding, the selected
// (highlighted) row in the primary colour.
T.ItemDelegate {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 12
    topPadding: 8
    bottomPadding: 8
    spacing: 12
    font.pixelSize: 14
    Accessible.name: text

    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: control.highlighted ? control.palette.highlightedText : control.palette.text
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitHeight: 40
        radius: 9
        color: control.highlighted ? control.palette.highlight
             : control.down ? Qt.alpha(control.palette.highlight, 0.16)
             : control.hovered ? Qt.alpha(control.palette.highlight, 0.06) : "transparent"
        border.width: control.visualFocus ? 2 : 0
        border.color: control.palette.highlight
    }
}
