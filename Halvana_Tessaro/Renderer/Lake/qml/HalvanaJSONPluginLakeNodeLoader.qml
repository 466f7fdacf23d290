import QtQuick
import QtQuick.Layouts
import Tessaro.Renderer

// One child of a stack or list: the node's view, made from the one shared
// component so the tree can hold itself; it tells the enclosing layout what
// it fills. Without a node (a list row not made yet) it shows nothing.
HalvanaJSONPluginLakeViewLoader {
    id: root
    required property HalvanaJSONPluginLakeNode modelData
    // Where the child sits across its column (or row).
    property int layoutAlignment: Qt.AlignLeft
    node: modelData
    view: HalvanaJSONPluginLakeViews.node
    Layout.fillWidth: modelData.fillsWidth
    Layout.fillHeight: modelData.fillsHeight
    Layout.alignment: layoutAlignment
    Layout.maximumWidth: modelData.kind === HalvanaJSONPluginLakeTypes.LakeComponentKind.spacer && modelData.layout.spacerLength >= 0
        ? modelData.layout.spacerLength : Infinity
    Layout.maximumHeight: modelData.kind === HalvanaJSONPluginLakeTypes.LakeComponentKind.spacer && modelData.layout.spacerLength >= 0
        ? modelData.layout.spacerLength : Infinity
}
