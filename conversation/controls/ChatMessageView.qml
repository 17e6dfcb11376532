import QtQuick
import Murrowvane.Ui
import Murrowvane.Conversation

// One chat bubble of the panel: the user's own text at the right, plain and
// selectable; the avatar's reply at the left, rendered from Markdown, in red
// when it reports a failure.
Item {
    id: root

    property bool isUser
    property string content
    property bool isError

    // 8 points of padding on each side and at least 8 of free room.
    readonly property real maximumBubbleWidth: Math.max(0, width - 24)

    implicitHeight: bubble.height

    Item {
        id: bubble

        x: root.isUser ? root.width - 8 - width : 8
        // The user's text as wide as it runs, the reply the whole width.
        width: root.isUser && body.item ? Math.min(body.item.implicitWidth + 24, root.maximumBubbleWidth)
                                        : root.maximumBubbleWidth
        height: body.height + 16

        GlassRoundedRectangleBackground {
            anchors.fill: parent
            cornerRadius: 12
            fillColor: PanelPalette.thick
        }
        // Sized by what it loads, which takes the bubble's width itself.
        Loader {
            id: body

            readonly property real textWidth: bubble.width - 24

            x: 12
            y: 8
            sourceComponent: root.isUser ? userText : modelText
        }
    }

    Component {
        id: userText
        TextEdit {
            objectName: "userText"
            width: body.textWidth
            text: root.content
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            readOnly: true
            selectByMouse: true
            font.pixelSize: 13
            color: SystemColors.label
            selectionColor: Qt.rgba(SystemColors.blue.r, SystemColors.blue.g, SystemColors.blue.b, 0.35)
            selectedTextColor: SystemColors.label
        }
    }
    Component {
        id: modelText
        MarkdownContentView {
            objectName: "markdown"
            width: body.textWidth
            content: root.content
            fontSize: 13
            textColor: root.isError ? SystemColors.red : SystemColors.label
        }
    }
}
