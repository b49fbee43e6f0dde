import QtQuick
import QtQuick.Templates as T

T.Label {
    id: control
    color: control.palette.text
    linkColor: control.palette.highlight
    font.pixelSize: 14
}
