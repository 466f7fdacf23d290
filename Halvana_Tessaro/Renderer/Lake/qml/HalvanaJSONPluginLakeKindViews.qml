import QtQuick
import Tessaro.Renderer

// The view of each kind of lake node (HalvanaJSONPluginLakeTypes), one
// component named as the kind is; HalvanaJSONPluginLakeViews makes this table
// once for the engine and its loaders hand each view its node as they make
// it. A new kind is one line here.
QtObject {
    readonly property Component node: Component { HalvanaJSONPluginLakeComponentView {} }

    // LakeComponentKind
    readonly property Component text: Component { HalvanaJSONPluginLakeText {} }
    readonly property Component timer: text
    readonly property Component slot: Component { HalvanaJSONPluginLakeSlotView {} }
    readonly property Component capsuleButton: Component { HalvanaJSONPluginLakeCapsuleButton {} }
    readonly property Component progressBar: Component { TessaroJSONPluginLakeProgressBar {} }
    readonly property Component vstack: Component { HalvanaJSONPluginLakeVStack {} }
    readonly property Component hstack: Component { HalvanaJSONPluginLakeHStack {} }
    readonly property Component zstack: Component { HalvanaJSONPluginLakeZStack {} }
    readonly property Component scroll: Component { HalvanaJSONPluginScrollView {} }
    readonly property Component spacer: Component { HalvanaJSONPluginLakeSpacer {} }

    // LakeSlotKind: what a slot draws.
    readonly property Component image: Component { HalvanaJSONPluginLakeImage {} }
    readonly property Component plainButton: Component { HalvanaJSONPluginLakePlainButton {} }
    readonly property Component statusFaceButton: Component { HalvanaJSONPluginLakeCircleButton {} }
    readonly property Component ringButton: Component { HalvanaJSONPluginLakeRingButton {} }
    readonly property Component progress: Component { HalvanaJSONPluginLakeProgressRing {} }
    readonly property Component status: Component { HalvanaJSONPluginLakeStatus {} }
}
