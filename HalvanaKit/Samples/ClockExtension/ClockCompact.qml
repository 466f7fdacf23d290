import QtQuick

// The compact activity: an orange dot on the left, the time on the right,
// clear of the notch's middle. The declaration feeds it from the activity's
// state, the preview from the simulator's.
Item {
    id: compact
    // The time the activity carries.
    property string text
    property bool isLiquidGlass: false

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
