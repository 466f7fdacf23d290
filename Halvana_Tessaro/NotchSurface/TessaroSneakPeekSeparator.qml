import QtQuick
import Tessaro.Motion

// The line under the compact strip of a sneak peek: collapses, then grows
// from its centre on the sneak peek's opening spring after a short wait,
// whenever it comes on screen, gets a new width or shows another activity
// (`resetID`).
Item {
    id: root
    property real targetWidth: 0
    property int growthDelayMs: 400
    property string resetID
    readonly property bool isExpanded: line.target > 0
    height: 1

    TessaroAnimatedReal {
        id: line
    }
    Rectangle {
        objectName: "separatorLine"
        anchors.horizontalCenter: parent.horizontalCenter
        height: 1
        width: Math.max(0, line.value)
        color: Qt.rgba(1, 1, 1, 0.16)
    }
    function restart() {
        line.value = 0
        grow.restart()
    }
    Timer {
        id: grow
        interval: root.growthDelayMs
        onTriggered: line.animateTo(root.targetWidth, TessaroNotchAnimations.sneakPeekOpenAnimation)
    }
    onTargetWidthChanged: restart()
    onResetIDChanged: restart()
    Component.onCompleted: restart()
}
