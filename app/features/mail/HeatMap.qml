import QtQuick
import QtQuick.Controls
import Ondrel.App

// Arrivals by weekday and hour in local time: seven rows, Monday first, of
// 24 cells each, shaded by count; the hour labels 00, 06, 12 and 18 below.
// A dash stands in when there is no heat map.
Item {
    id: map
    objectName: "heatMap"
    // 168 {count, alpha, tooltip}, Monday 00:00 first, or none.
    property var cells: []
    property var weekdays: []
    property var hourMarks: []

    readonly property bool empty: cells.length !== 168
    // Room for the longest weekday name of the language.
    readonly property real labelWidth: {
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

    Column {
        id: grid
        visible: !map.empty
        width: parent.width
        spacing: map.gap
        Repeater {
            model: map.empty ? 0 : 7
            delegate: Row {
                id: weekRow
                required property int index
                readonly property int weekday: index
                spacing: map.gap
                Label {
                    width: map.labelWidth - map.gap
                    height: map.cellHeight
                    text: map.weekdays[weekRow.weekday] || ""
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font: Theme.bodySmall
                    color: Theme.onSurfaceVariant
                }
                Repeater {
                    model: 24
                    delegate: Rectangle {
                        id: cell
                        required property int index
                        readonly property var entry: map.cells[weekRow.weekday * 24 + index]
                        objectName: "heatCell"
                        width: map.cellWidth
                        height: map.cellHeight
                        radius: 3
                        color: entry.count > 0 ? Qt.alpha(Theme.primary, entry.alpha)
                                               : Qt.alpha(Theme.outline, entry.alpha)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: entry.tooltip
                        HoverHandler { id: cellHover }
                        ToolTip.visible: cellHover.hovered
                        ToolTip.text: entry.tooltip
                        ToolTip.delay: 0
                    }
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
