import QtQuick
import QtQuick.Controls
import Ondrel.Core
import Ondrel.List

// The scrolling list of message rows, or what stands in for it: a progress
// indicator on the first load, the error with Retry, or "No messages".
FocusScope {
    id: list

    property MessageListModel model
    property bool loading: false
    property bool loadingMore: false
    property string error: ""
    property bool showMailboxes: false
    property bool dayGroups: true
    property string selectedId: ""
    // What the list holds, for screen readers.
    property string title

    signal select(int row)
    signal toggleRead(int row)
    signal retry()
    // The list's scroll offset and the largest offset it can reach.
    signal scrolled(real offset, real maxExtent)

    readonly property int count: model ? model.count : 0

    // A new search, filter or order shows its first rows.
    function showFirstRows() { listView.positionViewAtBeginning() }

    // The selected row stays in view when the selection moves (the keyboard
    // walks past the visible rows), without scrolling a row already shown.
    function revealSelected() {
        const row = model ? model.rowOf(selectedId) : -1
        if (row >= 0)
            listView.positionViewAtIndex(row, ListView.Contain)
    }
    onSelectedIdChanged: Qt.callLater(revealSelected)

    Binding {
        target: list.model
        property: "dayGroups"
        value: list.dayGroups
        when: list.model !== null
    }
    readonly property alias view: listView

    BusyIndicator {
        objectName: "listLoading"
        anchors.centerIn: parent
        visible: list.loading && list.count === 0
        running: visible
    }

    Column {
        objectName: "listError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 16
        visible: !list.loading && list.error !== "" && list.count === 0
        Label {
            width: parent.width
            text: list.error
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.onSurfaceVariant
            font: Theme.bodyMedium
        }
        Button {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Texts.t.retry
            onClicked: list.retry()
        }
    }

    Column {
        objectName: "listEmpty"
        anchors.centerIn: parent
        spacing: 10
        visible: !list.loading && list.error === "" && list.count === 0
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            path: Icons.inbox
            color: Theme.onSurfaceVariant
            lineWidth: 1.6
        }
        Label {
            text: Texts.t.noMessages
            color: Theme.onSurfaceVariant
            font: Theme.bodyMedium
        }
    }

    ListView {
        id: listView
        objectName: "messageListView"
        anchors.fill: parent
        visible: list.count > 0
        model: list.model
        reuseItems: false
        clip: true
        focus: true
        activeFocusOnTab: true
        // Arrow keys and J/K move the selection through the workspace instead.
        keyNavigationEnabled: false
        boundsBehavior: Flickable.StopAtBounds
        highlightFollowsCurrentItem: false
        Accessible.role: Accessible.List
        Accessible.name: list.title

        section.property: "dayLabel"
        section.criteria: ViewSection.FullString
        section.delegate: Heading {
            required property string section
            objectName: "dayHeading"
            // A heading kept from before the day groups went off may still
            // carry its old text until the list lays its sections out again.
            // The height follows the condition itself, not `visible`: that one
            // is also false while the list is hidden (a message open in the
            // compact layout), and the list does not lay its rows out again
            // when a heading grows later, which left it over the first row.
            readonly property bool shown: list.dayGroups && section !== ""
            visible: shown
            height: shown ? implicitHeight : 0
            width: ListView.view ? ListView.view.width : 0
            topPadding: 14
            bottomPadding: 6
            leftPadding: 22
            rightPadding: 22
            text: section
            horizontalAlignment: Text.AlignLeft
            font.family: Theme.bodySmall.family
            font.pixelSize: Theme.bodySmall.pixelSize
            font.weight: 600
            color: Theme.onSurfaceVariant
        }

        delegate: MessageRow {
            width: ListView.view.width
            selected: messageId === list.selectedId
            showMailbox: list.showMailboxes
            current: ListView.isCurrentItem && listView.activeFocus
            onClicked: {
                listView.currentIndex = index
                list.select(index)
            }
            onToggleRead: list.toggleRead(index)
        }

        footer: Item {
            width: ListView.view ? ListView.view.width : 0
            height: (list.loadingMore ? 48 : 0) + 12
            BusyIndicator {
                objectName: "loadingMoreIndicator"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                anchors.topMargin: 8
                width: 28
                height: 28
                visible: list.loadingMore
                running: visible
            }
        }

        Keys.onReturnPressed: if (currentIndex >= 0) list.select(currentIndex)
        Keys.onEnterPressed: if (currentIndex >= 0) list.select(currentIndex)
        Keys.onSpacePressed: if (currentIndex >= 0) list.select(currentIndex)

        onContentYChanged: list.scrolled(contentY - originY, Math.max(0, contentHeight - height))

        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
    }
}
