// A provider an author would write: a clock symbol on the left, the time on
// the right, and a sneak peek with a title.
import QtQuick
import HalvanaKit.SlotViews
import HalvanaKit.Simulators

HalvanaSimulatorProvider {
    activityID: "com.example.clock"
    size: HalvanaSimulatorTypes.Size.normal
    state: ({ "time": "12:45", "title": "Focus session" })

    compact: Component {
        Item {
            id: compactView
            property halvanaSimulatorContext context
            LiveActivitySlotLayout {
                anchors.centerIn: parent
                geometry: compactView.context.geometry
                // The symbol inset from the strip's outer edge.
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
                // Text grows from the right slot into the centre gap, as the notch lays it out.
                rightSlot: LiveActivityCompactTextSlot {
                    geometry: compactView.context.geometry
                    side: LiveActivitySlotSides.Right
                    text: compactView.context.state.time
                    color: "white"
                }
            }
        }
    }
    sneakPeek: Component {
        Item {
            property halvanaSimulatorContext context
            Text {
                anchors.centerIn: parent
                text: context.state.title
                textFormat: Text.PlainText
                color: context.textColor
                font.pixelSize: 13
            }
        }
    }
    extra: Component {
        Item {
            property halvanaSimulatorContext context
            Text {
                anchors.centerIn: parent
                text: context.state.time
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 10
            }
        }
    }
}
