import QtQuick

// The sneak peek: the time with a caption.
Item {
    id: peek
    property string time

    Text {
        anchors.centerIn: parent
        text: "Clock " + peek.time
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 12
    }
}
