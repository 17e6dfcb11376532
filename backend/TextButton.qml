import QtQuick
import Murrowvane.Ui

// A borderless text button in the secondary colour, as for Cancel.
Text {
    id: root

    signal clicked()

    font.pixelSize: 13
    color: SystemColors.secondaryLabel
    opacity: enabled ? (hover.hovered ? 0.75 : 1) : 0.45
    textFormat: Text.PlainText

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (root.enabled) root.clicked()

    HoverHandler {
        id: hover
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    TapHandler {
        enabled: root.enabled
        onTapped: root.clicked()
    }
}
