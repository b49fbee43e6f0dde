import QtQuick
import QtQuick.Templates as T

// Wrapped text takes the type scale's line heights, by the size it is set in
// (headline small 25 px: 1.25, body large 16 px: 1.65, body medium 14 px: 1.4,
// body small 12 px: 1.45). A single line keeps its natural height, so it
// centres in its row like any other control's text.
T.Label {
    id: control
    color: control.palette.text
    linkColor: control.palette.highlight
    font.pixelSize: 14
    // Labels show text from senders, the service and the user: never read it
    // as markup (an <img> in a sender's name would be fetched).
    textFormat: Text.PlainText
    lineHeightMode: Text.ProportionalHeight
    lineHeight: wrapMode === Text.NoWrap ? 1
        : font.pixelSize === 25 ? 1.25
        : font.pixelSize === 16 ? 1.65
        : font.pixelSize === 14 ? 1.4
        : font.pixelSize === 12 ? 1.45
        : 1
}
