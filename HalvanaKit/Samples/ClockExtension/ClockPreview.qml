// The sample's preview: the views its scenes show (ClockCompact.qml,
// ClockSneakPeek.qml, ClockExtra.qml beside this file), handed the
// simulator's state instead of the activity channel's; they map it
// themselves, as in the scenes. Open it with
//     halvana-simulator HalvanaKit/Samples/ClockExtension/ClockPreview.qml
import QtQuick
import HalvanaKit.Simulators

HalvanaSimulatorProvider {
    activityID: "com.halvana.samples.clock"
    size: HalvanaSimulatorTypes.Size.normal
    // What the sample posts as its state.
    state: ({ "time": "12:45:30" })

    compact: Component {
        ClockCompact {
            property halvanaSimulatorContext context
            activityState: context.state
            isLiquidGlass: context.isLiquidGlass
        }
    }
    sneakPeek: Component {
        ClockSneakPeek {
            property halvanaSimulatorContext context
            activityState: context.state
        }
    }
    extra: Component {
        ClockExtra {
            property halvanaSimulatorContext context
        }
    }
}
