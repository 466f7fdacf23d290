import QtQuick
import HalvanaPlatform
import Tessaro.Renderer
import Tessaro.Motion

// The sneak peek's centre: a scrolling line, a live number or a timer; any
// other component is drawn as a side-slot glyph.
Item {
    id: root
    required property HalvanaJSONPluginComponentModel item
    property real slotWidth: 24
    readonly property int kind: item.centerKind

    HalvanaJSONPluginSlotLoader {
        anchors.fill: parent
        slotModel: root.item
        slotWidth: root.slotWidth
        viewWidth: root.width
        sourceComponent: {
            switch (root.kind) {
            case HalvanaJSONPluginComponentModel.CenterNumeric: return numericCenter
            case HalvanaJSONPluginComponentModel.CenterMarquee: return marqueeCenter
            case HalvanaJSONPluginComponentModel.CenterTimer: return timerCenter
            case HalvanaJSONPluginComponentModel.CenterSlot: return slotCenter
            default: return null
            }
        }
    }

    // Placed in an item the loader loads.
    component CenterMarquee: MarqueeTextAppKit {
        readonly property HalvanaJSONPluginSlotLoader host: parent ? parent.parent as HalvanaJSONPluginSlotLoader : null
        objectName: "centerMarquee"
        width: host.viewWidth
        height: host.slotModel.text.centerTextHeight
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        font: SystemFont.font(host.slotModel.text.marqueeFontSize, host.slotModel.text.marqueeWeight)
        color: host.slotModel.text.color
        speed: host.slotModel.text.marqueeSpeed
        delay: host.slotModel.text.marqueeDelay
        spacing: host.slotModel.text.marqueeSpacing
        fadeWidth: host.slotModel.text.marqueeFadeWidth
        isExplicit: false
        centersWhenFits: true
        externalHover: false
    }

    Component {
        id: numericCenter
        Item {
            id: numericBox
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            HalvanaJSONPluginNumericText {
                objectName: "centerNumeric"
                item: numericBox.host.slotModel
                width: numericBox.host.viewWidth
                height: numericBox.host.slotModel.text.centerTextHeight
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    Component {
        id: marqueeCenter
        Item {
            id: marqueeBox
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            CenterMarquee { text: marqueeBox.host.slotModel.text.text }
        }
    }
    Component {
        id: timerCenter
        Item {
            id: timerBox
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            Timer {
                interval: 1000
                repeat: true
                running: true
                triggeredOnStart: true
                onTriggered: timerBox.host.slotModel.refreshTime()
            }
            CenterMarquee { text: timerBox.host.slotModel.timerText }
        }
    }
    Component {
        id: slotCenter
        HalvanaJSONPluginSneakPeekComponentView {
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            item: host.slotModel
            slotWidth: host.slotWidth
        }
    }
}
