pragma ComponentBehavior: Bound
// Applies a simulated panel's effects to its content, keeping it hanging
// from the top edge as the notch panel hangs from the top of the screen.
import QtQuick
import Qt5Compat.GraphicalEffects
import HalvanaKit.Simulators

Item {
    id: root
    required property HalvanaSimulatorPanel panel
    default property alias content: logical.data

    width: panel.frame.visualWidth
    height: panel.frame.visualHeight

    Item {
        id: logical
        objectName: "logicalPanel"
        width: root.panel.frame.logicalWidth
        height: root.panel.frame.logicalHeight
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        opacity: root.panel.effects.opacity
        transform: [
            Scale {
                origin.x: root.panel.effects.skipOriginX * logical.width
                origin.y: logical.height / 2
                xScale: root.panel.effects.skipScaleX
            },
            Scale {
                origin.x: logical.width / 2
                yScale: root.panel.effects.gestureScaleY
            },
            Scale {
                origin.x: logical.width / 2
                xScale: root.panel.effects.centeredScaleX
                yScale: root.panel.effects.centeredScaleY
            }
        ]
        layer.enabled: root.panel.effects.blurRadius > 0
        layer.effect: FastBlur {
            radius: root.panel.effects.blurRadius * 4
            transparentBorder: true
        }
    }
}
