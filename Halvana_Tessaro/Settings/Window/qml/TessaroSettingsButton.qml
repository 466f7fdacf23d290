import QtQuick
import QtQuick.Controls
import Tessaro.Motion

// A rounded button that brightens and grows under the pointer and shrinks
// while pressed. A symbol wins over the text.
AbstractButton {
    id: button
    property string symbolUrl
    property color customColor: "transparent"
    property color customTextColor: palette.buttonText
    property int customTextWeight: Font.Normal
    property bool hasCustomColor: customColor.a > 0
    implicitHeight: 40
    implicitWidth: 80
    focusPolicy: Qt.StrongFocus
    scale: shownScale.value
    TessaroAnimatedReal { id: shownScale; value: 1 }
    // Held down it shrinks; under the pointer it grows; each on its own spring.
    onPressedChanged: shownScale.animateTo(pressed ? 0.9 : (hovered ? 1.07 : 1.0), pressed ? TessaroViewAnimations.settingsButtonPress
                                                                                           : TessaroViewAnimations.settingsButtonRelease)
    onHoveredChanged: if (!pressed) shownScale.animateTo(hovered ? 1.07 : 1.0, TessaroViewAnimations.settingsButtonHover)

    background: Rectangle {
        radius: 9
        color: {
            const base = button.hasCustomColor ? button.customColor : Qt.rgba(0.5, 0.5, 0.5, 0.25)
            return button.hovered ? Qt.darker(base, button.hasCustomColor ? 1.1 : 1.3) : base
        }
        border.width: button.visualFocus ? 2 : 1
        border.color: button.visualFocus ? button.palette.highlight : Qt.rgba(0.5, 0.5, 0.5, 0.4)
    }
    contentItem: Item {
        Image {
            visible: button.symbolUrl.length > 0
            anchors.centerIn: parent
            width: 17
            height: 17
            sourceSize.width: 34; sourceSize.height: 34
            source: button.symbolUrl
        }
        Text {
            visible: button.symbolUrl.length === 0
            anchors.centerIn: parent
            text: button.text
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: button.customTextWeight
            color: button.customTextColor
        }
    }
}
