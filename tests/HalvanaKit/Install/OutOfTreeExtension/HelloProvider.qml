// The extension's preview for the simulator: a dot on the left, a word on the right.
import QtQuick
import HalvanaKit.SlotViews
import HalvanaKit.Simulators

HalvanaSimulatorProvider {
    activityID: "com.example.hello"
    size: HalvanaSimulatorTypes.Size.normal
    state: ({ "word": "Hello" })

    compact: Component {
        Item {
            id: compactView
            property halvanaSimulatorContext context
            Component.onCompleted: console.info("hello provider shown")
            LiveActivitySlotLayout {
                anchors.centerIn: parent
                geometry: compactView.context.geometry
                leftSlot: LiveActivitySlotSymbol {
                    geometry: compactView.context.geometry
                    side: LiveActivitySlotSides.Left
                    Rectangle {
                        anchors.centerIn: parent
                        width: compactView.context.geometry.compactSymbolVisualWidth
                        height: width
                        radius: width / 2
                        color: "#34c759"
                    }
                }
            }
        }
    }
}
