import QtQuick
import Murrowvane.Ui
import Murrowvane.Conversation

// A plain icon button of the panel: the symbol is all that is drawn, with an
// optional round frosted background. It never takes the keyboard, so the
// message field keeps it while the user clicks.
Item {
    id: root

    property string symbol
    property real symbolSize: 18
    property color symbolColor: SheetPalette.faded(SystemColors.label, 0.7)
    property bool glass: false
    property color rimColor: PanelPalette.rim
    readonly property bool hovered: hover.hovered

    signal clicked()

    implicitWidth: 40
    implicitHeight: 40
    Accessible.role: Accessible.Button
    Accessible.name: symbol
    Accessible.onPressAction: root.clicked()

    GlassCircleBackground {
        anchors.fill: parent
        visible: root.glass
        rimColor: root.rimColor
    }
    SymbolIcon {
        anchors.centerIn: parent
        width: root.symbolSize
        height: root.symbolSize
        name: root.symbol
        color: root.symbolColor
        opacity: tap.pressed ? 0.6 : 1
    }
    HoverHandler {
        id: hover
    }
    TapHandler {
        id: tap
        onTapped: root.clicked()
    }
}
