import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ondrel.Core
import Ondrel.Analytics

// A titled card of the analytics view: the title, an optional subtitle in
// small secondary text, and the content below them. The content's children
// take the panel's inner width (width: parent.width).
Item {
    id: panel
    property string title
    property string subtitle
    default property alias body: holder.data
    readonly property real padding: 18

    implicitHeight: column.implicitHeight + 2 * padding
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    HoverSurface {
        anchors.fill: parent
        padding: panel.padding

        ColumnLayout {
            id: column
            width: panel.width - 2 * panel.padding
            spacing: 4

            Heading {
                objectName: "panelTitle"
                Layout.fillWidth: true
                text: panel.title
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: Theme.titleMedium.pixelSize
                font.weight: Font.DemiBold
                color: Theme.onSurface
            }
            Label {
                objectName: "panelSubtitle"
                Layout.fillWidth: true
                visible: panel.subtitle !== ""
                text: panel.subtitle
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font: Theme.bodySmall
                color: Theme.onSurfaceVariant
            }
            Item {
                id: holder
                Layout.fillWidth: true
                Layout.topMargin: 12
                implicitHeight: childrenRect.height
            }
        }
    }
}
