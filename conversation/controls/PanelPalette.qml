pragma Singleton
import QtQuick
import Murrowvane.Ui

// The see-through materials of the controls panel, which floats over the
// desktop with no background of its own: surfaces that let the desktop show
// faintly through, a light rim and a soft outline instead of a blur.
QtObject {
    // Buttons, the input field, banners, favourite tiles.
    readonly property color ultraThin: SystemColors.dark ? Qt.rgba(0.13, 0.13, 0.14, 0.8) : Qt.rgba(0.99, 0.99, 1.0, 0.8)
    // Chat bubbles: text must read over any wallpaper.
    readonly property color thick: SystemColors.dark ? Qt.rgba(0.17, 0.17, 0.18, 0.93) : Qt.rgba(0.97, 0.97, 0.98, 0.93)
    readonly property color rim: SystemColors.dark ? Qt.rgba(1, 1, 1, 0.2) : Qt.rgba(1, 1, 1, 0.7)
    // The outline that stands in for the panel's shadow.
    readonly property color outline: Qt.rgba(0, 0, 0, SystemColors.dark ? 0.4 : 0.14)
}
