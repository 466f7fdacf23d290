import QtQuick
import Tessaro.Renderer

// Loads a lake view file for a node (Qt 6.4's Loader cannot create inline
// components bound to the file they are written in).
Loader {
    id: root
    property HalvanaJSONPluginLakeNode node
    property string file
    property string loadedFile
    property HalvanaJSONPluginLakeNode loadedNode
    function reload() {
        const file = root.node === null ? "" : root.file
        if (file === root.loadedFile && root.node === root.loadedNode)
            return
        root.loadedFile = file
        root.loadedNode = root.node
        if (file.length === 0)
            root.source = ""
        else
            root.setSource(file, {node: root.node})
    }
    onFileChanged: reload()
    onNodeChanged: reload()
    Component.onCompleted: reload()
}
