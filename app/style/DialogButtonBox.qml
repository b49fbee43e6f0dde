import QtQuick
import QtQuick.Templates as T

// A dialog's actions: side by side at the trailing edge, 8 pixels apart
// (the leading edge and the order mirrored for right-to-left languages).
T.DialogButtonBox {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    contentWidth: contentItem.contentWidth

    spacing: 8
    leftPadding: 24
    rightPadding: 24
    topPadding: 16
    bottomPadding: 24
    alignment: Qt.AlignRight

    delegate: Button {}

    contentItem: ListView {
        implicitWidth: contentWidth
        model: control.contentModel
        spacing: control.spacing
        orientation: ListView.Horizontal
        LayoutMirroring.enabled: control.mirrored
        boundsBehavior: Flickable.StopAtBounds
        snapMode: ListView.SnapToItem
    }

    background: Item {}
}
