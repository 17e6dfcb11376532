import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui

// One code block of a message as a card: a header with the language and a
// copy button, and the coloured code, which scrolls sideways rather than wrap.
Item {
    id: root

    property string language
    property string code
    property var attributedCode
    property bool isDarkMode: SystemColors.dark
    readonly property alias isCopied: state.isCopied

    readonly property color cardColor: isDarkMode ? Qt.rgba(40 / 255, 44 / 255, 52 / 255, 1)
                                                  : Qt.rgba(250 / 255, 250 / 255, 250 / 255, 1)
    readonly property color headerColor: isDarkMode ? Qt.rgba(30 / 255, 33 / 255, 40 / 255, 1)
                                                    : Qt.rgba(235 / 255, 235 / 255, 235 / 255, 1)
    readonly property color secondaryColor: SystemColors.secondaryLabel

    function copyCodeToPasteboard() {
        state.copyCodeToPasteboard()
    }

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    CodeBlockModel {
        id: state
        code: root.code
        language: root.language
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.cardColor
    }

    Column {
        id: column
        width: parent.width

        Item {
            id: header
            width: parent.width
            height: headerRow.implicitHeight + 16

            Rectangle {
                anchors.fill: parent
                radius: 8
                color: root.headerColor
            }
            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: 8
                color: root.headerColor
            }

            RowLayout {
                id: headerRow
                anchors { left: parent.left; right: parent.right; leftMargin: 12; rightMargin: 12
                          verticalCenter: parent.verticalCenter }
                spacing: 8

                // However long the name, the copy button keeps its room.
                // The layout rounds widths to whole pixels: rounded down, a
                // name that fits would lose its last letters to the elision.
                Text {
                    visible: state.languageTitle !== ""
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    text: state.languageTitle
                    elide: Text.ElideRight
                    font.family: "monospace"
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: root.secondaryColor
                }

                Item { Layout.fillWidth: true; implicitHeight: 16 }

                Row {
                    visible: state.isCopied
                    spacing: 4
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Copied"
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: SystemColors.green
                    }
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "checkmark.circle.fill"
                        color: SystemColors.green
                        width: 12
                        height: 12
                    }
                }

                Item {
                    visible: !state.isCopied
                    implicitWidth: copyLabel.implicitWidth
                    implicitHeight: copyLabel.implicitHeight

                    Row {
                        id: copyLabel
                        spacing: 4
                        opacity: copyArea.containsMouse ? 0.75 : 1
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Copy"
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            color: root.secondaryColor
                        }
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "doc.on.doc"
                            color: root.secondaryColor
                            width: 11
                            height: 11
                        }
                    }
                    MouseArea {
                        id: copyArea
                        anchors.fill: parent
                        anchors.margins: -4
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.copyCodeToPasteboard()
                    }
                }
            }
        }

        Flickable {
            id: codeArea
            width: parent.width
            height: codeText.implicitHeight + 20
            contentWidth: codeText.implicitWidth + 24
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentWidth > width
            clip: true

            ScrollBar.horizontal: ScrollBar {
                policy: codeArea.contentWidth > codeArea.width ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            }

            TextEdit {
                id: codeText
                x: 12
                y: 10
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.NoWrap
                textMargin: 0
                padding: 0
                font.family: "monospace"
                font.pixelSize: 12
                tabStopDistance: codeMetrics.averageCharacterWidth * 4
                color: root.isDarkMode ? "#abb2bf" : "#383a42"
                selectionColor: Qt.rgba(SystemColors.blue.r, SystemColors.blue.g, SystemColors.blue.b, 0.35)
                selectedTextColor: color

                AttributedTextBinder {
                    target: codeText.textDocument
                    text: root.attributedCode !== undefined ? root.attributedCode : root.code
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(root.secondaryColor.r, root.secondaryColor.g, root.secondaryColor.b, 0.2)
    }

    FontMetrics {
        id: codeMetrics
        font: codeText.font
    }
}
