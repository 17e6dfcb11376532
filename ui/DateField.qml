import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui

// A compact date input: the date and a calendar symbol in a rounded field;
// a click opens a popover with year and month menus and a month grid. The
// date belongs to the caller:
//   DateField { date: model.birthDate; onDateEdited: date => model.birthDate = date }
Item {
    id: root

    property date date
    readonly property alias showPopover: popover.visible
    readonly property string text: fieldModel.text

    signal dateEdited(date date)

    function openPopover() {
        popover.open()
    }

    implicitWidth: 200
    implicitHeight: 26

    DateFieldModel {
        id: fieldModel
        date: root.date
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: SystemColors.controlBackground
        border.width: 1
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.4)
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        spacing: 8

        // In the text colour, not a placeholder's grey: the date shown is
        // the date the caller takes, touched or not.
        Text {
            Layout.fillWidth: true
            text: fieldModel.text
            elide: Text.ElideRight
            font.pixelSize: 13
            color: SystemColors.label
        }
        SymbolIcon {
            name: "calendar"
            color: SystemColors.secondaryLabel
            implicitWidth: 14
            implicitHeight: 14
        }
    }

    TapHandler {
        onTapped: popover.open()
    }

    Popup {
        id: popover

        readonly property real gap: 6
        // The field's top in the window, taken as the popover opens.
        property real fieldTop: 0

        objectName: "calendarPopover"
        // Below the field when the window has room for the whole calendar,
        // else above it, else as high as the window allows: a calendar cut
        // off at the window's edge leaves most days out of reach.
        y: {
            const below = root.height + gap
            const windowHeight = root.Window.height
            if (windowHeight <= 0 || fieldTop + below + height + margins <= windowHeight)
                return below
            if (fieldTop - gap - height >= margins)
                return -gap - height
            return margins - fieldTop
        }
        width: 300
        padding: 12
        // Kept inside the window, whatever happens to the placement above.
        margins: 8
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        // Escape reaches only a popup that has the focus.
        focus: true
        onAboutToShow: fieldTop = root.mapToItem(null, 0, 0).y

        background: Rectangle {
            radius: 10
            color: SystemColors.controlBackground
            border.width: 1
            border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
        }

        // A fresh calendar each time the popover opens.
        contentItem: Loader {
            active: popover.visible
            sourceComponent: CalendarPopover {
                date: root.date
                onDateEdited: chosen => {
                    root.date = chosen
                    root.dateEdited(chosen)
                }
            }
        }
    }
}
