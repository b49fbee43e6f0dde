import QtQuick
import QtQuick.Shapes
import QtQuick.Templates as T

// A turning arc in the primary colour (or `color`, when set).
T.BusyIndicator {
    id: control
    property color color: control.palette.highlight
    implicitWidth: 40
    implicitHeight: 40
    Accessible.role: Accessible.Animation

    contentItem: Item {
        visible: control.running
        Shape {
            id: arc
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeColor: control.color
                strokeWidth: Math.max(2, arc.width / 12)
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: arc.width / 2
                    centerY: arc.height / 2
                    radiusX: arc.width / 2 - arc.width / 12
                    radiusY: radiusX
                    startAngle: 0
                    sweepAngle: 270
                }
            }
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
                running: control.running && control.visible
            }
        }
    }
}
