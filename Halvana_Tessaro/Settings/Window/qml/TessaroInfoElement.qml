import QtQuick
import QtQuick.Layouts
import Tessaro.SettingsWindow

// Icon, title and a paragraph ending in "Learn more..."; a tap anywhere on
// the paragraph runs `learnMore`.
RowLayout {
    id: element
    property color accentColor: "#38b8ff"
    property string symbolName: "puzzlepiece.fill"
    property string title
    property string paragraph
    signal learnMore()
    spacing: 14
    Layout.fillWidth: true
    Layout.topMargin: 2
    Layout.bottomMargin: 2

    Rectangle {
        implicitWidth: 32
        implicitHeight: 32
        radius: 6
        Layout.alignment: Qt.AlignTop
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.lighter(element.accentColor, 1.15) }
            GradientStop { position: 1; color: element.accentColor }
        }
        Image {
            anchors.centerIn: parent
            width: 15
            height: 15
            sourceSize.width: 30; sourceSize.height: 30
            source: TessaroSettingsSymbols.white(element.symbolName)
        }
    }
    ColumnLayout {
        spacing: 5
        Layout.fillWidth: true
        Text {
            text: element.title
            textFormat: Text.PlainText
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: element.palette.windowText
        }
        Text {
            objectName: "learnMoreParagraph"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: 13
            // Our own fixed texts only: the colour run needs rich text.
            textFormat: Text.StyledText
            text: "<font color=\"" + element.palette.placeholderText + "\">" + element.paragraph + "</font>"
                  + "<font color=\"" + element.accentColor + "\"><b>Learn more...</b></font>"
            TapHandler { onTapped: element.learnMore() }
        }
    }
}
