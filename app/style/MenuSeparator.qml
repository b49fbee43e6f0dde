import QtQuick
import QtQuick.Templates as T

// A divider: 1 pixel of the outline variant, lighter in the dark theme.
T.MenuSeparator {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    verticalPadding: 4
    contentItem: Rectangle {
        implicitWidth: 180
        implicitHeight: 1
        color: control.palette.mid
        opacity: control.palette.window.hslLightness < 0.5 ? 0.30 : 0.55
    }
}
