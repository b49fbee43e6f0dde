pragma Singleton
import QtQuick

// Line icons of the settings and outgoing pages, as SVG paths on a
// 24 × 24 grid drawn with round strokes like the rest of the set.
QtObject {
    // A painter's palette with four paint dots.
    readonly property string palette: "M12 3a9 9 0 0 0 0 18c1.1 0 1.8-.8 1.8-1.7 0-.5-.2-.9-.5-1.2-.3-.3-.5-.7-.5-1.2 0-.9.8-1.7 1.7-1.7h2a4.5 4.5 0 0 0 4.5-4.5C21 6.6 17 3 12 3z M7.5 11.5v.1 M9.5 7.5v.1 M14.5 7.5v.1 M17 11v.1"
    // A written sign and a Latin letter: translation.
    readonly property string translate: "M3.5 5.5h9 M8 3.5v2 M10.5 5.5c-1 4-3.3 7-6.5 8.8 M6 9c1 2 2.7 3.6 4.8 4.7 M12.5 20.5l4.25-10 4.25 10 M14 17h5.5"
    // A sun around the letter A: brightness that follows the system.
    readonly property string autoBrightness: "M12 6.5a5.5 5.5 0 1 0 0.01 0z M12 2.5v1.5 M12 20v1.5 M2.5 12h1.5 M20 12h1.5 M5.3 5.3l1.05 1.05 M17.65 17.65l1.05 1.05 M5.3 18.7l1.05-1.05 M17.65 6.35l1.05-1.05 M9.9 14.6l2.1-5.2 2.1 5.2 M10.6 12.9h2.8"
    // A circled check mark: accepted for delivery.
    readonly property string sent: "M12 3a9 9 0 1 0 0.01 0z M8 12.5l2.7 2.7L16 9.8"
    // A circled cross: delivery failed.
    readonly property string failed: "M12 3a9 9 0 1 0 0.01 0z M9 9l6 6 M15 9l-6 6"
    // A circled question mark: the outcome is not known.
    readonly property string uncertain: "M12 3a9 9 0 1 0 0.01 0z M9.6 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1.1.9-1.1 1.6v.4 M12 16.8v.1"
    // A clock face: still being sent.
    readonly property string pending: "M12 3a9 9 0 1 0 0.01 0z M12 7.5V12l3 2"
}
