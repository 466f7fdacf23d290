// The sample's preview: the views its scenes show (ClockCompact.qml,
// ClockSneakPeek.qml, ClockExtra.qml beside this file), fed from the
// simulator's context instead of the activity channel. Open it with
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
            text: context.state.time ?? ""
            isLiquidGlass: context.isLiquidGlass
        }
    }
    sneakPeek: Component {
        ClockSneakPeek {
            property halvanaSimulatorContext context
            time: context.state.time ?? ""
        }
    }
    extra: Component {
        ClockExtra {
            property halvanaSimulatorContext context
        }
    }
}
