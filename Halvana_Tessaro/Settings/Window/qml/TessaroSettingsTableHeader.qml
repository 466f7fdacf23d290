pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// Column titles: the first takes the rest of the width, the others 62 each.
RowLayout {
    id: header
    property var columns: []
    property var widths: []
    // As the rows below it space their columns.
    property real columnSpacing: 10
    spacing: columnSpacing
    Layout.fillWidth: true
    Layout.leftMargin: 2
    Layout.rightMargin: 2
    Layout.bottomMargin: 5
    Repeater {
        model: header.columns
        delegate: Text {
            id: label
            required property string modelData
            required property int index
            text: label.modelData
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: header.palette.placeholderText
            horizontalAlignment: label.index === 0 ? Text.AlignLeft : Text.AlignHCenter
            Layout.fillWidth: label.index === 0
            Layout.preferredWidth: label.index === 0 ? -1 : (header.widths[label.index] || 62)
        }
    }
}
