import QtQuick
import QtQuick.Controls
import Murrowvane.Ui

// One chat message rendered from Markdown: styled text blocks, code cards
// and rules, one row per block, 1 px apart. It takes the width it is given
// and is as high as its blocks; text can be selected and copied.
Column {
    id: root

    property string content
    property real fontSize: 13
    property color textColor: SystemColors.label
    readonly property MarkdownContentModel blocks: blockModel
    // The width the widest block needs without wrapping, for a bubble that
    // grows with its text; code blocks want all the width there is.
    readonly property real naturalWidth: {
        let widest = 0
        for (let i = 0; i < children.length; ++i) {
            const width = children[i].naturalWidth
            if (width !== undefined && width > widest)
                widest = width
        }
        return Math.ceil(widest)
    }

    spacing: 1

    MarkdownContentModel {
        id: blockModel
        content: root.content
        fontSize: root.fontSize
        textColor: root.textColor
        dark: SystemColors.dark
    }

    Repeater {
        model: blockModel

        delegate: Item {
            id: row

            required property string kind
            required property string blockId
            required property var attributedText
            required property string language
            required property string code
            required property var attributedCode
            required property bool isDarkMode
            required property int index

            readonly property real naturalWidth: kind === "codeBlock" ? Number.POSITIVE_INFINITY
                                               : kind === "text" && loader.item ? loader.item.naturalWidth : 0

            width: root.width
            // A code card gets the room below it that a text block's own
            // trailing separator gives.
            height: loader.height + (kind === "codeBlock" && index < blockModel.count - 1 ? 8 : 0)

            Loader {
                id: loader
                width: parent.width
                sourceComponent: row.kind === "text" ? textBlock
                               : row.kind === "codeBlock" ? codeBlock : rule
            }

            // Table rows do not wrap: a block wider than the message
            // scrolls sideways, as a code card does.
            Component {
                id: textBlock
                Flickable {
                    id: textArea
                    readonly property real naturalWidth: textView.naturalWidth
                    implicitHeight: textView.implicitHeight
                    contentWidth: Math.max(width, Math.ceil(textView.contentWidth))
                    contentHeight: height
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: contentWidth > width
                    clip: interactive

                    ScrollBar.horizontal: ScrollBar {
                        policy: textArea.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                    }

                    AttributedTextView {
                        id: textView
                        width: textArea.width
                        attributedText: row.attributedText
                        textColor: root.textColor
                        onLinkActivated: link => blockModel.openLink(link)
                    }
                }
            }

            Component {
                id: codeBlock
                CodeBlockView {
                    language: row.language
                    code: row.code
                    attributedCode: row.attributedCode
                    isDarkMode: row.isDarkMode
                }
            }

            Component {
                id: rule
                Item {
                    implicitHeight: 17
                    Rectangle {
                        y: 8
                        width: parent.width
                        height: 1
                        color: SystemColors.label
                    }
                }
            }
        }
    }
}
