import QtQuick
import Tessaro.Motion
import QtQuick.Controls
import QtQuick.Layouts

// The run state: symbol and title in the state's colour, the detail as tooltip.
Item {
    id: badge
    property string title
    property string symbolUrl
    property color color: "gray"
    property string tooltip
    // What its tool tip keeps clear of: the row it sits in, by default itself.
    property Item tooltipClearOf: badge
    implicitWidth: 92
    implicitHeight: 20

    RowLayout {
        anchors.centerIn: parent
        spacing: 4
        Image {
            source: badge.symbolUrl
            sourceSize.width: 24; sourceSize.height: 24
            Layout.preferredWidth: 12
            Layout.preferredHeight: 12
        }
        Text {
            objectName: "statusTitle"
            text: badge.title
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: badge.color.a > 0 ? badge.color : badge.palette.placeholderText
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 9
        }
    }
    HoverHandler { id: hover }
    TessaroToolTip {
        delay: 500
        shown: hover.hovered
        text: badge.tooltip
        clearOf: badge.tooltipClearOf
    }
}
