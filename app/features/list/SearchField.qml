import QtQuick
import QtQuick.Controls
import Ondrel.Core
import Ondrel.List

// The list's search: every edit filters at once; the close button empties it.
TextField {
    id: field
    required property MessageListState list

    text: list.query
    onTextEdited: list.query = text
    placeholderText: Texts.t.searchMail
    // A plain field: the hint stays in the text line and goes once there is text.
    floatingLabel: false
    placeholderTextColor: Theme.onSurfaceVariant
    color: Theme.onSurface
    font: Theme.bodyMedium
    implicitHeight: 42
    // Room for the search icon at the start and the close button at the end.
    readonly property real _startPadding: 42
    readonly property real _endPadding: clearButton.visible ? 42 : 14
    leftPadding: Texts.rightToLeft ? _endPadding : _startPadding
    rightPadding: Texts.rightToLeft ? _startPadding : _endPadding
    horizontalAlignment: TextInput.AlignLeft
    selectByMouse: true
    EnterKey.type: Qt.EnterKeySearch
    Accessible.role: Accessible.EditableText
    Accessible.name: Texts.t.searchMail

    background: Rectangle {
        radius: 21
        color: Theme.surfaceContainerHigh
        border.width: field.activeFocus ? 2 : 0
        border.color: Theme.primary
    }

    Icon {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        path: Icons.search
        color: Theme.onSurfaceVariant
    }

    IconButton {
        id: clearButton
        objectName: "clearSearchButton"
        anchors.right: parent.right
        anchors.rightMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        iconSize: 16
        visible: field.list.query !== ""
        iconPath: Icons.close
        tip: Texts.t.clearSearch
        focusPolicy: Qt.NoFocus
        onClicked: field.list.clearSearch()
    }
}
