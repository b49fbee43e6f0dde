import QtQuick
import QtQuick.Templates as T
import Ondrel.Core
import Ondrel.Accounts

// One chip per known mail provider (the generic entry excepted), in catalog
// order, flowing in centred rows. Pressing a chip reports the provider's id.
Item {
    id: pick
    signal picked(string providerId)

    readonly property real spacing: 8

    implicitWidth: _naturalWidth
    implicitHeight: _contentHeight

    property real _naturalWidth: 0
    property real _contentHeight: 0

    // Lays the chips out in rows no wider than the component, each row centred;
    // right to left the rows read from the right edge.
    function _relayout() {
        const chips = [];
        for (let i = 0; i < chipRepeater.count; ++i) {
            const chip = chipRepeater.itemAt(i);
            if (chip)
                chips.push(chip);
        }
        let natural = 0;
        for (const chip of chips)
            natural += chip.implicitWidth;
        if (chips.length > 1)
            natural += (chips.length - 1) * spacing;
        _naturalWidth = natural;

        const available = width > 0 ? width : natural;
        const rows = [];
        let row = [];
        let rowWidth = 0;
        for (const chip of chips) {
            const chipWidth = chip.implicitWidth;
            const needed = row.length === 0 ? chipWidth : rowWidth + spacing + chipWidth;
            if (row.length > 0 && needed > available) {
                rows.push({ chips: row, width: rowWidth });
                row = [];
                rowWidth = chipWidth;
            } else {
                rowWidth = needed;
            }
            row.push(chip);
        }
        if (row.length > 0)
            rows.push({ chips: row, width: rowWidth });

        const mirrored = _mirrored;
        let y = 0;
        for (const line of rows) {
            let x = (available - line.width) / 2;
            let rowHeight = 0;
            for (const chip of line.chips) {
                chip.width = chip.implicitWidth;
                chip.x = mirrored ? available - x - chip.width : x;
                chip.y = y;
                x += chip.width + spacing;
                rowHeight = Math.max(rowHeight, chip.implicitHeight);
            }
            y += rowHeight + spacing;
        }
        _contentHeight = rows.length > 0 ? y - spacing : 0;
    }

    // The effective reading direction, inherited or set here.
    readonly property bool _mirrored: LayoutMirroring.enabled

    onWidthChanged: Qt.callLater(_relayout)
    on_MirroredChanged: Qt.callLater(_relayout)
    Component.onCompleted: Qt.callLater(_relayout)

    Repeater {
        id: chipRepeater
        model: MailProviders.pickable
        onItemAdded: Qt.callLater(pick._relayout)

        delegate: T.AbstractButton {
            id: chip
            required property string providerId
            required property string name
            required property mailProviderInfo provider
            objectName: "providerChip_" + providerId

            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: Math.max(36, implicitContentHeight + topPadding + bottomPadding)
            onImplicitWidthChanged: Qt.callLater(pick._relayout)
            leftPadding: 8
            rightPadding: 14
            topPadding: 6
            bottomPadding: 6
            spacing: 8
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            text: name
            Accessible.role: Accessible.Button
            Accessible.name: name
            Accessible.onPressAction: chip.clicked()
            Keys.onReturnPressed: chip.clicked()
            Keys.onEnterPressed: chip.clicked()

            onClicked: pick.picked(providerId)

            contentItem: Row {
                spacing: chip.spacing
                ProviderAvatar {
                    anchors.verticalCenter: parent.verticalCenter
                    provider: chip.provider
                    size: 22
                    Accessible.ignored: true
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: chip.text
                    font: Theme.labelLarge
                    color: Theme.onSurface
                    Accessible.ignored: true
                }
            }

            background: Rectangle {
                radius: Theme.chipRadius
                color: chip.down ? Qt.alpha(Theme.primary, 0.12)
                     : chip.hovered ? Theme.hoverOverlay : "transparent"
                border.width: chip.visualFocus ? 2 : 1
                border.color: chip.visualFocus ? Theme.primary : Qt.alpha(Theme.outline, 0.5)
            }
        }
    }
}
