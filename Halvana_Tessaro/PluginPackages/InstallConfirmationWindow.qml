// The install confirmation panel: binds the view's texts and answers through
// its confirm and cancel; every text and size comes from C++.
import QtQuick
import QtQuick.Window
import QtQuick.Controls
import Tessaro.Motion
import Tessaro.PluginPackages

Window {
    id: panel
    required property HalvanaJSONPluginInstallConfirmationView view

    title: "Install Plugin"
    // The panel is 380 wide and at least 300 high; it grows to fit its
    // content, as a hosted view sizes its window.
    width: 380
    height: Math.max(300, content.implicitHeight + 2 * content.anchors.margins)
    minimumWidth: 380
    maximumWidth: 380
    flags: Qt.Dialog | Qt.WindowStaysOnTopHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    color: palette.window

    Shortcut {
        sequence: "Escape"
        onActivated: panel.view.cancel()
    }
    // Return answers the default button: Cancel where yes gives up the sandbox.
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: panel.view.cancelIsDefault ? panel.view.cancel() : panel.view.confirm()
    }

    Column {
        id: content
        objectName: "content"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        spacing: 16

        Item {
            objectName: "icon"
            width: panel.view.iconSize
            height: panel.view.iconSize
            anchors.horizontalCenter: parent.horizontalCenter
            scale: shownScale.value

            TessaroAnimatedReal {
                id: shownScale
                value: panel.view.iconScale
            }
            Connections {
                target: panel.view
                function onDidTapInstallChanged() {
                    shownScale.animateTo(panel.view.iconScale, TessaroViewAnimations.installIconScale)
                }
            }

            Rectangle {
                // Shadow below the placeholder tile.
                visible: !panel.view.hasIconImage
                anchors.fill: parent
                anchors.topMargin: 4
                anchors.bottomMargin: -4
                radius: panel.view.iconCornerRadius
                color: "#2e000000"
            }
            Image {
                objectName: "iconImage"
                visible: panel.view.hasIconImage
                anchors.fill: parent
                source: panel.view.iconImageSource
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: panel.view.iconSize * 2
                sourceSize.height: panel.view.iconSize * 2
            }
            Rectangle {
                objectName: "placeholderIcon"
                visible: !panel.view.hasIconImage
                anchors.fill: parent
                radius: panel.view.iconCornerRadius
                gradient: Gradient {
                    GradientStop { position: 0.0; color: "#3ad1ef" }
                    GradientStop { position: 1.0; color: "#0f9fc4" }
                }
                Image {
                    anchors.centerIn: parent
                    width: panel.view.iconSize / 2
                    height: panel.view.iconSize / 2
                    sourceSize.width: width * 2
                    sourceSize.height: height * 2
                    source: "puzzle-fill-white.svg"
                }
            }
        }

        Column {
            width: parent.width
            spacing: 7

            Text {
                objectName: "title"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: panel.view.titleText
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 16
                color: palette.windowText
            }
            Column {
                width: parent.width
                spacing: 5
                Text {
                    objectName: "prompt"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: panel.view.prompt
                    font.pixelSize: 15
                    color: palette.placeholderText
                }
                // The name and the developer each on a line of their own,
                // apart from the question and the warning.
                Text {
                    objectName: "nameLine"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: panel.view.pluginName
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: palette.windowText
                }
                Text {
                    objectName: "developerLine"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    // Room for the whole capped developer name and the version,
                    // however it is written: padding can no longer hide the end.
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: panel.view.developerLine
                    font.pixelSize: 12
                    color: palette.placeholderText
                }
                // The identifier and the folder, framed and in a fixed-width
                // face: a style no name can take, so that no name can pass
                // for them.
                Rectangle {
                    objectName: "identityBox"
                    visible: panel.view.identifier.length > 0
                    width: parent.width
                    height: identity.implicitHeight + 10
                    radius: 4
                    color: Qt.rgba(0.5, 0.5, 0.5, 0.12)
                    border.width: 1
                    border.color: Qt.rgba(0.5, 0.5, 0.5, 0.5)
                    Column {
                        id: identity
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.margins: 6
                        spacing: 2
                        Text {
                            objectName: "identifierLine"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideMiddle
                            textFormat: Text.PlainText
                            text: panel.view.identifier
                            font.family: "monospace"
                            font.pixelSize: 11
                            color: palette.windowText
                        }
                        Text {
                            objectName: "folderLine"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideMiddle
                            textFormat: Text.PlainText
                            text: panel.view.folder
                            font.family: "monospace"
                            font.pixelSize: 11
                            color: palette.placeholderText
                        }
                    }
                }
                Text {
                    objectName: "detail"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: panel.view.detail
                    font.pixelSize: 12
                    color: palette.placeholderText
                }
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            topPadding: 4
            Button {
                objectName: "cancelButton"
                text: "Cancel"
                flat: !panel.view.cancelIsDefault
                highlighted: panel.view.cancelIsDefault
                width: Math.max(84, implicitWidth)
                onClicked: panel.view.cancel()
            }
            Button {
                id: confirmButton
                objectName: "confirmButton"
                text: panel.view.actionTitle
                // Asked to start outside the sandbox, Cancel is the default and
                // this one stands back, drawn flat.
                icon.source: panel.view.cancelIsDefault ? "" : "checkmark-circle-fill-white.svg"
                highlighted: !panel.view.cancelIsDefault
                flat: panel.view.cancelIsDefault
                palette.buttonText: panel.view.cancelIsDefault ? panel.palette.windowText : "white"
                width: Math.max(92, implicitWidth)
                onClicked: panel.view.confirm()
                // A deep cyan, drawn as it stands (the style lightens a
                // highlighted button): white reads on it at 4.8:1, pressed
                // and hovered darker still.
                background: Rectangle {
                    objectName: "confirmButtonFace"
                    implicitWidth: 92
                    implicitHeight: 28
                    radius: 6
                    color: confirmButton.flat ? (confirmButton.down ? Qt.rgba(0, 0, 0, 0.12) : confirmButton.hovered ? Qt.rgba(0, 0, 0, 0.06) : "transparent")
                                              : confirmButton.down ? "#07627a" : confirmButton.hovered ? "#09718b" : "#0a7d99"
                }
            }
        }
    }
}
