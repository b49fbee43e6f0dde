import QtQuick
import QtQuick.Controls
import Ondrel.Core
import Ondrel.Analytics

// The mail of the last 14 days, one bar a day (oldest first, today last in
// the primary colour), with a thin line at the average. Bars grow from 4
// pixels to their height when shown, the later ones a little slower; the
// hovered bar turns full primary and shows its date and count.
Item {
    id: chart
    objectName: "flowChart"
    // The days, oldest first (roles: AnalyticsDay).
    property var entries: null
    property int maxCount: 1
    property real average: 0

    readonly property int dayCount: entries ? entries.count : 0
    readonly property real chartHeight: 170
    readonly property real minimumBar: 4
    readonly property real slotWidth: dayCount > 0 ? width / dayCount : 0

    implicitHeight: dayCount > 0 ? chartHeight + 6 + axis.implicitHeight : 0

    Item {
        id: plot
        visible: chart.dayCount > 0
        width: parent.width
        height: chart.chartHeight

        Row {
            anchors.fill: parent
            Repeater {
                model: chart.entries
                delegate: Item {
                    id: day
                    required property int index
                    required property int count
                    required property string tooltip
                    required property bool weekend
                    required property bool today
                    readonly property real target: Math.max(chart.minimumBar,
                                                            count / Math.max(1, chart.maxCount) * plot.height)
                    property real grown: 0
                    width: chart.slotWidth
                    height: plot.height
                    Accessible.role: Accessible.StaticText
                    Accessible.name: tooltip

                    Rectangle {
                        objectName: "flowBar"
                        anchors.bottom: parent.bottom
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.max(2, day.width * 0.62)
                        height: chart.minimumBar + (day.target - chart.minimumBar) * day.grown
                        radius: Math.min(4, width / 2)
                        color: day.today || hover.hovered ? Theme.primary
                             : Qt.alpha(Theme.primary, day.weekend ? 0.35 : 0.7)
                        Behavior on color { ColorAnimation { duration: 140 } }
                    }

                    HoverHandler { id: hover }
                    ToolTip.visible: hover.hovered
                    ToolTip.text: tooltip
                    ToolTip.delay: 0

                    NumberAnimation on grown {
                        from: 0
                        to: 1
                        duration: 420 + 30 * day.index
                        easing.type: Easing.OutCubic
                    }
                }
            }
        }

        Rectangle {
            objectName: "flowAverage"
            width: parent.width
            height: 1
            y: Math.max(0, Math.min(plot.height - height,
                                    plot.height - chart.average / Math.max(1, chart.maxCount) * plot.height))
            color: Qt.alpha(Theme.onSurfaceVariant, 0.6)
        }
    }

    Row {
        id: axis
        visible: chart.dayCount > 0
        anchors.top: plot.bottom
        anchors.topMargin: 6
        width: parent.width
        Repeater {
            model: chart.entries
            delegate: Label {
                required property string axisLabel
                objectName: "flowDayLabel"
                width: chart.slotWidth
                text: axisLabel
                horizontalAlignment: Text.AlignHCenter
                font: Theme.bodySmall
                color: Theme.onSurfaceVariant
                Accessible.ignored: true
            }
        }
    }
}
