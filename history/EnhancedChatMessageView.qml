import QtQuick
import Murrowvane.Ui
import Murrowvane.History

// One message of the history's conversation: the user's text as plain text
// in an accent bubble on the right, the model's text rendered as Markdown in
// an outlined bubble on the left, each with its time below. A bubble grows
// with its text up to 68 points short of the far side.
Item {
    id: root

    required property bool isUser
    required property string content
    required property string timeText

    readonly property real maximumBubbleWidth: Math.max(0, width - 68)
    readonly property real naturalContentWidth: isUser ? userText.implicitWidth : markdown.naturalWidth

    implicitHeight: column.implicitHeight

    Column {
        id: column
        x: root.isUser ? root.width - width : 0
        width: bubble.width
        spacing: 4

        Rectangle {
            id: bubble
            objectName: root.isUser ? "userBubble" : "modelBubble"
            width: Math.min(root.maximumBubbleWidth, Math.ceil(root.naturalContentWidth) + 28)
            height: (root.isUser ? userText.height : markdown.height) + 20
            radius: 16
            color: root.isUser ? HistoryPalette.accent : SystemColors.controlBackground
            border.width: 1
            border.color: root.isUser ? "transparent" : SheetPalette.faded(SystemColors.secondaryLabel, 0.2)

            TextEdit {
                id: userText
                visible: root.isUser
                x: 14
                y: 10
                width: parent.width - 28
                text: root.isUser ? root.content : ""
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: 14
                color: "white"
                selectionColor: Qt.rgba(1, 1, 1, 0.35)
                selectedTextColor: "white"
            }
            MarkdownContentView {
                id: markdown
                visible: !root.isUser
                x: 14
                y: 10
                width: parent.width - 28
                content: root.isUser ? "" : root.content
                fontSize: 14
                textColor: SystemColors.label
            }
        }

        Text {
            x: root.isUser ? bubble.width - width : 0
            leftPadding: 4
            rightPadding: 4
            text: root.timeText
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: SystemColors.secondaryLabel
        }
    }
}
