pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Tessaro.Motion
import Tessaro.Renderer

// A lake scroll area: scrolled by the wheel only (a Flickable would take
// mouse drags from the rows and bars inside it), edges faded where there is
// more to see, and the hovered scroll axis claimed while it can scroll.
Item {
    id: root
    objectName: "lakeScroll"
    required property HalvanaJSONPluginLakeNode node
    readonly property HalvanaJSONPluginLakeScrollModel area: node.scrollArea
    readonly property bool horizontal: area.horizontal

    implicitWidth: horizontal ? 0 : list.implicitWidth
    implicitHeight: root.node.layout.scrollHeight > 0 ? root.node.layout.scrollHeight : list.implicitHeight

    function measureVisible() { root.area.visibleLength = root.horizontal ? root.width : root.height }
    onWidthChanged: measureVisible()
    onHeightChanged: measureVisible()
    Component.onCompleted: measureVisible()
    Component.onDestruction: area.disappear()
    // A new axis is a new area: it measures itself again.
    onHorizontalChanged: {
        measureVisible()
        root.area.contentLength = root.horizontal ? row.implicitWidth : list.implicitHeight
    }

    HoverHandler {
        id: hover
        onHoveredChanged: root.area.hovering = hovered
    }
    WheelHandler {
        objectName: "lakeScrollWheel"
        target: null
        onWheel: (event) => {
            if (root.horizontal) {
                const delta = Math.abs(event.angleDelta.x) > 0 || Math.abs(event.pixelDelta.x) > 0
                    ? [event.angleDelta.x, event.pixelDelta.x] : [event.angleDelta.y, event.pixelDelta.y]
                flick.contentX = root.area.wheelTarget(delta[0], delta[1])
            } else {
                flick.contentY = root.area.wheelTarget(event.angleDelta.y, event.pixelDelta.y)
            }
        }
    }

    Item {
        id: viewport
        anchors.fill: parent
        // A layer, not a hidden source: the rows inside keep their input.
        layer.enabled: true
        layer.effect: OpacityMask { maskSource: mask }
        Flickable {
            id: flick
            objectName: "lakeScrollFlickable"
            anchors.fill: parent
            interactive: false
            clip: true
            contentWidth: root.horizontal ? row.implicitWidth : width
            contentHeight: root.horizontal ? height : list.implicitHeight
            onContentYChanged: if (!root.horizontal) root.area.offset = contentY
            onContentXChanged: if (root.horizontal) root.area.offset = contentX

            ColumnLayout {
                id: list
                visible: !root.horizontal
                width: flick.width
                spacing: root.node.layout.spacing
                onImplicitHeightChanged: if (!root.horizontal) root.area.contentLength = implicitHeight
                Component.onCompleted: if (!root.horizontal) root.area.contentLength = implicitHeight
                Repeater {
                    model: root.horizontal ? [] : root.node.children
                    delegate: HalvanaJSONPluginLakeNodeLoader { layoutAlignment: Qt.AlignLeft }
                }
            }
            RowLayout {
                id: row
                visible: root.horizontal
                height: flick.height
                spacing: root.node.layout.spacing
                onImplicitWidthChanged: if (root.horizontal) root.area.contentLength = implicitWidth
                Component.onCompleted: if (root.horizontal) root.area.contentLength = implicitWidth
                Repeater {
                    model: root.horizontal ? root.node.children : []
                    delegate: HalvanaJSONPluginLakeNodeLoader { layoutAlignment: Qt.AlignVCenter }
                }
            }
        }
    }

    // Shown where the mask is opaque; each fade dissolves the last 18 points.
    Item {
        id: mask
        anchors.fill: parent
        visible: false
        readonly property real topAlpha: top.value
        readonly property real bottomAlpha: bottom.value
        readonly property real topTarget: root.area.showsTopFade ? 0 : 1
        readonly property real bottomTarget: root.area.showsBottomFade ? 0 : 1
        TessaroAnimatedReal { id: top; value: 1 }
        TessaroAnimatedReal { id: bottom; value: 1 }
        onTopTargetChanged: top.animateTo(topTarget, TessaroViewAnimations.lakeScrollFade)
        onBottomTargetChanged: bottom.animateTo(bottomTarget, TessaroViewAnimations.lakeScrollFade)
        Component.onCompleted: { top.value = topTarget; bottom.value = bottomTarget }
        Rectangle {
            width: parent.width
            height: root.area.fadeLength
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, mask.topAlpha) }
                GradientStop { position: 1; color: "black" }
            }
        }
        Rectangle {
            y: root.area.fadeLength
            width: parent.width
            height: Math.max(0, parent.height - 2 * root.area.fadeLength)
            color: "black"
        }
        Rectangle {
            y: parent.height - height
            width: parent.width
            height: root.area.fadeLength
            gradient: Gradient {
                GradientStop { position: 0; color: "black" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, mask.bottomAlpha) }
            }
        }
    }
}
