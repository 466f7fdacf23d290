import QtQuick
import HalvanaKit.SlotViews
import HalvanaPlatform
import Tessaro.Renderer

// One compact slot, drawn by its component's type: text and timers through
// the kit's text slot, the rest placed as a symbol (left) or accessory (right).
Item {
    id: root
    required property HalvanaJSONPluginCompactModel compact
    required property HalvanaJSONPluginComponentModel item
    required property int side
    readonly property int kind: item.compactKind
    readonly property real visualWidth: side === LiveActivitySlotSides.Left ? compact.leftVisualWidth : compact.rightVisualWidth
    width: compact.geometry.sideSlotWidth
    height: compact.geometry.height

    HalvanaJSONPluginSlotLoader {
        anchors.fill: parent
        compact: root.compact
        slotModel: root.item
        side: root.side
        visualWidth: root.visualWidth
        placedContent: {
            switch (root.kind) {
            case HalvanaJSONPluginComponentModel.CompactImage: return compactImage
            case HalvanaJSONPluginComponentModel.CompactButton: return compactButton
            case HalvanaJSONPluginComponentModel.CompactProgress: return compactProgress
            default: return compactStatus
            }
        }
        buttonContent: root.item.buttonShape === HalvanaJSONPluginComponentModel.RoundedRectButton ? roundedButton : circleButton
        sourceComponent: {
            switch (root.kind) {
            case HalvanaJSONPluginComponentModel.CompactText: return textSlot
            case HalvanaJSONPluginComponentModel.CompactTimer: return timerSlot
            case HalvanaJSONPluginComponentModel.CompactImage:
            case HalvanaJSONPluginComponentModel.CompactButton:
            case HalvanaJSONPluginComponentModel.CompactProgress:
            case HalvanaJSONPluginComponentModel.CompactStatus: return placedSlot
            default: return null
            }
        }
    }

    Component {
        id: textSlot
        LiveActivityCompactTextSlot {
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            objectName: "compactText"
            geometry: host.compact.geometry
            side: host.side
            // Its own properties of the model: a new text re-reads the text alone.
            text: host.slotModel.compactText
            fontSize: host.compact.textFontSize
            weight: host.slotModel.compactWeight
            color: host.slotModel.compactColor
            minimumScaleFactor: host.slotModel.compactMinimumScale
            hasEdgePadding: false
            extraEdgePadding: 0
            countsDown: false
            numericTransition: host.slotModel.compactNumericTransition
        }
    }
    Component {
        id: timerSlot
        LiveActivityCompactTextSlot {
            id: timerText
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            objectName: "compactTimer"
            geometry: host.compact.geometry
            side: host.side
            text: host.slotModel.timerText
            fontSize: host.compact.textFontSize
            weight: SystemFont.Medium
            color: host.slotModel.text.compactTimerColor
            minimumScaleFactor: host.slotModel.text.compactMinimumScale
            hasEdgePadding: false
            extraEdgePadding: 0
            countsDown: host.slotModel.text.countsDown
            numericTransition: true
            Timer {
                interval: 1000
                repeat: true
                running: true
                triggeredOnStart: true
                onTriggered: timerText.host.slotModel.refreshTime()
            }
        }
    }
    Component {
        id: placedSlot
        LiveActivitySlotSymbol {
            id: placed
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            geometry: host.compact.geometry
            side: host.side
            visualWidth: host.visualWidth
            extraPadding: host.side === LiveActivitySlotSides.Left ? host.compact.leftExtraPadding : host.compact.rightExtraPadding
            alignment: host.side === LiveActivitySlotSides.Left ? Qt.AlignLeft : Qt.AlignRight
            Item {
                anchors.fill: parent
                HalvanaJSONPluginSlotLoader {
                    anchors.centerIn: parent
                    slotModel: placed.host.slotModel
                    buttonContent: placed.host.buttonContent
                    sourceComponent: placed.host.placedContent
                }
            }
        }
    }
    Component {
        id: compactImage
        HalvanaJSONPluginImage {
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            item: host.slotModel
        }
    }
    Component {
        id: compactProgress
        HalvanaJSONPluginProgressView {
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            item: host.slotModel
        }
    }
    Component {
        id: compactStatus
        HalvanaJSONPluginStatusCircle {
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            item: host.slotModel
        }
    }
    Component {
        id: compactButton
        HalvanaJSONPluginSlotLoader {
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            slotModel: host.slotModel
            sourceComponent: host.buttonContent
        }
    }
    Component {
        id: roundedButton
        HalvanaJSONPluginRoundedRectButton {
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            item: host.slotModel
        }
    }
    Component {
        id: circleButton
        // Circle and plain buttons are both drawn as a status circle here.
        HalvanaJSONPluginPressEffect {
            id: circle
            readonly property HalvanaJSONPluginSlotLoader host: parent as HalvanaJSONPluginSlotLoader
            objectName: "pluginCompactCircleButton"
            width: host.slotModel.size
            height: host.slotModel.size
            hasHalo: false
            circularHitArea: true
            helpText: host.slotModel.button.helpText
            onActivated: circle.host.slotModel.tap()
            HalvanaJSONPluginStatusCircle { item: circle.host.slotModel; size: circle.host.slotModel.size }
        }
    }
}
