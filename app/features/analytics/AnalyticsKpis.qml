import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ondrel.Core
import Ondrel.Analytics

// The four key figures: all mail with the week's trend, unread with the
// share of read mail and its ring, today, and files. Wide: one row of four
// equal cards; otherwise 220-pixel cards that wrap.
Flow {
    id: kpis
    objectName: "analyticsKpis"
    property AnalyticsDashboardModel model
    property bool wide: true

    readonly property real cardWidth: wide ? Math.floor((width - 3 * spacing) / 4) : 220
    // All cards as high as the highest (scripts differ in line height).
    readonly property real cardHeight: Math.max(allCard.implicitHeight, unreadCard.implicitHeight,
                                                todayCard.implicitHeight, filesCard.implicitHeight)
    spacing: 12

    component Kpi: HoverSurface {
        id: card
        property string iconPath
        property string label
        property int value
        property string subtitle
        property color subtitleColor: Theme.onSurfaceVariant
        property bool ring: false
        property real ringValue: 0

        width: kpis.cardWidth
        height: kpis.cardHeight
        padding: 16
        Accessible.role: Accessible.StaticText
        Accessible.name: label + ": " + value + (subtitle !== "" ? ", " + subtitle : "")

        RowLayout {
            width: card.width - 2 * card.padding
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Icon {
                        implicitWidth: 18
                        implicitHeight: 18
                        path: card.iconPath
                        color: Theme.primary
                    }
                    Label {
                        Layout.fillWidth: true
                        text: card.label
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        font: Theme.bodyMedium
                        color: Theme.onSurfaceVariant
                    }
                }
                Label {
                    objectName: "kpiValue"
                    Layout.fillWidth: true
                    text: card.value
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: 30
                    font.weight: Font.Bold
                    color: Theme.onSurface
                }
                Label {
                    objectName: "kpiSubtitle"
                    Layout.fillWidth: true
                    // A blank line keeps the cards the same height.
                    text: card.subtitle !== "" ? card.subtitle : " "
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignLeft
                    font: Theme.bodySmall
                    color: card.subtitleColor
                }
            }

            Canvas {
                id: ringCanvas
                objectName: "readShareRing"
                visible: card.ring
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: 44
                implicitHeight: 44
                property real fraction: Math.max(0, Math.min(1, card.ringValue))
                property color track: Qt.alpha(Theme.onSurfaceVariant, 0.16)
                property color fill: Theme.primary
                onFractionChanged: requestPaint()
                onTrackChanged: requestPaint()
                onFillChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    const r = Math.min(width, height) / 2 - 4
                    ctx.lineWidth = 5
                    ctx.lineCap = "round"
                    ctx.strokeStyle = track
                    ctx.beginPath()
                    ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
                    ctx.stroke()
                    if (fraction > 0) {
                        ctx.strokeStyle = fill
                        ctx.beginPath()
                        ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * fraction)
                        ctx.stroke()
                    }
                }
            }
        }
    }

    Kpi {
        id: allCard
        objectName: "kpiAll"
        iconPath: Icons.mail
        label: Texts.t.allMail
        value: kpis.model ? kpis.model.total : 0
        subtitle: kpis.model ? kpis.model.trendText : ""
        subtitleColor: kpis.model && kpis.model.trendFalling ? "#2E9E5B" : Theme.onSurfaceVariant
    }
    Kpi {
        id: unreadCard
        objectName: "kpiUnread"
        iconPath: Icons.markUnread
        label: Texts.t.unread
        value: kpis.model ? kpis.model.unread : 0
        subtitle: kpis.model ? kpis.model.readShareText : ""
        ring: true
        ringValue: kpis.model ? kpis.model.readShare / 100 : 0
    }
    Kpi {
        id: todayCard
        objectName: "kpiToday"
        iconPath: Icons.calendar
        label: Texts.t.today
        value: kpis.model ? kpis.model.today : 0
    }
    Kpi {
        id: filesCard
        objectName: "kpiFiles"
        iconPath: Icons.paperclip
        label: Texts.t.categoryAttachments
        value: kpis.model ? kpis.model.attachments : 0
    }
}
