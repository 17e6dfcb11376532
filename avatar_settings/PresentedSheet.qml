import QtQuick
import Murrowvane.Ui

// A modal sheet made for one presentation and the avatar it shows. A sheet
// closed while its write still runs stays alive, hidden, with that avatar
// until the write has told its owner; then it goes. The next presentation
// gets a sheet of its own, so nothing of the old one is re-pointed or lost.
//   const sheet = component.createObject(parent, { avatar: storedAvatar }); sheet.present()
ModalSheet {
    id: sheet

    // A StoredAvatar, or null for a sheet that is about no avatar.
    property var avatar: null
    // The avatar's name as the owner knew it, or null.
    property var initialName: null
    // Set once presented: the view is also null while the sheet is made.
    property bool wasShown: false

    onAboutToShow: wasShown = true
    // The view is dropped once the sheet has closed and has nothing running.
    onViewChanged: if (wasShown && view === null && !visible) sheet.destroy()
}
