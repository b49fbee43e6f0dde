import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ondrel.Core
import Ondrel.Accounts
import Ondrel.Workspace

// No mailbox yet: what the client is for, the providers to pick from, and
// the button that starts connecting one.
Flickable {
    id: welcome
    objectName: "welcomeState"
    signal connectMailbox(string providerId)

    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 64)
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    ColumnLayout {
        id: column
        width: Math.min(welcome.width - 48, 560)
        x: (welcome.width - width) / 2
        y: Math.max(32, (welcome.contentHeight - implicitHeight) / 2)
        spacing: 14

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 64
            height: 64
            radius: 32
            color: Qt.alpha(Theme.primary, 0.12)
            Icon {
                anchors.centerIn: parent
                width: 32
                height: 32
                path: Icons.at
                color: Theme.primary
            }
        }
        Heading {
            Layout.fillWidth: true
            text: Texts.t.mailTogether
            font: Theme.headlineSmall
            color: Theme.onSurface
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: Texts.t.connectHint
            font: Theme.bodyLarge
            color: Theme.onSurfaceVariant
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        ProviderQuickPick {
            objectName: "welcomeQuickPick"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(column.width, 520)
            Layout.topMargin: 8
            onPicked: providerId => welcome.connectMailbox(providerId)
        }
        Button {
            objectName: "connectMailboxButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            highlighted: true
            text: Texts.t.connectMailbox
            icon.source: ""
            Accessible.name: text
            onClicked: welcome.connectMailbox("")
            leftPadding: Texts.rightToLeft ? 20 : 44
            rightPadding: Texts.rightToLeft ? 44 : 20
            Icon {
                anchors.left: parent.left
                anchors.leftMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                path: Icons.plus
                color: Theme.onPrimary
            }
        }
    }
}
