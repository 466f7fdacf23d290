pragma ComponentBehavior: Bound
// The sneak peek: the compact strip with a wider band of content below it.
import QtQuick
import HalvanaKit.Simulators

HalvanaSimulatorVisualEffectContainer {
    id: root
    required property HalvanaSimulatorProvider provider
    property int panelShape: HalvanaSimulatorTypes.Shape.notch
    property bool isLiquidGlass: false
    property color panelColor: "black"
    property color separatorColor: Qt.rgba(1, 1, 1, 0.18)
    property halvanaSimulatorEffects simulation

    panel: HalvanaSimulatorPanel {
        provider: root.provider
        kind: HalvanaSimulatorTypes.Panel.sneakPeek
        panelShape: root.panelShape
        isLiquidGlass: root.isLiquidGlass
        simulation: root.simulation
    }

    HalvanaSimulatorOutline {
        width: root.panel.frame.logicalWidth
        height: root.panel.frame.logicalHeight
        path: root.panel.frame.outlinePath
        fill: root.panelColor
        Column {
            anchors.fill: parent
            Item {
                width: parent.width
                height: root.panel.sections.compactHeight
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
            Rectangle {
                objectName: "separator"
                anchors.horizontalCenter: parent.horizontalCenter
                width: root.panel.sections.separatorWidth
                height: 1
                color: root.separatorColor
            }
            Item {
                width: parent.width
                height: root.panel.sections.bandHeight
                clip: true
                HalvanaSimulatorViewLoader {
                    objectName: "bandView"
                    anchors.centerIn: parent
                    width: parent.width - 2 * root.panel.sections.bandPadding
                    height: parent.height
                    scale: root.panel.sections.bandScale
                    sourceComponent: root.provider.sneakPeek
                    context: root.panel.bandContext
                }
            }
        }
    }
}
