import QtQuick
import HalvanaKit.SlotViews
import HalvanaPlatform
import Tessaro.Renderer

// One compact slot, drawn by its component's type: text and timers through
// the kit's text slot, the rest placed as a symbol (left) or accessory (right).
Item {
    id: root
    property HalvanaJSONPluginCompactModel compact
    property HalvanaJSONPluginComponentModel item
    property int side: 0 // 0 left, 1 right
    readonly property int kind: item ? item.compactKind : HalvanaJSONPluginComponentModel.CompactEmpty
    readonly property real visualWidth: side === 0 ? compact.leftVisualWidth : compact.rightVisualWidth
    width: compact.geometry.sideSlotWidth
    height: compact.geometry.height

    Loader {
        anchors.fill: parent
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
            objectName: "compactText"
            geometry: root.compact.geometry
            side: root.side
            text: root.item.text
            fontSize: root.compact.textFontSize
            weight: root.item.compactTextWeight
            color: root.item.compactTextColor
            minimumScaleFactor: 0.82
            hasEdgePadding: false
            extraEdgePadding: 0
            countsDown: false
            numericTransition: root.item.compactNumericTransition
        }
    }
    Component {
        id: timerSlot
        LiveActivityCompactTextSlot {
            objectName: "compactTimer"
            geometry: root.compact.geometry
            side: root.side
            text: root.item.timerText
            fontSize: root.compact.textFontSize
            weight: SystemFont.Medium
            color: root.item.compactTimerColor
            minimumScaleFactor: 0.82
            hasEdgePadding: false
            extraEdgePadding: 0
            countsDown: root.item.countsDown
            numericTransition: true
            Timer {
                interval: 1000
                repeat: true
                running: true
                triggeredOnStart: true
                onTriggered: root.item.refreshTime()
            }
        }
    }
    Component {
        id: placedSlot
        LiveActivitySlotSymbol {
            geometry: root.compact.geometry
            side: root.side
            visualWidth: root.visualWidth
            extraPadding: root.side === 0 ? 0 : 4
            alignment: root.side === 0 ? Qt.AlignLeft : Qt.AlignRight
            Item {
                anchors.fill: parent
                Loader {
                    anchors.centerIn: parent
                    sourceComponent: {
                        switch (root.kind) {
                        case HalvanaJSONPluginComponentModel.CompactImage: return compactImage
                        case HalvanaJSONPluginComponentModel.CompactButton: return compactButton
                        case HalvanaJSONPluginComponentModel.CompactProgress: return compactProgress
                        default: return compactStatus
                        }
                    }
                }
            }
        }
    }
    Component {
        id: compactImage
        HalvanaJSONPluginImage { item: root.item }
    }
    Component {
        id: compactProgress
        HalvanaJSONPluginProgressView { item: root.item }
    }
    Component {
        id: compactStatus
        HalvanaJSONPluginStatusCircle { item: root.item }
    }
    Component {
        id: compactButton
        Loader {
            sourceComponent: root.item.buttonShape === 1 ? roundedButton : circleButton
        }
    }
    Component {
        id: roundedButton
        HalvanaJSONPluginRoundedRectButton { item: root.item }
    }
    Component {
        id: circleButton
        // Circle and plain buttons are both drawn as a status circle here.
        HalvanaJSONPluginPressEffect {
            objectName: "pluginCompactCircleButton"
            width: root.item.size
            height: root.item.size
            hasHalo: false
            pressedScale: 0.8
            circularHitArea: true
            helpText: root.item.helpText
            onActivated: root.item.tap()
            HalvanaJSONPluginStatusCircle { item: root.item; size: root.item.size }
        }
    }
}
