import QtQuick
import Murrowvane.Ui

// The content of a window whose view another part of the application
// provides later: the window's plain background.
Rectangle {
    color: SystemColors.dark ? "#1f1f22" : "#ececef"
}
