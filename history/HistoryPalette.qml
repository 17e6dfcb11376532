pragma Singleton
import QtQuick
import Murrowvane.Ui

// The colours of the chat-history window beyond the system ones: the
// window's own background, the background behind conversations and the
// dividers between the window's parts.
QtObject {
    readonly property color accent: SheetPalette.accent
    readonly property color windowBackground: SystemColors.dark ? "#1f1f22" : "#ececef"
    readonly property color textBackground: SystemColors.dark ? "#1b1b1d" : "#ffffff"
    readonly property color divider: SystemColors.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.12)
}
