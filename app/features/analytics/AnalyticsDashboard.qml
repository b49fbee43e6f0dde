import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Ondrel.Core
import Ondrel.Analytics

// The analytics view of the workspace. Three states: a spinner while the
// first record loads, the error with a retry button when there is no record,
// and the record: the key figures, the flow and arrival charts, categories
// with insights, the senders, and the mailboxes, in a scrolling column at
// most 1240 pixels wide. From 980 pixels of room the panels stand in pairs;
// below that they stack. Categories and senders lead back to the list.
Item {
    id: dashboard
    objectName: "analyticsDashboard"

    property AnalyticsDashboardModel model
    signal showCategory(string key)
    signal showSender(string address)
    signal retry()

    readonly property real maxContentWidth: 1240
    readonly property real wideFrom: 980
    readonly property real sidePadding: 24
    readonly property real availableWidth: Math.max(0, width - 2 * sidePadding)
    readonly property real columnWidth: Math.min(maxContentWidth, availableWidth)
    readonly property bool wide: availableWidth >= wideFrom
    readonly property bool hasRecord: model !== null && model.hasRecord

    Accessible.role: Accessible.Pane
    Accessible.name: Texts.t.mailAnalytics

    BusyIndicator {
        objectName: "analyticsLoading"
        anchors.centerIn: parent
        visible: dashboard.model !== null && dashboard.model.loading
        running: visible
    }

    ColumnLayout {
        objectName: "analyticsFailure"
        anchors.centerIn: parent
        width: Math.min(440, dashboard.width - 48)
        visible: dashboard.model !== null && !dashboard.model.hasRecord && !dashboard.model.loading
        spacing: 16

        Label {
            objectName: "analyticsErrorText"
            Layout.fillWidth: true
            visible: text !== ""
            text: dashboard.model ? dashboard.model.errorText : ""
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Theme.bodyMedium
            color: Theme.onSurfaceVariant
        }

        T.Button {
            id: retryButton
            objectName: "analyticsRetry"
            Layout.alignment: Qt.AlignHCenter
            text: Texts.t.retry
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            padding: 10
            leftPadding: 16
            rightPadding: 20
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: Math.max(40, implicitContentHeight + topPadding + bottomPadding)
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: retryButton.clicked()
            onClicked: dashboard.retry()

            contentItem: RowLayout {
                spacing: 8
                Icon {
                    implicitWidth: 18
                    implicitHeight: 18
                    path: Icons.refresh
                    color: Theme.primary
                }
                Text {
                    textFormat: Text.PlainText
                    text: retryButton.text
                    font: Theme.labelLarge
                    color: Theme.primary
                }
            }
            background: Rectangle {
                radius: 20
                color: retryButton.down ? Qt.alpha(Theme.primary, 0.12)
                     : retryButton.hovered ? Qt.alpha(Theme.primary, 0.06) : "transparent"
                border.width: retryButton.visualFocus ? 2 : 1
                border.color: retryButton.visualFocus ? Theme.primary : Theme.outline
            }
        }
    }

    // Built each time the view is shown, so that the panels enter again.
    Loader {
        id: contentLoader
        anchors.fill: parent
        active: dashboard.hasRecord && dashboard.visible
        sourceComponent: content
    }

    Component {
        id: content

        Flickable {
            id: scroller
            objectName: "analyticsScroll"
            clip: true
            contentWidth: width
            contentHeight: column.implicitHeight + 2 * dashboard.sidePadding
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { }

            // A control that takes the keyboard focus scrolls into view.
            function reveal(item) {
                if (!item)
                    return
                const top = item.mapToItem(column, 0, 0).y + column.y
                const bottom = top + item.height
                if (top < contentY)
                    contentY = Math.max(0, top - 16)
                else if (bottom > contentY + height)
                    contentY = Math.min(contentHeight - height, bottom - height + 16)
            }
            Connections {
                target: dashboard.Window.window
                function onActiveFocusItemChanged() {
                    let item = dashboard.Window.window.activeFocusItem
                    for (let up = item; up; up = up.parent) {
                        if (up === column) {
                            scroller.reveal(item)
                            return
                        }
                    }
                }
            }

            ColumnLayout {
                id: column
                objectName: "analyticsColumn"
                width: dashboard.columnWidth
                x: (scroller.width - width) / 2
                y: dashboard.sidePadding
                spacing: 16

                Label {
                    objectName: "analyticsHint"
                    Layout.fillWidth: true
                    text: Texts.t.last14Days + " · " + Texts.t.analyticsHint
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    font: Theme.bodyMedium
                    color: Theme.onSurfaceVariant
                }

                FadeSlideIn {
                    Layout.fillWidth: true
                    delay: 0
                    AnalyticsKpis {
                        width: parent.width
                        model: dashboard.model
                        wide: dashboard.wide
                    }
                }

                FadeSlideIn {
                    Layout.fillWidth: true
                    delay: 60
                    Grid {
                        id: flowPair
                        objectName: "flowPair"
                        readonly property real cell: columns === 2 ? Math.floor((width - columnSpacing) / 2) : width
                        width: parent.width
                        columns: dashboard.wide ? 2 : 1
                        columnSpacing: 16
                        rowSpacing: 16
                        AnalyticsPanel {
                            id: flowPanel
                            objectName: "flowPanel"
                            width: flowPair.cell
                            height: flowPair.columns === 2 ? Math.max(implicitHeight, heatPanel.implicitHeight) : implicitHeight
                            title: Texts.t.mailFlow
                            FlowChart {
                                width: parent.width
                                entries: dashboard.model ? dashboard.model.daily : null
                                maxCount: dashboard.model ? dashboard.model.dailyMax : 1
                                average: dashboard.model ? dashboard.model.dailyAverage : 0
                            }
                        }
                        AnalyticsPanel {
                            id: heatPanel
                            objectName: "heatMapPanel"
                            width: flowPair.cell
                            height: flowPair.columns === 2 ? Math.max(implicitHeight, flowPanel.implicitHeight) : implicitHeight
                            title: Texts.t.whenMailArrives
                            subtitle: dashboard.model ? dashboard.model.heatMap.peakLabel : ""
                            HeatMap {
                                width: parent.width
                                cells: dashboard.model ? dashboard.model.heatMap.cells : null
                                weekdays: dashboard.model ? dashboard.model.heatMap.weekdayNames : []
                                hourMarks: dashboard.model ? dashboard.model.heatMap.hourMarks : []
                            }
                        }
                    }
                }

                FadeSlideIn {
                    Layout.fillWidth: true
                    delay: 120
                    Grid {
                        id: categoryPair
                        objectName: "categoryPair"
                        readonly property real cell: columns === 2 ? Math.floor((width - columnSpacing) / 2) : width
                        width: parent.width
                        columns: dashboard.wide ? 2 : 1
                        columnSpacing: 16
                        rowSpacing: 16
                        AnalyticsPanel {
                            id: categoriesPanel
                            objectName: "categoriesPanel"
                            width: categoryPair.cell
                            height: categoryPair.columns === 2 ? Math.max(implicitHeight, insightsPanel.implicitHeight) : implicitHeight
                            title: Texts.t.distribution
                            CategoryBreakdown {
                                width: parent.width
                                categories: dashboard.model ? dashboard.model.categories : null
                                segments: dashboard.model ? dashboard.model.categorySegments : null
                                onPicked: key => dashboard.showCategory(key)
                            }
                        }
                        AnalyticsPanel {
                            id: insightsPanel
                            objectName: "insightsPanel"
                            width: categoryPair.cell
                            height: categoryPair.columns === 2 ? Math.max(implicitHeight, categoriesPanel.implicitHeight) : implicitHeight
                            title: Texts.t.insights
                            Column {
                                width: parent.width
                                spacing: 10
                                Repeater {
                                    model: dashboard.model ? dashboard.model.insights : []
                                    delegate: RowLayout {
                                        required property string modelData
                                        width: parent.width
                                        spacing: 10
                                        Icon {
                                            Layout.alignment: Qt.AlignTop
                                            implicitWidth: 16
                                            implicitHeight: 16
                                            path: Icons.sparkle
                                            color: Theme.primary
                                        }
                                        Label {
                                            objectName: "insightText"
                                            Layout.fillWidth: true
                                            text: modelData
                                            wrapMode: Text.Wrap
                                            horizontalAlignment: Text.AlignLeft
                                            font: Theme.bodyMedium
                                            color: Theme.onSurface
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                FadeSlideIn {
                    Layout.fillWidth: true
                    delay: 180
                    Grid {
                        id: senderPair
                        objectName: "senderPair"
                        readonly property bool withNoisy: dashboard.model !== null && dashboard.model.noisySenders.count > 0
                        readonly property real cell: columns === 2 ? Math.floor((width - columnSpacing) / 2) : width
                        width: parent.width
                        columns: dashboard.wide && withNoisy ? 2 : 1
                        columnSpacing: 16
                        rowSpacing: 16
                        AnalyticsPanel {
                            id: topPanel
                            objectName: "topSendersPanel"
                            width: senderPair.cell
                            height: senderPair.columns === 2 ? Math.max(implicitHeight, noisyPanel.implicitHeight) : implicitHeight
                            title: Texts.t.topSenders
                            SenderBars {
                                width: parent.width
                                entries: dashboard.model ? dashboard.model.topSenders : null
                                onPicked: address => dashboard.showSender(address)
                            }
                        }
                        AnalyticsPanel {
                            id: noisyPanel
                            objectName: "noisySendersPanel"
                            visible: senderPair.withNoisy
                            width: senderPair.cell
                            height: senderPair.columns === 2 ? Math.max(implicitHeight, topPanel.implicitHeight) : implicitHeight
                            title: Texts.t.noisySenders
                            subtitle: Texts.t.noisyHint
                            SenderBars {
                                width: parent.width
                                noisy: true
                                entries: dashboard.model ? dashboard.model.noisySenders : null
                                onPicked: address => dashboard.showSender(address)
                            }
                        }
                    }
                }

                FadeSlideIn {
                    Layout.fillWidth: true
                    delay: 240
                    visible: dashboard.model !== null && dashboard.model.mailboxes.count > 0
                    AnalyticsPanel {
                        objectName: "mailboxesPanel"
                        width: parent.width
                        height: implicitHeight
                        title: Texts.t.byMailbox
                        MailboxCards {
                            width: parent.width
                            entries: dashboard.model ? dashboard.model.mailboxes : null
                        }
                    }
                }
            }
        }
    }
}
