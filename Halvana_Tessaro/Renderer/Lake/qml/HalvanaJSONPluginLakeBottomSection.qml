pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tessaro.Effects
import Tessaro.Motion
import Tessaro.Renderer

// The bottom list that hangs below the lake: a divider and its components,
// at most 200 points high, measured so the notch grows by its height.
Item {
    id: root
    required property HalvanaJSONPluginLakeModel model
    property real sectionWidth: 1
    property bool shown: false

    width: Math.max(1, sectionWidth)
    // A removed section keeps its height and its last components (the model
    // holds them) while it blurs out.
    height: shown || visible ? model.bottomSectionHeight(list.implicitHeight) : 0
    visible: presence.value > 0.01
    // Inserted and removed with a blur and a fade: the content's blurred copy
    // cross-fades with its presence (an animated radius would rebuild the
    // effect at every frame).
    readonly property real presenceValue: presence.value
    TessaroAnimatedReal { id: presence }
    onVisibleChanged: if (!visible && !shown) model.bottomSectionGone()
    Component.onCompleted: if (shown) presence.animateTo(1, TessaroViewAnimations.lakeBottomSectionTransition)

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
    onShownChanged: {
        presence.animateTo(shown ? 1 : 0, TessaroViewAnimations.lakeBottomSectionTransition)
        settled.restart()
    }

    // Made only while the section comes or goes. A repeater of one, not a
    // Loader: Qt 6.4 will not make a bound component from a Loader, and the
    // blur never showed.
    Repeater {
        model: root.presenceValue < 0.99 && root.visible ? 1 : 0
        delegate: FastBlur {
            objectName: "lakeBottomBlur"
            anchors.fill: content
            z: 1
            source: content
            radius: 12
            opacity: Math.min(1, Math.max(0, 1 - root.presenceValue)) * root.presenceValue * 2
        }
    }
    Item {
        id: content
        y: 4
        width: parent.width
        height: Math.max(0, parent.height - 4)
        clip: true
        opacity: root.presenceValue
        // Down-up: it grows into place as it comes and shrinks as it goes.
        scale: 0.96 + 0.04 * root.presenceValue
        transformOrigin: Item.Top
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
