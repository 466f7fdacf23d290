pragma ComponentBehavior: Bound
// The compact live activity, the strip round the notch, as the notch draws it.
import QtQuick
import HalvanaKit.Simulators

HalvanaSimulatorVisualEffectContainer {
    id: root
    required property HalvanaSimulatorProvider provider
    property int panelShape: HalvanaSimulatorTypes.Shape.notch
    property bool isLiquidGlass: false
    property color panelColor: "black"
    property halvanaSimulatorEffects simulation

    panel: HalvanaSimulatorPanel {
        provider: root.provider
        kind: HalvanaSimulatorTypes.Panel.compact
        panelShape: root.panelShape
        isLiquidGlass: root.isLiquidGlass
        simulation: root.simulation
    }

    HalvanaSimulatorOutline {
        width: root.panel.frame.logicalWidth
        height: root.panel.frame.logicalHeight
        path: root.panel.frame.outlinePath
        fill: root.panelColor
        HalvanaSimulatorViewLoader {
            objectName: "compactView"
            anchors.centerIn: parent
            width: root.panel.sections.compactWidth
            height: root.panel.sections.compactHeight
            scale: root.panel.sections.compactScale
            sourceComponent: root.provider.compact
            context: root.panel.compactContext
        }
    }
}
