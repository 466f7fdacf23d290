import QtQuick
import "ClockState.js" as ClockState

// The compact activity: an orange dot on the left, the time on the right,
// clear of the notch's middle. It takes the state as posted and maps it
// itself (ClockState.js): the declaration hands it the activity's state,
// the preview the simulator's.
Item {
    id: compact
    // The state the activity carries.
    property var activityState
    property bool showsSeconds: true
    property bool isLiquidGlass: false
    readonly property string text: ClockState.shownTime(activityState, showsSeconds)

    Text {
        objectName: "clockText"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: compact.text
        textFormat: Text.PlainText
        color: compact.isLiquidGlass ? "#d8f0ff" : "white"
        font.pixelSize: 13
        font.bold: true
    }
    Rectangle {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 10
        height: 10
        radius: 5
        color: "#ff9f0a"
    }
}
