import QtQuick
import Murrowvane.Conversation

// The frosted surface as a circle, behind round icon buttons.
GlassRoundedRectangleBackground {
    cornerRadius: Math.min(width, height) / 2
}
