import QtQuick
import QtQuick.Templates as T

// Filled button in the primary colour; flat: a text button; with
// `highlighted` false and `flat` false it stays filled.
T.Button {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding, 64)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding, 40)
    padding: 10
    leftPadding: flat ? 12 : 20
    rightPadding: flat ? 12 : 20
    spacing: 8
    font.pixelSize: 14
    font.weight: Font.Medium
    focusPolicy: Qt.StrongFocus
    Accessible.name: text

    readonly property color ink: flat ? control.palette.highlight : control.palette.highlightedText

    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: control.enabled ? control.ink : Qt.alpha(control.palette.text, 0.38)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: 9
        color: control.flat ? "transparent"
             : control.enabled ? control.palette.highlight : Qt.alpha(control.palette.text, 0.12)
        border.width: control.visualFocus ? 2 : 0
        border.color: control.flat ? control.palette.highlight : control.palette.text

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.flat ? control.palette.highlight : control.palette.highlightedText
            opacity: !control.enabled ? 0 : control.down ? 0.16 : control.hovered ? 0.08 : 0
            Behavior on opacity { NumberAnimation { duration: 120 } }
        }
    }
}
