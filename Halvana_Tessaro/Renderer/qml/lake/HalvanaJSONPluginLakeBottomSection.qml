pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tessaro.Renderer

// The bottom list that hangs below the lake: a divider and its components,
// at most 200 points high, measured so the notch grows by its height.
Item {
    id: root
    required property TessaroJSONPluginLakeModel model
    property real sectionWidth: 1
    property bool shown: false

    width: Math.max(1, sectionWidth)
    height: shown ? model.bottomSectionHeight(list.implicitHeight) : 0
    visible: opacity > 0.01
    opacity: shown ? 1 : 0
    Behavior on opacity { SpringAnimation { spring: 3.5; damping: 1; epsilon: 0.01 } }

    // Measured once the layout has settled, not at each step of it.
    function measure() {
        if (root.shown)
            root.model.bottomSectionMeasured(root.height, Screen.devicePixelRatio)
    }
    Timer {
        id: settled
        interval: 0
        onTriggered: root.measure()
    }
    onHeightChanged: settled.restart()
    onShownChanged: settled.restart()

    Item {
        y: 4
        width: parent.width
        height: Math.max(0, parent.height - 4)
        clip: true
        ColumnLayout {
            id: list
            objectName: "lakeBottomList"
            width: parent.width
            spacing: 8
            Rectangle {
                objectName: "lakeBottomDivider"
                Layout.fillWidth: true
                Layout.bottomMargin: 2
                implicitHeight: 1
                radius: 0.5
                color: Qt.rgba(1, 1, 1, 0.12)
            }
            Repeater {
                model: root.model.bottom
                delegate: HalvanaJSONPluginLakeNodeLoader {}
            }
        }
    }
}
