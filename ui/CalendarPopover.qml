import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui

// The content of DateField's popover: year and month menus over a month
// grid. Choosing a year or a month sets the date to the first of that month;
// clicking a day sets that day. Nothing here closes the popover.
ColumnLayout {
    id: root

    property date date
    readonly property alias calendar: calendar

    signal dateEdited(date date)

    implicitWidth: 276
    spacing: 8

    CalendarPopoverModel {
        id: calendar
        date: root.date
        onDateEdited: chosen => root.dateEdited(chosen)
        // The grid follows the date whatever changes it.
        onDateChanged: grid.show(calendar.date)
    }

    Component.onCompleted: grid.show(calendar.date)

    // The header: year menu, month menu.
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4

        MenuButton {
            text: calendar.yearLabel
            menu: yearMenu
        }
        Item { Layout.fillWidth: true }
        MenuButton {
            text: calendar.monthLabel
            menu: monthMenu
        }
    }

    Menu {
        id: yearMenu
        height: Math.min(implicitHeight, 320)
        onOpened: {
            const index = calendar.years.indexOf(calendar.displayedYear)
            if (index >= 0)
                contentItem.positionViewAtIndex(index, ListView.Center)
        }
        Repeater {
            model: calendar.years
            MenuItem {
                required property int modelData
                text: String(modelData)
                onTriggered: calendar.chooseYear(modelData)
            }
        }
    }

    Menu {
        id: monthMenu
        Repeater {
            model: calendar.months
            MenuItem {
                required property int index
                required property string modelData
                text: modelData
                onTriggered: calendar.chooseMonth(index)
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
    }

    // The month grid, with its own arrows between months.
    ColumnLayout {
        id: grid

        property int month: 0
        property int year: 2000

        function show(date) {
            if (isNaN(date.getTime()))
                return
            month = date.getMonth()
            year = date.getFullYear()
        }
        function step(delta) {
            const next = new Date(year, month + delta, 1)
            month = next.getMonth()
            year = next.getFullYear()
        }

        Layout.fillWidth: true
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                leftPadding: 6
                text: calendar.months[grid.month] + " " + grid.year
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: SystemColors.label
            }
            ArrowButton { glyph: "‹"; onClicked: grid.step(-1) }
            ArrowButton { glyph: "›"; onClicked: grid.step(1) }
        }

        DayOfWeekRow {
            Layout.fillWidth: true
            delegate: Text {
                required property string shortName
                text: shortName
                font.pixelSize: 11
                horizontalAlignment: Text.AlignHCenter
                color: SystemColors.secondaryLabel
            }
        }

        MonthGrid {
            id: monthGrid
            Layout.fillWidth: true
            Layout.preferredHeight: 6 * 30 + 5 * spacing
            month: grid.month
            year: grid.year
            spacing: 2

            delegate: Item {
                id: cell

                required property int day
                required property int month
                required property int year
                required property bool today

                readonly property bool selected: cell.day === root.date.getDate()
                                                 && cell.month === root.date.getMonth()
                                                 && cell.year === root.date.getFullYear()

                implicitWidth: 32
                implicitHeight: 30

                Rectangle {
                    anchors.centerIn: parent
                    width: 28
                    height: 28
                    radius: 14
                    color: cell.selected ? SystemColors.blue
                         : dayHover.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.15) : "transparent"
                    border.width: cell.today && !cell.selected ? 1 : 0
                    border.color: SystemColors.blue
                }
                Text {
                    anchors.centerIn: parent
                    text: cell.day
                    font.pixelSize: 13
                    color: cell.selected ? "white"
                         : cell.month !== grid.month ? SystemColors.secondaryLabel : SystemColors.label
                    opacity: cell.month !== grid.month ? 0.6 : 1
                }
                HoverHandler { id: dayHover }
                TapHandler {
                    onTapped: calendar.pickDay(cell.year, cell.month + 1, cell.day)
                }
            }
        }
    }

    component MenuButton: AbstractButton {
        id: button
        property Menu menu
        hoverEnabled: true
        leftPadding: 6
        rightPadding: 6
        topPadding: 3
        bottomPadding: 3
        contentItem: Row {
            spacing: 4
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: SystemColors.label
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "⌄"
                font.pixelSize: 11
                color: SystemColors.secondaryLabel
            }
        }
        background: Rectangle {
            radius: 5
            color: button.hovered || (button.menu && button.menu.visible) ? Qt.rgba(0.5, 0.5, 0.5, 0.15) : "transparent"
        }
        onClicked: menu.popup(button, 0, button.height)
    }

    component ArrowButton: AbstractButton {
        id: arrow
        property string glyph
        hoverEnabled: true
        implicitWidth: 24
        implicitHeight: 24
        contentItem: Text {
            text: arrow.glyph
            font.pixelSize: 18
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: SystemColors.blue
        }
        background: Rectangle {
            radius: 5
            color: arrow.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.15) : "transparent"
        }
    }
}
