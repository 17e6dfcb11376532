pragma Singleton
import QtQuick

// The named text styles of the sheets and dialogs, in logical pixels: one
// place to tune how titles, captions and chips read.
QtObject {
    readonly property int title2: 20
    readonly property int title3: 16
    readonly property int headline: 13
    readonly property int body: 13
    readonly property int subheadline: 12
    readonly property int callout: 12
    readonly property int footnote: 11
    readonly property int caption: 11
    readonly property int caption2: 10
    readonly property int headlineWeight: Font.DemiBold
}
