import QtQuick
import QtQuick.Controls

// A tooltip whose text is never read as markup. Long texts wrap instead of
// running past the window's edge.
ToolTip {
    id: tip
    delay: 500
    width: Math.min(implicitWidth, 340)
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: tip.palette.toolTipText
    }
}
