import QtQuick
import HalvanaPlatform
import Tessaro.Renderer
import Tessaro.Settings

// The sneak peek's centre: a scrolling line, a live number or a timer; any
// other component is drawn as a side-slot glyph.
Item {
    id: root
    property HalvanaJSONPluginComponentModel item
    property real slotWidth: 24
    readonly property int kind: item ? item.centerKind : HalvanaJSONPluginComponentModel.CenterEmpty

    Loader {
        anchors.fill: parent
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

    component CenterMarquee: MarqueeTextAppKit {
        objectName: "centerMarquee"
        width: root.width
        height: 14
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        font: SystemFont.font(root.item.marqueeFontSize, root.item.marqueeWeight)
        color: root.item.textColor
        speed: root.item.marqueeSpeed
        delay: 0.6
        spacing: root.item.marqueeSpacing
        fadeWidth: 10
        isExplicit: false
        centersWhenFits: true
        externalHover: false
    }

    Component {
        id: numericCenter
        Item {
            HalvanaJSONPluginNumericText {
                objectName: "centerNumeric"
                item: root.item
                width: root.width
                height: 14
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    Component {
        id: marqueeCenter
        Item {
            CenterMarquee { text: root.item.text }
        }
    }
    Component {
        id: timerCenter
        Item {
            Timer {
                interval: 1000
                repeat: true
                running: true
                triggeredOnStart: true
                onTriggered: root.item.refreshTime()
            }
            CenterMarquee { text: root.item.timerText }
        }
    }
    Component {
        id: slotCenter
        HalvanaJSONPluginSneakPeekComponentView { item: root.item; slotWidth: root.slotWidth }
    }
}
