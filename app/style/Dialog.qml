import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl

// Dialogs: the high surface container with a 24-pixel corner radius, the
// title as a heading, the actions at the trailing edge.
T.Dialog {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            implicitHeaderWidth,
                            implicitFooterWidth)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))

    leftPadding: 24
    rightPadding: 24
    topPadding: 8
    bottomPadding: 8

    background: Rectangle {
        radius: 24
        color: control.palette.alternateBase
    }

    // A Text, not a Label: a control's type fixes the role it reports.
    header: Text {
        text: control.title
        textFormat: Text.PlainText
        visible: control.title
        elide: Text.ElideRight
        wrapMode: Text.Wrap
        font.pixelSize: 22
        color: control.palette.windowText
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        bottomPadding: 8
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    footer: DialogButtonBox {
        visible: count > 0
    }

    T.Overlay.modal: Rectangle {
        color: Color.transparent(control.palette.shadow, 0.5)
    }

    T.Overlay.modeless: Rectangle {
        color: Color.transparent(control.palette.shadow, 0.12)
    }
}
