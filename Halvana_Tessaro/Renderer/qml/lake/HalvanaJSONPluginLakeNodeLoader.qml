import QtQuick
import QtQuick.Layouts
import Tessaro.Renderer

// One child of a stack or list: the node's component view, loaded by file so
// the tree can hold itself; it tells the enclosing layout what it fills.
HalvanaJSONPluginLakeFileLoader {
    id: root
    required property HalvanaJSONPluginLakeNode modelData
    // 0 leading, 1 centre, 2 trailing (columns) / 0 top, 1 centre, 2 bottom (rows).
    property int crossAlignment: 0
    property bool inRow: false
    node: modelData
    file: "HalvanaJSONPluginLakeComponentView.qml"
    Layout.fillWidth: modelData.fillsWidth
    Layout.fillHeight: modelData.fillsHeight
    Layout.alignment: inRow
        ? (crossAlignment === 0 ? Qt.AlignTop : crossAlignment === 1 ? Qt.AlignVCenter : Qt.AlignBottom)
        : (crossAlignment === 0 ? Qt.AlignLeft : crossAlignment === 1 ? Qt.AlignHCenter : Qt.AlignRight)
    Layout.maximumWidth: modelData.kind === HalvanaJSONPluginLakeNode.Spacer && modelData.spacerLength >= 0
        ? modelData.spacerLength : Infinity
    Layout.maximumHeight: modelData.kind === HalvanaJSONPluginLakeNode.Spacer && modelData.spacerLength >= 0
        ? modelData.spacerLength : Infinity
}
