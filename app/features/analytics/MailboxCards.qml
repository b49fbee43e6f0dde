import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ondrel.Core
import Ondrel.Analytics

// One card per mailbox, 260 pixels wide and wrapping: the provider's badge,
// the address, and its count and unread count.
Flow {
    id: cards
    // The cards (roles: AnalyticsMailbox).
    property var entries: null
    spacing: 12

    Repeater {
        model: cards.entries
        delegate: HoverSurface {
            id: card
            required property string address
            required property string figure
            objectName: "mailboxCard"
            width: 260
            padding: 14
            Accessible.role: Accessible.StaticText
            Accessible.name: address + ", " + figure

            RowLayout {
                width: card.width - 2 * card.padding
                spacing: 12
                ProviderAvatar {
                    size: 36
                    provider: MailProviders.forAccount("custom", card.address)
                    Accessible.ignored: true
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "mailboxAddress"
                        Layout.fillWidth: true
                        text: card.address
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        horizontalAlignment: Text.AlignLeft
                        font: Theme.bodyMedium
                        color: Theme.onSurface
                    }
                    Label {
                        objectName: "mailboxFigure"
                        Layout.fillWidth: true
                        text: card.figure
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        font: Theme.bodySmall
                        color: Theme.onSurfaceVariant
                    }
                }
            }
        }
    }
}
