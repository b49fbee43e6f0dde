import QtQuick
import Ondrel.Core

// A title that screen readers announce as a heading. Set like the style's
// labels: plain text, the theme's ink and the type scale's line heights. It is
// a Text and not a Label because a control's type fixes the role it reports,
// whatever role it is given.
Text {
    color: Theme.onSurface
    font.pixelSize: 14
    textFormat: Text.PlainText
    lineHeightMode: Text.ProportionalHeight
    lineHeight: wrapMode === Text.NoWrap ? 1
        : font.pixelSize === 25 ? 1.25
        : font.pixelSize === 16 ? 1.65
        : font.pixelSize === 14 ? 1.4
        : font.pixelSize === 12 ? 1.45
        : 1
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
