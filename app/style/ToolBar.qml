import QtQuick
import QtQuick.Templates as T

// Top bars: the page background, flat, 68 high.
T.ToolBar {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    horizontalPadding: 16
    background: Rectangle {
        implicitHeight: 68
        color: control.palette.window
    }
}
