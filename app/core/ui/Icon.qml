import QtQuick
import QtQuick.Shapes
import QtQuick.Window

// A line icon drawn from an SVG path on a 24 × 24 grid, in any colour.
Item {
    id: icon
    property string path
    property color color: "black"
    property real lineWidth: 2
    // Drawn mirrored, for arrows that point along the reading direction.
    property bool mirrored: false
    implicitWidth: 24
    implicitHeight: 24
    transform: Scale {
        origin.x: icon.width / 2
        xScale: icon.mirrored ? -1 : 1
    }

    Shape {
        width: 24
        height: 24
        scale: Math.min(icon.width, icon.height) / 24
        transformOrigin: Item.TopLeft
        antialiasing: true
        layer.enabled: true
        layer.samples: 4
        // Rendered at the size it is shown, so large icons stay sharp.
        layer.textureSize: Qt.size(Math.max(1, Math.ceil(24 * scale * Screen.devicePixelRatio)),
                                   Math.max(1, Math.ceil(24 * scale * Screen.devicePixelRatio)))
        ShapePath {
            strokeColor: icon.color
            strokeWidth: icon.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: icon.path }
        }
    }
}
