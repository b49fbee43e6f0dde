import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Ondrel.Core
import Ondrel.List

// Above the list: the All / Unread / Mentions tabs and the category menu.
Item {
    id: header
    required property MessageListState list
    readonly property bool menuOpen: categoryMenu.opened

    implicitHeight: 46
    implicitWidth: tabs.implicitWidth + categoryButton.width + 16

    readonly property int activeTab: list.mentionsOnly ? 2 : list.unreadOnly ? 1 : 0

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 4

        Row {
            id: tabs
            Layout.fillHeight: true
            spacing: 2
            Repeater {
                model: [Texts.t.allTab, Texts.t.unread, Texts.t.mentions]
                delegate: T.TabButton {
                    id: tab
                    required property int index
                    required property string modelData
                    readonly property bool active: header.activeTab === index
                    checkable: false // the list's filter decides which tab is current
                    checked: active
                    objectName: "tab" + index
                    height: tabs.height
                    implicitWidth: Math.max(tabLabel.implicitWidth + 24, 52)
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData
                    Accessible.selected: active
                    onClicked: header.list.selectTab(index)

                    background: Rectangle {
                        radius: 8
                        color: tab.hovered ? Theme.hoverOverlay : "transparent"
                        border.width: tab.visualFocus ? 2 : 0
                        border.color: Theme.primary
                    }
                    contentItem: Label {
                        id: tabLabel
                        text: tab.modelData
                        font.family: Theme.bodyMedium.family
                        font.pixelSize: Theme.bodyMedium.pixelSize
                        font.weight: tab.active ? Font.Bold : Font.Medium
                        color: tab.active ? Theme.onSurface : Theme.onSurfaceVariant
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    Rectangle {
                        objectName: "tabBar"
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        height: 2.5
                        radius: 1.25
                        width: tab.active ? 44 : 0
                        color: Theme.primary
                        Behavior on width { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
                    }
                }
            }
        }

        Item { Layout.fillWidth: true }

        AbstractButton {
            id: categoryButton
            objectName: "categoryButton"
            readonly property bool filtered: header.list.category !== "all"
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: Texts.t.filterCategory
            ToolTip.visible: hovered
            ToolTip.text: Texts.t.filterCategory
            onClicked: categoryMenu.open()

            background: Rectangle {
                radius: 10
                color: categoryButton.filtered ? Qt.alpha(MailDisplay.categoryColor(header.list.category), 0.16)
                     : categoryButton.hovered ? Theme.hoverOverlay : "transparent"
                border.width: categoryButton.visualFocus ? 2 : 0
                border.color: Theme.primary
            }
            contentItem: Item {
                Icon {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    path: categoryButton.filtered ? Icons[MailDisplay.categoryIcon(header.list.category)] : Icons.tune
                    color: categoryButton.filtered ? MailDisplay.categoryColor(header.list.category) : Theme.onSurfaceVariant
                }
            }

            Menu {
                id: categoryMenu
                objectName: "categoryMenu"
                y: categoryButton.height
                Instantiator {
                    model: header.list.categoryMenu
                    delegate: MenuItem {
                        id: entry
                        required property string key
                        required property string title
                        required property string iconName
                        required property color color
                        required property int unread
                        objectName: "category_" + entry.key
                        text: entry.title
                        checkable: true
                        checked: header.list.category === entry.key
                        onTriggered: header.list.category = entry.key
                        Accessible.name: entry.unread > 0 ? entry.title + ", " + entry.unread : entry.title
                        contentItem: RowLayout {
                            spacing: 10
                            Icon {
                                Layout.preferredWidth: 18
                                Layout.preferredHeight: 18
                                path: Icons[entry.iconName] || Icons.inbox
                                color: entry.key === "all" ? Theme.onSurfaceVariant : entry.color
                            }
                            Label {
                                Layout.fillWidth: true
                                text: entry.title
                                color: Theme.onSurface
                                font: Theme.bodyMedium
                                horizontalAlignment: Text.AlignLeft
                                elide: Text.ElideRight
                            }
                            Label {
                                objectName: "categoryUnread"
                                visible: entry.unread > 0
                                text: entry.unread
                                color: Theme.primary
                                font.family: Theme.bodyMedium.family
                                font.pixelSize: Theme.bodySmall.pixelSize
                                font.weight: Font.Bold
                            }
                        }
                    }
                    onObjectAdded: (index, object) => categoryMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => categoryMenu.removeItem(object)
                }
            }
        }
    }
}
