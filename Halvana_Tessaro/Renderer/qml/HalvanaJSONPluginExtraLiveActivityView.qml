import QtQuick
import Tessaro.Renderer

// The extra capsule's content: one 17-point glyph.
Item {
    id: root
    objectName: "extraView"
    required property HalvanaJSONPluginActivity activity
    readonly property alias model: extra
    implicitWidth: 17
    implicitHeight: 17

    HalvanaJSONPluginExtraModel {
        id: extra
        activity: root.activity
    }
    HalvanaJSONPluginGlyphComponentView {
        objectName: "extraGlyph"
        anchors.centerIn: parent
        width: 17
        height: 17
        item: extra.glyph
    }
}
