import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Ondrel.Core
import Ondrel.Analytics

// How the mail divides into categories: a stacked bar with rounded ends (one
// segment per category with mail, as wide as its share), then one row per
// category with its unread pill, count and share. A row opens the list of
// that category.
Column {
    id: breakdown
    objectName: "categoryBreakdown"
    // The rows (roles: AnalyticsCategory).
    property var categories: null
    // The stacked bar's segments (roles: CategorySegment).
    property var segments: null
    signal picked(string key)

    spacing: 12

    // The segments as objects the bar reads while it paints; a change of
    // any of them paints the bar again.
    Instantiator {
        id: segmentRows
        model: breakdown.segments
        delegate: QtObject {
            required property color color
            required property real fraction
            onColorChanged: bar.requestPaint()
            onFractionChanged: bar.requestPaint()
        }
        onObjectAdded: bar.requestPaint()
        onObjectRemoved: bar.requestPaint()
    }

    Canvas {
        id: bar
        objectName: "categoryBar"
        width: parent.width
        height: 12
        visible: segmentRows.count > 0
        readonly property bool mirrored: LayoutMirroring.enabled
        Accessible.ignored: true
        onWidthChanged: requestPaint()
        onMirroredChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = height / 2
            ctx.beginPath()
            ctx.moveTo(r, 0)
            ctx.lineTo(width - r, 0)
            ctx.arc(width - r, r, r, -Math.PI / 2, Math.PI / 2)
            ctx.lineTo(r, height)
            ctx.arc(r, r, r, Math.PI / 2, 3 * Math.PI / 2)
            ctx.closePath()
            ctx.clip()
            let x = 0
            for (let i = 0; i < segmentRows.count; ++i) {
                const segment = segmentRows.objectAt(i)
                const w = segment.fraction * width
                ctx.fillStyle = segment.color
                ctx.fillRect(mirrored ? width - x - w : x, 0, w + 0.5, height)
                x += w
            }
        }
    }

    Column {
        width: parent.width
        spacing: 2
        Repeater {
            model: breakdown.categories
            delegate: T.AbstractButton {
                id: row
                required property string key
                required property string title
                required property string iconName
                required property color color
                required property int unread
                required property string figure
                required property string accessibleName
                objectName: "categoryRow"
                width: parent.width
                implicitHeight: 40
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                leftPadding: 8
                rightPadding: 8
                Accessible.role: Accessible.Button
                Accessible.name: accessibleName
                Accessible.onPressAction: row.clicked()
                onClicked: breakdown.picked(row.key)

                background: Rectangle {
                    radius: 10
                    color: row.down ? Qt.alpha(Theme.primary, 0.12)
                         : row.hovered ? Qt.alpha(Theme.primary, 0.06) : "transparent"
                    border.width: row.visualFocus ? 2 : 0
                    border.color: Theme.primary
                }

                contentItem: RowLayout {
                    spacing: 10
                    Rectangle {
                        implicitWidth: 10
                        implicitHeight: 10
                        radius: 3
                        color: row.color
                    }
                    Icon {
                        implicitWidth: 18
                        implicitHeight: 18
                        path: Icons[row.iconName] || Icons.inbox
                        color: row.color
                    }
                    Label {
                        Layout.fillWidth: true
                        text: row.title
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        font: Theme.bodyMedium
                        color: Theme.onSurface
                    }
                    Rectangle {
                        objectName: "categoryUnreadPill"
                        visible: row.unread > 0
                        implicitWidth: Math.max(22, pillText.implicitWidth + 12)
                        implicitHeight: 20
                        radius: 10
                        color: Qt.alpha(Theme.primary, 0.14)
                        Label {
                            id: pillText
                            anchors.centerIn: parent
                            text: row.unread
                            font.pixelSize: Theme.bodySmall.pixelSize
                            font.weight: Font.DemiBold
                            color: Theme.primary
                        }
                    }
                    Label {
                        objectName: "categoryFigure"
                        text: row.figure
                        font: Theme.bodySmall
                        color: Theme.onSurfaceVariant
                    }
                    Icon {
                        implicitWidth: 16
                        implicitHeight: 16
                        path: Icons.chevronDown
                        rotation: row.LayoutMirroring.enabled ? 90 : -90
                        color: Theme.onSurfaceVariant
                    }
                }
            }
        }
    }
}
