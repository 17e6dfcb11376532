import QtQuick
import Murrowvane.Ui

// A push button of the sheets and dialogs: bordered (the default), prominent
// (filled with the accent colour, for the action that ends a sheet) or
// borderless; a destructive one reads red. A title, a symbol or both.
Item {
    id: root

    enum Kind { Bordered, Prominent, Borderless }

    property string title
    property string iconName
    property int kind: SheetButton.Kind.Bordered
    property bool destructive: false
    property int fontSize: TextStyle.body
    readonly property bool hovered: hover.hovered
    readonly property color foreground: kind === SheetButton.Kind.Prominent ? "white"
                                      : destructive ? SystemColors.red
                                      : kind === SheetButton.Kind.Borderless ? SheetPalette.accent
                                      : SystemColors.label

    signal clicked()

    function activate() {
        if (root.enabled)
            root.clicked()
    }

    implicitWidth: content.implicitWidth + (title.length > 0 ? 22 : 14)
    implicitHeight: Math.max(26, content.implicitHeight + 8)
    opacity: enabled ? 1 : 0.45
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: title.length > 0 ? title : iconName
    Accessible.onPressAction: activate()
    Keys.onSpacePressed: activate()
    Keys.onReturnPressed: activate()

    Rectangle {
        anchors.fill: parent
        visible: root.kind !== SheetButton.Kind.Borderless
        radius: 6
        color: {
            if (root.kind === SheetButton.Kind.Prominent)
                return tap.pressed ? Qt.darker(SheetPalette.accent, 1.15)
                                   : root.hovered ? Qt.lighter(SheetPalette.accent, 1.08) : SheetPalette.accent
            if (SystemColors.dark)
                return tap.pressed ? "#56565c" : root.hovered ? "#4a4a50" : "#404045"
            return tap.pressed ? "#e6e6ea" : root.hovered ? "#f7f7f9" : "white"
        }
        border.width: root.kind === SheetButton.Kind.Prominent ? 0 : 1
        border.color: SystemColors.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.14)
    }

    // Keyboard focus.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -3
        visible: root.activeFocus
        radius: 8
        color: "transparent"
        border.width: 2
        border.color: SheetPalette.faded(SheetPalette.accent, 0.5)
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 5
        opacity: root.kind === SheetButton.Kind.Borderless && (root.hovered || tap.pressed) ? 0.7 : 1

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.iconName.length > 0
            name: root.iconName
            color: root.foreground
            width: visible ? Math.round(root.fontSize * 1.15) : 0
            height: width
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.title.length > 0
            text: root.title
            textFormat: Text.PlainText
            font.pixelSize: root.fontSize
            font.weight: root.kind === SheetButton.Kind.Prominent ? Font.DemiBold : Font.Normal
            color: root.foreground
        }
    }

    HoverHandler {
        id: hover
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    TapHandler {
        id: tap
        enabled: root.enabled
        onTapped: root.activate()
    }
}
