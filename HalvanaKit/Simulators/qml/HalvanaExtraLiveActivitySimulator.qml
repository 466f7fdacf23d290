pragma ComponentBehavior: Bound
// The extra live activity: a small capsule sized from the notch panel.
import QtQuick
import HalvanaKit.Simulators

HalvanaSimulatorVisualEffectContainer {
    id: root
    required property HalvanaSimulatorProvider provider
    property color panelColor: "black"
    property halvanaSimulatorEffects simulation

    panel: HalvanaSimulatorPanel {
        provider: root.provider
        kind: HalvanaSimulatorTypes.Panel.extra
        simulation: root.simulation
    }

    HalvanaSimulatorOutline {
        width: root.panel.frame.logicalWidth
        height: root.panel.frame.logicalHeight
        path: ""
        fill: root.panelColor
        HalvanaSimulatorViewLoader {
            objectName: "extraView"
            anchors.fill: parent
            sourceComponent: root.provider.extra
            context: root.panel.compactContext
        }
    }
}
