import QtQuick
import QtQuick.Controls
import Murrowvane.Devtools

// The tools' avatar choice: "None", then one row per avatar of the library,
// in its order, showing the avatar's avatarId. `selection` is the chosen
// StoredAvatar or null; picking a row reports it through `chosen` (the owner
// decides what to store).
ComboBox {
    id: picker

    required property var library // a WebViewManager
    property var selection: null

    signal chosen(var avatar)

    readonly property var avatars: library ? library.avatars : []

    function currentRow() {
        return DevToolAvatars.indexOf(avatars, selection) + 1
    }

    model: ["None"].concat(avatars.map(avatar => avatar.avatarId))
    currentIndex: currentRow()
    onActivated: index => {
        // Activation sets currentIndex itself; the row follows `selection` again.
        currentIndex = Qt.binding(currentRow)
        chosen(index === 0 ? null : avatars[index - 1])
    }
    Accessible.name: "Avatar"
}
