pragma Singleton
import QtQuick
import Murrowvane.Ui

// The few colours the sheets and dialogs add to the system ones: the sheet's
// background, faint outlines and fills derived from the secondary colour.
QtObject {
    readonly property color accent: SystemColors.blue
    readonly property color background: SystemColors.dark ? "#2a2a2e" : "#fafafc"
    readonly property color outline: faded(SystemColors.secondaryLabel, 0.2)
    readonly property color separator: SystemColors.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.1)
    // List rows and cards on the sheet's background.
    readonly property color row: SystemColors.dark ? Qt.rgba(1, 1, 1, 0.03) : "white"
    readonly property color rowHover: SystemColors.dark ? Qt.rgba(1, 1, 1, 0.07) : "#f4f5f8"

    // The colour at a fraction of its own opacity.
    function faded(color, fraction) {
        return Qt.rgba(color.r, color.g, color.b, color.a * fraction)
    }
}
