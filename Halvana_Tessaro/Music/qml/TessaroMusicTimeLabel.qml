pragma ComponentBehavior: Bound
import QtQuick

// A time such as "1:02:03" with every digit in a cell of one width, so the
// label does not jitter as the seconds change.
Row {
    id: root
    property string text
    property real pixelSize: 10
    property color color: Qt.rgba(0.56, 0.56, 0.58, 0.9)

    FontMetrics {
        id: metrics
        font.pixelSize: root.pixelSize
    }
    Repeater {
        model: root.text.split("")
        delegate: Text {
            required property string modelData
            width: modelData === ":" ? metrics.advanceWidth(":") : metrics.advanceWidth("0")
            horizontalAlignment: Text.AlignHCenter
            text: modelData
            textFormat: Text.PlainText
            font.pixelSize: root.pixelSize
            color: root.color
        }
    }
}
