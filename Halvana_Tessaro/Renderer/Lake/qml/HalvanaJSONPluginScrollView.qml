pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Tessaro.Effects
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
    implicitHeight: root.node.layout.scrollHeight > 0 ? root.node.layout.scrollHeight
                    : horizontal ? row.implicitHeight : list.implicitHeight

    function measureVisible() { root.area.visibleLength = root.horizontal ? root.width : root.height }
    // The first rows wait for the list's own length, which the lake's layout
    // gives before the frame that shows it: the lake's column around it
    // would take in rows hidden under the header. Rows first: the area
    // measures what they will hold once laid out. Later sizes and offsets
    // change while the layouts are at work: the rows they bring into view
    // come when they are done.
    property bool rowsStarted: false
    function hasLength(): bool { return (root.horizontal ? root.width : root.height) > 0 }
    function startRows() {
        if (rowsStarted)
            return
        rowsStarted = true
        maker.start(root)
    }
    function sizeChanged() {
        measureVisible()
        if (!rowsStarted && hasLength())
            startRows()
        else
            laidOut.restart()
    }
    onWidthChanged: sizeChanged()
    onHeightChanged: sizeChanged()
    Component.onCompleted: {
        measureVisible()
        if (hasLength())
            startRows()
    }
    // A list no layout gives a length of its own (it has only its rows'):
    // made after the first frame, bounded by its clip.
    Connections {
        target: root.rowsStarted ? null : root.Window.window
        function onFrameSwapped() { root.startRows() }
    }

    // A row of the list. Rows are made in order: those in view (and one
    // past the fade at its end) at once, the rest as the wheel brings the
    // view near them, so a long list costs its opening only what it shows. A
    // row not made yet takes no room (nor spacing) and lies past the visible end.
    component ListRow: HalvanaJSONPluginLakeNodeLoader {
        required property int index
        readonly property bool made: index < maker.madeRows
        node: made ? modelData : null
        visible: made
        // A row scrolled out of view is not drawn: the renderer draws every
        // clipped item anyway, a batch each, at every frame (the timers' rolls
        // draw many a second). Not `visible`: the layout would close up.
        readonly property real reach: root.area.fadeLength
        opacity: (root.horizontal
                  ? x + width >= flick.contentX - reach && x <= flick.contentX + flick.width + reach
                  : y + height >= flick.contentY - reach && y <= flick.contentY + flick.height + reach) ? 1 : 0
    }
    readonly property Repeater rows: horizontal ? rowItems : listRows
    HalvanaJSONPluginLakeRowMaker {
        id: maker
        area: root.area
        spacing: root.node.layout.spacing
        viewLength: root.horizontal ? root.width : root.height
        offset: root.horizontal ? flick.contentX : flick.contentY
        count: root.rows.count
    }
    Timer {
        id: laidOut
        interval: 0
        onTriggered: if (root.rowsStarted) maker.makeRowsInView()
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
                flick.contentX = maker.wheelTarget(delta[0], delta[1])
            } else {
                flick.contentY = maker.wheelTarget(event.angleDelta.y, event.pixelDelta.y)
            }
        }
    }

    Item {
        id: viewport
        objectName: "lakeScrollViewport"
        anchors.fill: parent
        // A layer, not a hidden source: the rows inside keep their input.
        // Only while an edge fades: a list that fits is drawn as it is. The
        // fade is worked out where the layer is drawn: no mask to draw or read.
        layer.enabled: edges.topAlpha < 1 || edges.bottomAlpha < 1
        // Named apart from the effect's own `fade`, which would hide it here.
        layer.effect: EdgeFade {
            topAlpha: edges.topAlpha
            bottomAlpha: edges.bottomAlpha
            fadeLength: root.area.fadeLength
        }
        Flickable {
            id: flick
            objectName: "lakeScrollFlickable"
            anchors.fill: parent
            interactive: false
            clip: true
            contentWidth: root.horizontal ? row.implicitWidth : width
            contentHeight: root.horizontal ? height : list.implicitHeight
            onContentYChanged: if (!root.horizontal) { root.area.offset = contentY; laidOut.restart() }
            onContentXChanged: if (root.horizontal) { root.area.offset = contentX; laidOut.restart() }

            ColumnLayout {
                id: list
                visible: !root.horizontal
                width: flick.width
                spacing: root.node.layout.spacing
                onImplicitHeightChanged: if (!root.horizontal) root.area.contentLength = implicitHeight
                Component.onCompleted: if (!root.horizontal) root.area.contentLength = implicitHeight
                Repeater {
                    id: listRows
                    model: root.horizontal ? [] : root.node.children
                    delegate: ListRow { layoutAlignment: Qt.AlignLeft }
                    onItemAdded: (index, item) => maker.rowAdded(index, item)
                    onItemRemoved: (index, item) => maker.rowRemoved(item)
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
                    id: rowItems
                    model: root.horizontal ? root.node.children : []
                    delegate: ListRow { layoutAlignment: Qt.AlignVCenter }
                    onItemAdded: (index, item) => maker.rowAdded(index, item)
                    onItemRemoved: (index, item) => maker.rowRemoved(item)
                }
            }
        }
    }

    // Each fade dissolves the last 18 points: the alpha at each edge, moving
    // on the fade's spring when an edge starts or stops fading.
    Item {
        id: edges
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
    }
}
