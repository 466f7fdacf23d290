import QtQuick
import HalvanaKit.SlotViews
import HalvanaPlatform

// One line of fitted text: shrinks down to minimumScaleFactor, then truncates.
Text {
    id: root
    property halvanaSlotGeometry geometry
    property real fontSize: geometry.compactTextFontSize
    property int weight: SystemFont.Semibold
    property real minimumScaleFactor: 0.7
    property bool countsDown: false
    property bool numericTransition: false
    // Digits change with a short roll when a numeric transition is asked for.
    readonly property bool animatesDigits: countsDown || numericTransition

    height: geometry.height
    textFormat: Text.PlainText
    maximumLineCount: 1
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
    verticalAlignment: Text.AlignVCenter
    font: SystemFont.font(fontSize, weight)
    fontSizeMode: Text.HorizontalFit
    minimumPixelSize: Math.max(1, Math.floor(fontSize * minimumScaleFactor))
    color: "white"
}
