import QtQuick
import QtQuick.Templates as T

// Filled text field with a floating label (the placeholder text), no border
// line when idle and a 2-pixel primary border when focused. A plain field
// (floatingLabel false, e.g. a search box) keeps its hint in the text line and
// hides it once there is text.
T.TextField {
    id: control

    implicitWidth: implicitBackgroundWidth + leftInset + rightInset
                   || Math.max(contentWidth, placeholder.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    // Room for a trailing button (such as show/hide password), on the end side.
    property real trailingRoom: 0
    // The trailing end is where the mirrored layout puts the field's own
    // buttons (left in right-to-left languages), whatever direction the typed
    // text runs in: an address or a password stays left-to-right in Arabic.
    readonly property bool rightToLeft: LayoutMirroring.enabled
    leftPadding: 14 + (rightToLeft ? trailingRoom : 0)
    rightPadding: 14 + (rightToLeft ? 0 : trailingRoom)
    topPadding: 12 + labelRoom
    bottomPadding: 12
    property bool floatingLabel: true
    readonly property bool hasText: length > 0 || preeditText.length > 0
    readonly property real labelRoom: floatingLabel && placeholderText.length > 0 ? 14 : 0
    readonly property bool floating: floatingLabel && (activeFocus || hasText)

    font.pixelSize: 16
    color: enabled ? control.palette.text : Qt.alpha(control.palette.text, 0.38)
    selectionColor: Qt.alpha(control.palette.highlight, 0.35)
    selectedTextColor: control.palette.text
    placeholderTextColor: control.palette.placeholderText
    verticalAlignment: TextInput.AlignVCenter
    Accessible.name: placeholderText
    cursorDelegate: Rectangle {
        width: 2
        color: control.palette.highlight
        visible: control.activeFocus && control.cursorVisible
    }

    Text {
        textFormat: Text.PlainText
        id: placeholder
        x: control.leftPadding
        width: control.width - control.leftPadding - control.rightPadding
        y: control.floating ? 8 : (control.height - height) / 2
        visible: control.floatingLabel || !control.hasText
        text: control.placeholderText
        font.pixelSize: control.floating ? 12 : control.font.pixelSize
        font.family: control.font.family
        font.weight: control.floating ? Font.Medium : Font.Normal
        color: control.activeFocus && control.floatingLabel ? control.palette.highlight : control.placeholderTextColor
        elide: Text.ElideRight
        Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        Behavior on font.pixelSize { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    }

    background: Rectangle {
        implicitWidth: 240
        implicitHeight: 56
        radius: 10
        color: control.palette.base
        opacity: control.enabled ? 1 : 0.6
        border.width: control.activeFocus ? 2 : 0
        border.color: control.palette.highlight
    }
}
