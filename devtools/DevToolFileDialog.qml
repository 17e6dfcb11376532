import QtQuick
import QtQuick.Dialogs
import QtCore
import Murrowvane.Devtools

// The tools' file dialog: it starts in a folder that exists, and chosenFile
// is the file the answer names (an absolute path typed as the name counts
// as it stands). Owners read chosenFile rather than selectedFile.
FileDialog {
    // A StandardPaths location to start in, when the folder exists.
    property int startLocation: StandardPaths.HomeLocation
    readonly property url chosenFile: DevToolFiles.chosenFile(currentFolder, selectedFile)

    currentFolder: DevToolFiles.startFolder(startLocation)
}
