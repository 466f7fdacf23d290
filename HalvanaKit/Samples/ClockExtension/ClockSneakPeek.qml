import QtQuick
import "ClockState.js" as ClockState

// The sneak peek: the time with a caption, mapped from the state as the
// compact view maps it.
Item {
    id: peek
    // The state the activity carries.
    property var activityState
    property bool showsSeconds: true
    readonly property string time: ClockState.shownTime(activityState, showsSeconds)

    Text {
        anchors.centerIn: parent
        text: "Clock " + peek.time
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 12
    }
}
