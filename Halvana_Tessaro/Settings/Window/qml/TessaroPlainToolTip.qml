import QtQuick
import QtQuick.Controls

// A tooltip whose text is never read as markup.
ToolTip {
    id: tip
    delay: 500
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: tip.palette.toolTipText
    }
}
