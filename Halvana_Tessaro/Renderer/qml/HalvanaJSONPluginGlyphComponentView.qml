import QtQuick
import HalvanaPlatform
import Tessaro.Renderer

// One glyph of a sneak-peek side slot or of the extra capsule.
Item {
    id: root
    property HalvanaJSONPluginComponentModel item
    readonly property int kind: item ? item.glyphKind : HalvanaJSONPluginComponentModel.GlyphEmpty
    implicitWidth: loader.item ? loader.item.width : 0
    implicitHeight: loader.item ? loader.item.height : 0

    Loader {
        id: loader
        anchors.centerIn: parent
        sourceComponent: {
            switch (root.kind) {
            case HalvanaJSONPluginComponentModel.GlyphNumeric: return numericGlyph
            case HalvanaJSONPluginComponentModel.GlyphText: return textGlyph
            case HalvanaJSONPluginComponentModel.GlyphImage: return imageGlyph
            case HalvanaJSONPluginComponentModel.GlyphPlainButton: return plainGlyph
            case HalvanaJSONPluginComponentModel.GlyphRoundedRectButton: return roundedGlyph
            case HalvanaJSONPluginComponentModel.GlyphCircleButton: return circleGlyph
            case HalvanaJSONPluginComponentModel.GlyphProgress: return progressGlyph
            case HalvanaJSONPluginComponentModel.GlyphTimer:
            case HalvanaJSONPluginComponentModel.GlyphStatus: return statusGlyph
            default: return null
            }
        }
    }

    Component {
        id: numericGlyph
        HalvanaJSONPluginNumericText { item: root.item; width: root.width; height: root.height }
    }
    Component {
        id: textGlyph
        Text {
            objectName: "glyphText"
            // As wide as the slot it sits in (the capsule's is 17 points).
            width: root.width > 0 ? root.width : root.item.size
            height: root.height > 0 ? root.height : root.item.size
            text: root.item.glyphText
            textFormat: Text.PlainText
            font: SystemFont.font(root.item.glyphFontSize, SystemFont.Bold)
            color: root.item.glyphTextColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: root.item.glyphMinimumFontSize
        }
    }
    Component {
        id: imageGlyph
        HalvanaJSONPluginImage { item: root.item }
    }
    Component {
        id: plainGlyph
        HalvanaJSONPluginPlainButton {
            item: root.item
            onActivated: root.item.tap()
        }
    }
    Component {
        id: roundedGlyph
        HalvanaJSONPluginRoundedRectButton { item: root.item }
    }
    Component {
        id: circleGlyph
        HalvanaJSONPluginCircleButton { item: root.item }
    }
    Component {
        id: progressGlyph
        HalvanaJSONPluginProgressView { item: root.item }
    }
    Component {
        id: statusGlyph
        HalvanaJSONPluginStatusCircle { item: root.item }
    }
}
