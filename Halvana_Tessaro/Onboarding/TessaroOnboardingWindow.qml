pragma ComponentBehavior: Bound
// The welcome window: icon, name, one line and Done, entering with a spring.
// Frameless and translucent where a compositor draws its rounded corners.
import QtQuick
import QtQuick.Window
import Tessaro.Effects
import HalvanaPlatform
import Tessaro.Onboarding

Window {
    id: window
    required property TessaroOnboardingView view

    title: "Halvana Tessaro"
    width: 400
    height: 500
    minimumWidth: 400
    maximumWidth: 400
    minimumHeight: 500
    maximumHeight: 500
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: window.view.translucent ? "transparent" : "#1c1c1e"
    x: (Screen.width - width) / 2 + Screen.virtualX
    y: (Screen.height - height) / 2 + Screen.virtualY

    Rectangle {
        id: background
        objectName: "background"
        anchors.fill: parent
        radius: window.view.cornerRadius
        color: Qt.rgba(0.11, 0.11, 0.12, window.view.translucent ? 0.94 : 1)

        MouseArea {
            anchors.fill: parent
            onPressed: window.startSystemMove()
        }
    }

    FastBlur {
        anchors.fill: stack
        source: stack
        radius: 14
        transformOrigin: Item.Center
        scale: stack.scale
        opacity: Math.max(0, 1 - window.view.presentation.value) * stack.opacity
        visible: window.view.presentation.value < 0.999
    }

    Column {
        id: stack
        objectName: "stack"
        anchors.centerIn: parent
        width: parent.width - 2 * 44
        spacing: 22
        transformOrigin: Item.Center
        scale: 0.1 + 0.9 * window.view.presentation.value
        opacity: 0.2 + 0.8 * Math.min(1, Math.max(0, window.view.presentation.value))
        Component.onCompleted: window.view.appeared()

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 230
            height: 230
            source: "qrc:/qt/qml/Tessaro/Onboarding/HalvanaTessaroIcon.svg"
            sourceSize.width: 460
            sourceSize.height: 460
            smooth: true
            layer.enabled: true
            layer.effect: DropShadow {
                color: Qt.rgba(0, 0, 0, 0.18)
                radius: 24
                verticalOffset: 12
            }
        }

        Column {
            width: parent.width
            spacing: 8
            Text {
                objectName: "title"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Halvana Tessaro"
                textFormat: Text.PlainText
                color: "white"
                font.family: SystemFont.family
                font.pixelSize: 30
                font.bold: true
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.floor(30 * 0.82)
                elide: Text.ElideRight
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(250, parent.width)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Create, preview, and polish Halvana Plugins"
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.62)
                font.family: SystemFont.family
                font.pixelSize: 16
                lineHeightMode: Text.FixedHeight
                lineHeight: 16 * 1.2 + 2
            }
        }

        Item {
            width: parent.width
            height: 44 + 4
            Rectangle {
                id: doneButton
                objectName: "doneButton"
                anchors.bottom: parent.bottom
                width: parent.width
                height: 44
                radius: 8
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.hsla(0.59, 1, 0.58 - 0.08 * window.view.doneHover.value, 1) }
                    GradientStop { position: 1; color: Qt.hsla(0.59, 1, 0.48 - 0.08 * window.view.doneHover.value, 1) }
                }
                Text {
                    anchors.centerIn: parent
                    text: "Done"
                    textFormat: Text.PlainText
                    color: "white"
                    font.family: SystemFont.family
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onContainsMouseChanged: window.view.setDoneHovered(containsMouse)
                    onClicked: window.view.done()
                }
            }
        }
    }
}
