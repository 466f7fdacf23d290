import QtQuick
import QtQuick.Controls
import Tessaro.Motion

// A capsule switch in an accent colour.
Switch {
    id: control
    property color accentColor: "#32ade6"
    padding: 0
    spacing: 0
    implicitWidth: indicator.implicitWidth
    implicitHeight: indicator.implicitHeight
    indicator: Rectangle {
        implicitWidth: 38
        implicitHeight: 22
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: height / 2
        color: control.checked ? control.accentColor : "#d1d1d6"
        border.width: control.visualFocus ? 2 : 0
        border.color: control.palette.highlight
        Behavior on color { ColorAnimation { duration: 150 } }
        Rectangle {
            width: 18
            height: 18
            radius: 9
            y: 2
            x: knobX.value
            color: "white"
            border.color: "#33000000"
        }
    }
    contentItem: Item {}

    // The knob's place (the track is 38 wide, the knob 18, 2 from the edges) on the spring engine.
    readonly property real knobRestX: checked ? 38 - 18 - 2 : 2
    TessaroAnimatedReal { id: knobX }
    onKnobRestXChanged: knobX.animateTo(knobRestX, TessaroViewAnimations.settingsSwitch)
    Component.onCompleted: knobX.value = knobRestX
}
