import QtQuick
import QtQuick.Controls
import Ondrel.Core
import Ondrel.Accounts

// Host, port and security of one server side by side, 5 : 2 : 3.
Row {
    id: row
    property string prefix // "imap" or "smtp": names the fields
    property string host
    property string port
    property string security
    // The securities to pick from (roles: SecurityChoice).
    property var choices: null
    property string hostError
    property string portError
    property string hostLabel
    signal hostEdited(string text)
    signal portEdited(string text)
    signal securityPicked(string value)

    spacing: 8
    readonly property real share: (width - 2 * spacing) / 10

    Column {
        width: row.share * 5
        spacing: 4
        TextField {
            objectName: row.prefix + "HostField"
            width: parent.width
            placeholderText: row.hostLabel
            text: row.host
            onTextEdited: row.hostEdited(text)
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        }
        Label {
            visible: text !== ""
            width: parent.width
            text: row.hostError
            wrapMode: Text.Wrap
            font: Theme.bodySmall
            color: Theme.error
        }
    }
    Column {
        width: row.share * 2
        spacing: 4
        TextField {
            objectName: row.prefix + "PortField"
            width: parent.width
            placeholderText: Texts.t.port
            text: row.port
            onTextEdited: row.portEdited(text)
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
        }
        Label {
            visible: text !== ""
            width: parent.width
            text: row.portError
            wrapMode: Text.Wrap
            font: Theme.bodySmall
            color: Theme.error
        }
    }
    ComboBox {
        id: choice
        objectName: row.prefix + "SecurityField"
        width: row.share * 3
        height: 56
        model: row.choices
        textRole: "label"
        valueRole: "value"
        Accessible.name: Texts.t.security + ", " + displayText
        onActivated: row.securityPicked(currentValue)
        // Follows the stored value, also when it is changed from outside.
        function sync() { currentIndex = indexOfValue(row.security) }
        Component.onCompleted: sync()
        Connections {
            target: row
            function onSecurityChanged() { choice.sync() }
            function onChoicesChanged() { choice.sync() }
        }
    }
}
