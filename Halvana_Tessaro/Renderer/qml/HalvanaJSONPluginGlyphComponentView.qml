import QtQuick
import HalvanaPlatform
import Tessaro.Renderer

// One glyph of a sneak-peek side slot or of the extra capsule.
Item {
    id: root
    required property HalvanaJSONPluginComponentModel item
    readonly property int kind: item.glyphKind
    implicitWidth: loader.item ? (loader.item as Item).width : 0
    implicitHeight: loader.item ? (loader.item as Item).height : 0

    HalvanaJSONPluginSlotLoader {
        id: loader
        anchors.centerIn: parent
        slotModel: root.item
        viewWidth: root.width
        viewHeight: root.height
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
        HalvanaJSONPluginNumericText {
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            item: host.slotModel
            width: host.viewWidth
            height: host.viewHeight
        }
    }
    Component {
        id: textGlyph
        Text {
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            objectName: "glyphText"
            // As wide as the slot it sits in (the capsule's is 17 points).
            width: host.viewWidth > 0 ? host.viewWidth : host.slotModel.size
            height: host.viewHeight > 0 ? host.viewHeight : host.slotModel.size
            text: host.slotModel.text.glyphText
            textFormat: Text.PlainText
            font: SystemFont.font(host.slotModel.text.glyphFontSize, SystemFont.Bold)
            color: host.slotModel.text.glyphColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: host.slotModel.text.glyphMinimumFontSize
        }
    }
    Component {
        id: imageGlyph
        HalvanaJSONPluginImage {
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            item: host.slotModel
        }
    }
    Component {
        id: plainGlyph
        HalvanaJSONPluginPlainButton {
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            item: host.slotModel
        }
    }
    Component {
        id: roundedGlyph
        HalvanaJSONPluginRoundedRectButton {
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            item: host.slotModel
        }
    }
    Component {
        id: circleGlyph
        HalvanaJSONPluginCircleButton {
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            item: host.slotModel
        }
    }
    Component {
        id: progressGlyph
        HalvanaJSONPluginProgressView {
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            item: host.slotModel
        }
    }
    Component {
        id: statusGlyph
        HalvanaJSONPluginStatusCircle {
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            item: host.slotModel
        }
    }
}
