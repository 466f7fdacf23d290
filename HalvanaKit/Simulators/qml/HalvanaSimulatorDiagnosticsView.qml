pragma ComponentBehavior: Bound
// The numbers under a section; every text comes from C++.
import QtQuick
import HalvanaKit.Simulators

Rectangle {
    id: root
    required property halvanaSimulatorDiagnostics diagnostics

    implicitWidth: rows.implicitWidth + 16
    implicitHeight: rows.implicitHeight + 12
    radius: 6
    color: Qt.rgba(1, 1, 1, 0.06)

    Column {
        id: rows
        x: 8
        y: 6
        spacing: 4
        Repeater {
            model: root.diagnostics.labels.length
            Row {
                required property int index
                spacing: 8
                Text {
                    width: 52
                    text: root.diagnostics.labels[parent.index]
                    textFormat: Text.PlainText
                    font.family: "monospace"
                    font.pixelSize: 10
                    color: Qt.rgba(1, 1, 1, 0.55)
                }
                Text {
                    width: 220
                    text: root.diagnostics.values[parent.index]
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.family: "monospace"
                    font.pixelSize: 10
                    color: Qt.rgba(1, 1, 1, 0.55)
                }
            }
        }
        Text {
            objectName: "nearZeroWarning"
            visible: root.diagnostics.nearZeroWarning
            text: "warning: logical size is near zero"
            textFormat: Text.PlainText
            font.family: "monospace"
            font.pixelSize: 10
            color: "orange"
        }
    }
}
