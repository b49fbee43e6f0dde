pragma Singleton
import QtQuick

// Line icons of the mailbox screens, on the same 24 × 24 grid as Icons.
QtObject {
    readonly property string cloudOff: "M7 18h10a4 4 0 0 0 1.6-7.7A6 6 0 0 0 7.3 8.1A5 5 0 0 0 7 18z M3 3l18 18"
    readonly property string linkOff: "M9 17H7a5 5 0 0 1 0-10h2 M15 7h2a5 5 0 0 1 3.6 8.5 M8 12h3 M3 3l18 18"
    readonly property string lightbulb: "M9 18h6 M10 21h4 M12 3a6 6 0 0 0-3.5 10.9c0.6 0.5 1 1.2 1 2.1h5c0-0.9 0.4-1.6 1-2.1A6 6 0 0 0 12 3z"
    readonly property string wand: "M4 20L15 9 M13 7l4 4 M18 3v3 M21 6h-3 M20 12v2 M10 3v2"
    readonly property string paste: "M9 3h6v3H9z M9 4.5H6v16h12v-16h-3"
}
