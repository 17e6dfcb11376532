import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murrowvane.Ui

// Edits a short list of free-text tags: a field with an add symbol, a
// message that hides itself, and the tags as removable chips. The list
// belongs to the caller:
//   TaggerView { tags: model.topics; onTagsEdited: tags => model.topics = tags }
ColumnLayout {
    id: root

    property alias tags: tagger.tags
    property string placeholder
    readonly property alias newTag: tagger.newTag
    readonly property alias showingError: tagger.showingError
    readonly property alias errorString: tagger.errorString
    readonly property TaggerModel model: tagger

    signal tagsEdited(var tags)

    spacing: 8

    TaggerModel {
        id: tagger
        onTagsEdited: tags => root.tagsEdited(tags)
    }

    // The entry row.
    RowLayout {
        Layout.fillWidth: true
        Layout.rightMargin: 8
        spacing: 8

        TextField {
            id: field
            Layout.fillWidth: true
            placeholderText: root.placeholder
            text: tagger.newTag
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            onTextEdited: tagger.newTag = text
            onAccepted: tagger.commit()
        }

        SymbolIcon {
            name: "plus.circle"
            color: SystemColors.blue
            implicitWidth: 18
            implicitHeight: 18
            opacity: addHover.hovered ? 0.8 : 1

            HoverHandler {
                id: addHover
                cursorShape: Qt.PointingHandCursor
            }
            TapHandler {
                onTapped: tagger.addFromField()
            }
        }
    }

    // The validation message.
    RowLayout {
        visible: tagger.showingError
        opacity: tagger.showingError ? 1 : 0
        spacing: 2

        Behavior on opacity {
            NumberAnimation { duration: 300; easing.type: Easing.InQuad }
        }

        SymbolIcon {
            name: "exclamationmark.triangle.fill"
            color: SystemColors.orange
            implicitWidth: 12
            implicitHeight: 12
        }
        Text {
            text: tagger.errorString
            font.pixelSize: 11
            color: SystemColors.secondaryLabel
        }
    }

    // The chips.
    FlowLayout {
        Layout.fillWidth: true
        spacing: 0

        Repeater {
            model: tagger.tags

            delegate: Item {
                id: chip

                required property string modelData

                implicitWidth: pill.implicitWidth + 8
                implicitHeight: pill.implicitHeight + 8

                Rectangle {
                    id: pill
                    x: 4
                    y: 4
                    implicitWidth: chipRow.implicitWidth + 8
                    implicitHeight: chipRow.implicitHeight + 8
                    radius: 5
                    color: chipHover.hovered ? Qt.darker(SystemColors.blue, 1.1) : SystemColors.blue

                    Row {
                        id: chipRow
                        x: 4
                        y: 4
                        spacing: 2

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: 2
                            text: chip.modelData.toLowerCase()
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            color: "white"
                        }
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "xmark.circle.fill"
                            color: "white"
                            opacity: 0.4
                            width: 10
                            height: 10
                        }
                    }
                }

                HoverHandler {
                    id: chipHover
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    onTapped: tagger.removeTag(chip.modelData)
                }
            }
        }
    }
}
