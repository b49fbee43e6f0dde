import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Ondrel.Core
import Ondrel.Reading

// One attachment under the message: document icon, file name and size, and
// a download icon when it can be saved. Only such cards take a tap.
T.AbstractButton {
    id: card
    objectName: "attachmentCard"

    property string filename
    property string sizeLabel
    property bool downloadable: false
    // Tapped (or activated from the keyboard) while downloadable.
    signal download()

    hoverEnabled: downloadable
    focusPolicy: downloadable ? Qt.StrongFocus : Qt.NoFocus
    padding: 12
    leftPadding: 14
    rightPadding: 14
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.role: downloadable ? Accessible.Button : Accessible.StaticText
    Accessible.name: filename + ", " + sizeLabel
    Accessible.onPressAction: card.clicked()
    onClicked: if (downloadable) card.download()

    HoverHandler {
        cursorShape: card.downloadable ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    background: Rectangle {
        radius: 12
        color: card.down ? Qt.alpha(Theme.primary, 0.10)
             : card.hovered ? Qt.alpha(Theme.primary, 0.05) : "transparent"
        border.width: card.visualFocus ? 2 : 1
        border.color: card.visualFocus ? Theme.primary : Qt.alpha(Theme.outlineVariant, 0.5)
    }

    contentItem: RowLayout {
        spacing: 12

        Icon {
            implicitWidth: 24
            implicitHeight: 24
            path: Icons.document
            color: Theme.primary
        }
        ColumnLayout {
            spacing: 2
            Layout.maximumWidth: 220
            Label {
                objectName: "attachmentName"
                Layout.fillWidth: true
                Layout.maximumWidth: 220
                text: card.filename
                maximumLineCount: 1
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                font: Theme.bodyMedium
                color: Theme.onSurface
            }
            Label {
                objectName: "attachmentSize"
                Layout.fillWidth: true
                text: card.sizeLabel
                horizontalAlignment: Text.AlignLeft
                font: Theme.bodySmall
                color: Theme.onSurfaceVariant
            }
        }
        Icon {
            objectName: "attachmentDownloadIcon"
            visible: card.downloadable
            implicitWidth: 20
            implicitHeight: 20
            path: Icons.download
            color: Theme.onSurfaceVariant
        }
    }
}
