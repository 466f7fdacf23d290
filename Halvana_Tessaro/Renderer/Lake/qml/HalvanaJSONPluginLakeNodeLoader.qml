import QtQuick
import QtQuick.Layouts
import Tessaro.Renderer

// One child of a stack or list: the node's component view, loaded by file so
// the tree can hold itself; it tells the enclosing layout what it fills.
HalvanaJSONPluginLakeFileLoader {
    id: root
    required property HalvanaJSONPluginLakeNode modelData
    // Where the child sits across its column (or row).
    property int layoutAlignment: Qt.AlignLeft
    node: modelData
    file: "HalvanaJSONPluginLakeComponentView.qml"
    Layout.fillWidth: modelData.fillsWidth
    Layout.fillHeight: modelData.fillsHeight
    Layout.alignment: layoutAlignment
    Layout.maximumWidth: modelData.kind === HalvanaJSONPluginLakeTypes.LakeComponentKind.spacer && modelData.layout.spacerLength >= 0
        ? modelData.layout.spacerLength : Infinity
    Layout.maximumHeight: modelData.kind === HalvanaJSONPluginLakeTypes.LakeComponentKind.spacer && modelData.layout.spacerLength >= 0
        ? modelData.layout.spacerLength : Infinity
}
