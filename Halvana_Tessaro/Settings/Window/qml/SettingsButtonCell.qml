import QtQuick
import QtQuick.Controls

TessaroSettingsControlCell {
    id: cell
    property string buttonTitle: "Open"
    property bool isDestructive: false
    signal action()

    Button {
        id: button
        objectName: "cellButton"
        text: cell.buttonTitle
        font.pixelSize: 11
        font.weight: Font.DemiBold
        implicitWidth: Math.max(60, implicitContentWidth + leftPadding + rightPadding)
        palette.buttonText: cell.isDestructive ? "#ff3b30" : cell.palette.buttonText
        contentItem: Text {
            text: cell.buttonTitle
            textFormat: Text.PlainText
            font: button.font
            color: cell.isDestructive ? "#ff3b30" : cell.palette.buttonText
            elide: Text.ElideMiddle
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: cell.action()
    }
}
