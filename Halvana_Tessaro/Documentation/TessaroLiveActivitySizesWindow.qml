pragma ComponentBehavior: Bound
// "Live Activity Sizes": a sample music live activity in each size, on the
// framework's geometry for the main screen. Every size comes from C++.
import QtQuick
import QtQuick.Window
import QtQuick.Shapes
import HalvanaPlatform
import HalvanaKit.SlotViews
import Tessaro.Effects
import Tessaro.Music
import Tessaro.Documentation

Window {
    id: window
    required property TessaroLiveActivitySizesView view

    title: "Live Activity Sizes"
    width: 760
    height: 420
    minimumWidth: 760
    maximumWidth: 760
    minimumHeight: 420
    maximumHeight: 420
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowCloseButtonHint | Qt.WindowMinimizeButtonHint | Qt.WindowStaysOnTopHint
    color: Qt.rgba(0.94, 0.95, 0.96, 1)

    Column {
        anchors.centerIn: parent
        width: parent.width - 2 * 46
        spacing: 28

        Column {
            width: parent.width
            spacing: 4
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Live Activity Sizes"
                textFormat: Text.PlainText
                font.family: SystemFont.family
                font.pixelSize: 22
                font.weight: Font.DemiBold
                color: Qt.rgba(0, 0, 0, 0.9)
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Music live activity preview"
                textFormat: Text.PlainText
                font.family: SystemFont.family
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Qt.rgba(0, 0, 0, 0.52)
            }
        }

        // One label column for every row: the rows start at one edge, and
        // the block of them is centred.
        Column {
            objectName: "sizeRows"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20
            Repeater {
                model: window.view.rows
                Row {
                    id: sizeRow
                    objectName: "sizeRow"
                    required property tessaroLiveActivitySizeRow modelData
                    spacing: 24
                    Column {
                        width: 72
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 3
                        Text {
                            objectName: "sizeName"
                            width: parent.width
                            horizontalAlignment: Text.AlignRight
                            text: sizeRow.modelData.name
                            textFormat: Text.PlainText
                            font.family: SystemFont.family
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Qt.rgba(0, 0, 0, 0.82)
                        }
                        Text {
                            objectName: "dimensionText"
                            width: parent.width
                            horizontalAlignment: Text.AlignRight
                            text: sizeRow.modelData.dimensionText
                            textFormat: Text.PlainText
                            font.family: "monospace"
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            color: Qt.rgba(0, 0, 0, 0.46)
                        }
                    }
                    Item {
                        objectName: "panel"
                        width: sizeRow.modelData.totalWidth
                        height: sizeRow.modelData.height
                        anchors.verticalCenter: parent.verticalCenter
                        // Black at 0.18, 6 down, blurred as a shadow of radius 9
                        // means: a deviation of 4.5, which this shadow's 14 gives.
                        DropShadow {
                            objectName: "panelShadow"
                            anchors.fill: outline
                            source: outline
                            drawsSource: false
                            radius: 14
                            verticalOffset: 6
                            color: Qt.rgba(0, 0, 0, 0.18)
                        }
                        Shape {
                            id: outline
                            anchors.fill: parent
                            layer.enabled: true
                            layer.samples: 4
                            ShapePath {
                                strokeWidth: -1
                                fillColor: Qt.rgba(0, 0, 0, 0.94)
                                PathSvg { path: sizeRow.modelData.outlinePath }
                            }
                        }
                        LiveActivitySlotLayout {
                            anchors.fill: parent
                            geometry: sizeRow.modelData.geometry
                            leftAlignment: Qt.AlignLeft
                            rightAlignment: Qt.AlignRight
                            leftSlot: LiveActivitySlotSymbol {
                                geometry: sizeRow.modelData.geometry
                                side: LiveActivitySlotSides.Left
                                visualWidth: sizeRow.modelData.geometry.accessoryVisualWidth
                                Rectangle {
                                    anchors.centerIn: parent
                                    width: sizeRow.modelData.geometry.accessoryVisualWidth
                                    height: width
                                    radius: width / 2
                                    gradient: Gradient {
                                        GradientStop { position: 0; color: Qt.rgba(0.18, 0.52, 1.0, 1) }
                                        GradientStop { position: 1; color: Qt.rgba(0, 0.76, 0.7, 1) }
                                    }
                                    Image {
                                        anchors.centerIn: parent
                                        width: sizeRow.modelData.symbolFontSize
                                        height: width
                                        source: sizeRow.modelData.symbolUrl
                                        sourceSize.width: width * 2
                                        sourceSize.height: height * 2
                                    }
                                }
                            }
                            rightSlot: LiveActivitySlotSymbol {
                                geometry: sizeRow.modelData.geometry
                                side: LiveActivitySlotSides.Right
                                visualWidth: sizeRow.modelData.waveformVisualSize
                                TessaroWaveSpectrumLiveAppKit {
                                    anchors.centerIn: parent
                                    visualSize: sizeRow.modelData.waveformVisualSize
                                    isPlaying: true
                                    hasUsableTrack: true
                                    color: "white"
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
