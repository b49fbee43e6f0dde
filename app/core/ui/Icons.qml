pragma Singleton
import QtQuick

// The client's line icons as SVG paths on a 24 × 24 grid.
QtObject {
    readonly property string mail: "M3.5 6h17v12h-17z M3.5 6.5l8.5 6.5 8.5-6.5"
    readonly property string eye: "M2 12c2.5-4.5 6-7 10-7s7.5 2.5 10 7c-2.5 4.5-6 7-10 7s-7.5-2.5-10-7z M12 9a3 3 0 1 0 0.01 0z"
    readonly property string eyeOff: "M2 12c2.5-4.5 6-7 10-7s7.5 2.5 10 7c-2.5 4.5-6 7-10 7s-7.5-2.5-10-7z M12 9a3 3 0 1 0 0.01 0z M4 4l16 16"
    readonly property string alert: "M12 3l9.5 17h-19z M12 10v4.5 M12 17.2v0.1"
}
