pragma ComponentBehavior: Bound
import QtQuick
import Tessaro.Renderer

// One node of a plug-in lake: the drawing for its type inside its padding,
// with its context menu and drag over the padded area.
Item {
    id: root
    objectName: "lakeComponent"
    required property HalvanaJSONPluginLakeNode node

    readonly property Item drawing: body.item
    implicitWidth: (drawing ? drawing.implicitWidth : 0) + node.padding.leading + node.padding.trailing
    implicitHeight: (drawing ? drawing.implicitHeight : 0) + node.padding.top + node.padding.bottom

    // Context menu (secondary click) and drag out of the notch: each made
    // only for a node that has one (most have neither, and a big lake makes
    // dozens of nodes as it opens). The menu's area lies below the drawing,
    // so buttons inside keep their own presses.
    property MouseArea menuArea: null
    property Item dragArea: null
    readonly property bool hasContextMenu: node.hasContextMenu
    readonly property bool hasDrag: node.hasDrag
    onHasContextMenuChanged: makeHandlers()
    onHasDragChanged: makeHandlers()
    Component.onCompleted: makeHandlers()
    function makeHandlers() {
        if (hasContextMenu && menuArea === null)
            menuArea = menuAreaMaker.createObject(root) as MouseArea
        if (hasDrag && dragArea === null)
            dragArea = dragHandlerMaker.createObject(root) as Item
    }
    Component {
        id: menuAreaMaker
        MouseArea {
            id: menuArea
            objectName: "lakeContextMenuArea"
            z: -1
            anchors.fill: parent
            enabled: root.node.hasContextMenu
            visible: enabled
            acceptedButtons: Qt.RightButton
            onPressed: (mouse) => {
                const global = menuArea.mapToGlobal(mouse.x, mouse.y)
                root.node.showContextMenu(global)
            }
        }
    }
    // The drag's settings are given when one starts (set here they would
    // attach them to every node). Its handler sits in an item of its own
    // below the drawing, as the menu's area does: a handler made later is
    // not taken up by the item it is given to.
    Component {
        id: dragHandlerMaker
        Item {
            objectName: "lakeDragArea"
            z: -1
            anchors.fill: parent
            DragHandler {
                id: handler
                objectName: "lakeDragHandler"
                enabled: root.node.hasDrag
                target: null
                acceptedButtons: Qt.LeftButton
                // An automatic drag runs to its drop by itself; the handler only starts it.
                onActiveChanged: {
                    if (!active || root.Drag.active)
                        return
                    const data = root.node.dragMimeData()
                    if (Object.keys(data).length > 0) {
                        root.Drag.dragType = Drag.Automatic
                        root.Drag.supportedActions = Qt.CopyAction
                        root.Drag.mimeData = data
                        root.Drag.active = true
                    }
                }
            }
        }
    }

    HalvanaJSONPluginLakeViewLoader {
        id: body
        x: root.node.padding.leading
        y: root.node.padding.top
        // The drawing fills the padded area (a loader of a set size sizes
        // its item); its own implicit size sizes this view.
        width: Math.max(0, root.width - root.node.padding.leading - root.node.padding.trailing)
        height: Math.max(0, root.height - root.node.padding.top - root.node.padding.bottom)
        node: root.node
        view: HalvanaJSONPluginLakeViews.view(root.node.kind)
    }
}
