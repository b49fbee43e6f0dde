import QtQuick
import QtQuick.Controls
import Ondrel.Core
import Ondrel.Analytics

// Arrivals by weekday and hour in local time: seven rows, Monday first, of
// 24 cells each, shaded by count; the hour labels 00, 06, 12 and 18 below.
// A dash stands in when there is no heat map.
Item {
    id: map
    objectName: "heatMap"
    // 168 cells, Monday 00:00 first, or none (roles: HeatCell).
    property var cells: null
    property var weekdays: []
    property var hourMarks: []

    readonly property bool empty: !cells || cells.count !== 168
    // Room for the longest weekday name of the language, measured in the
    // labels' font: reading the font here measures again once it is set.
    readonly property real labelWidth: {
        const font = nameMetrics.font
        let widest = 28
        for (let i = 0; i < weekdays.length; ++i)
            widest = Math.max(widest, Math.ceil(nameMetrics.advanceWidth(weekdays[i])))
        return widest + 10
    }
    readonly property real gap: 3
    readonly property real cellWidth: Math.max(2, (width - labelWidth) / 24 - gap)
    readonly property real cellHeight: 16

    FontMetrics {
        id: nameMetrics
        font: Theme.bodySmall
    }

    implicitHeight: empty ? 120 : grid.implicitHeight + 6 + marks.implicitHeight

    Label {
        objectName: "heatMapEmpty"
        anchors.centerIn: parent
        visible: map.empty
        text: "—"
        font: Theme.bodyLarge
        color: Theme.onSurfaceVariant
    }

    // The weekday names in a column at the start, the cells in a grid of
    // seven rows of 24 beside them.
    Row {
        id: grid
        visible: !map.empty
        spacing: map.gap

        Column {
            spacing: map.gap
            Repeater {
                model: map.empty ? [] : map.weekdays
                delegate: Label {
                    required property string modelData
                    width: map.labelWidth - map.gap
                    height: map.cellHeight
                    text: modelData
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font: Theme.bodySmall
                    color: Theme.onSurfaceVariant
                }
            }
        }

        Grid {
            width: 24 * map.cellWidth + 23 * map.gap
            columns: 24
            spacing: map.gap
            Repeater {
                model: map.empty ? null : map.cells
                delegate: Rectangle {
                    required property int count
                    required property real alpha
                    required property string tooltip
                    objectName: "heatCell"
                    width: map.cellWidth
                    height: map.cellHeight
                    radius: 3
                    color: count > 0 ? Qt.alpha(Theme.primary, alpha) : Qt.alpha(Theme.outline, alpha)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: tooltip
                    HoverHandler { id: cellHover }
                    ToolTip.visible: cellHover.hovered
                    ToolTip.text: tooltip
                    ToolTip.delay: 0
                }
            }
        }
    }

    Row {
        id: marks
        visible: !map.empty
        anchors.top: grid.bottom
        anchors.topMargin: 6
        width: parent.width
        Item { width: map.labelWidth; height: 1 }
        Repeater {
            model: map.hourMarks
            delegate: Label {
                required property string modelData
                objectName: "heatHourLabel"
                width: (map.width - map.labelWidth) / 4
                text: modelData
                horizontalAlignment: Text.AlignLeft
                font: Theme.bodySmall
                color: Theme.onSurfaceVariant
                Accessible.ignored: true
            }
        }
    }
}
