import QtQuick
import QtQuick.Templates as T

// An on/off switch: the label at the start, the track at the end (both
// mirrored for right-to-left languages). Off: an outlined track with a small
// knob; on: a primary-coloured track with a larger knob in the colour that
// reads on it. A ring marks keyboard focus.
T.Switch {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 6
    spacing: 16
    font.pixelSize: 14
    Accessible.name: text
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked

    indicator: Rectangle {
        id: track
        implicitWidth: 52
        implicitHeight: 32
        x: control.mirrored ? control.leftPadding : control.width - width - control.rightPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? control.palette.highlight : control.palette.base
        border.width: control.checked ? 0 : 2
        border.color: control.palette.dark
        opacity: control.enabled ? 1 : 0.38

        Rectangle {
            property real size: control.checked || control.down ? 24 : 16
            width: size
            height: size
            radius: size / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.checked !== control.mirrored ? parent.width - width - (parent.height - height) / 2
                                                  : (parent.height - height) / 2
            color: control.checked ? control.palette.highlightedText : control.palette.dark
            Behavior on x { enabled: !control.down; NumberAnimation { duration: 120 } }
            Behavior on size { NumberAnimation { duration: 120 } }
        }

        // The keyboard focus ring, just outside the track.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -4
            radius: height / 2
            color: "transparent"
            border.width: 2
            border.color: control.palette.highlight
            visible: control.visualFocus
        }
    }

    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: control.palette.text
        opacity: control.enabled ? 1 : 0.38
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        leftPadding: control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.mirrored ? 0 : control.indicator.width + control.spacing
    }
}
