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

    width: panel.visualWidth
    height: panel.visualHeight

    Item {
        id: logical
        objectName: "logicalPanel"
        width: root.panel.logicalWidth
        height: root.panel.logicalHeight
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        opacity: root.panel.opacity
        transform: [
            Scale {
                origin.x: root.panel.skipOriginX * logical.width
                origin.y: logical.height / 2
                xScale: root.panel.skipScaleX
            },
            Scale {
                origin.x: logical.width / 2
                yScale: root.panel.gestureScaleY
            },
            Scale {
                origin.x: logical.width / 2
                xScale: root.panel.centeredScaleX
                yScale: root.panel.centeredScaleY
            }
        ]
        layer.enabled: root.panel.blurRadius > 0
        layer.effect: FastBlur {
            radius: root.panel.blurRadius * 4
            transparentBorder: true
        }
    }
}
