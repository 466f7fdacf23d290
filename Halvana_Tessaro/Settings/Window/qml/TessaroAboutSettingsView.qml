import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessaro.SettingsWindow

Item {
    id: page
    required property TessaroAboutSettingsViewModel model

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        TessaroSettingsPage {
            Layout.fillWidth: true
            Layout.fillHeight: true

            TessaroSettingsSection {
                title: "Updates"
                RowLayout {
                    objectName: "updateRow"
                    spacing: 10
                    Layout.fillWidth: true
                    Rectangle {
                        implicitWidth: 26
                        implicitHeight: 26
                        radius: 5
                        color: page.palette.window
                        border.color: page.palette.mid
                        Image {
                            id: gear
                            anchors.centerIn: parent
                            width: 16
                            height: 16
                            sourceSize.width: 32; sourceSize.height: 32
                            source: TessaroSettingsSymbols.tinted("gear", "#8e8e93")
                            // One turn for each check started.
                            RotationAnimation on rotation {
                                id: turn
                                running: false
                                from: 0
                                to: 360
                                duration: 600
                                easing.type: Easing.InOutQuad
                            }
                            Connections {
                                target: page.model
                                property int started: 0
                                Component.onCompleted: started = page.model.updateChecksStarted
                                function onUpdateStatusChanged() {
                                    if (page.model.updateChecksStarted !== started) {
                                        started = page.model.updateChecksStarted
                                        turn.restart()
                                    }
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "updateStatus"
                        text: page.model.updateStatusText
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: page.palette.windowText
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "version"
                        text: page.model.versionText
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: page.palette.windowText
                        opacity: 0.7
                    }
                    // The whole row starts a check; it darkens a little under the pointer.
                    HoverHandler {
                        id: updateHover
                    }
                    TapHandler {
                        onTapped: page.model.checkForUpdates(page.Window.window)
                    }
                    opacity: updateHover.hovered ? 0.85 : 1
                    Behavior on opacity {
                        NumberAnimation { duration: 200 }
                    }
                }
            }
            TessaroSettingsSection {
                id: support
                objectName: "supportCard"
                title: "Support"
                enableHoverToExpand: true
                Text {
                    text: page.model.hasFeedbackAddress ? "Questions, ideas, or issues? Tap Send Feedback - we'd love to hear from you"
                                                         : "Questions, ideas, or issues? We'd love to hear from you"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: page.palette.windowText
                    Layout.fillWidth: true
                }
                TessaroSettingsDivider { visible: support.isExpanded }
                RowLayout {
                    visible: support.isExpanded
                    spacing: 0
                    Layout.fillWidth: true
                    TessaroSettingsButton {
                        objectName: "sendFeedback"
                        visible: page.model.hasFeedbackAddress
                        text: "Send Feedback"
                        customTextWeight: Font.Medium
                        Layout.fillWidth: true
                        onClicked: page.model.sendFeedback()
                    }
                    TessaroSettingsButton {
                        objectName: "copyLog"
                        text: "Copy Log"
                        Layout.fillWidth: true
                        onClicked: page.model.copyVersionInfo()
                    }
                }
            }
            TessaroSettingsSection {
                id: social
                title: "Social"
                visible: page.model.hasXProfile || page.model.hasChatInvite
                enableHoverToExpand: true
                Text {
                    text: "Like what you see? need help?\nFollow me for updates, sneak peeks, and more!"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: page.palette.windowText
                    Layout.fillWidth: true
                }
                TessaroSettingsDivider { visible: social.isExpanded }
                RowLayout {
                    visible: social.isExpanded
                    spacing: 8
                    TessaroSettingsButton {
                        visible: page.model.hasXProfile
                        text: "X"
                        customColor: "black"
                        customTextColor: "white"
                        customTextWeight: Font.Bold
                        onClicked: page.model.openXProfile()
                    }
                    TessaroSettingsButton {
                        visible: page.model.hasChatInvite
                        symbolUrl: TessaroSettingsSymbols.white("bubble.left.and.bubble.right.fill")
                        customColor: "#5856d6"
                        onClicked: page.model.openChatInvite()
                    }
                }
            }
            TessaroSettingsSection {
                id: reset
                objectName: "resetCard"
                title: "Reset"
                enableHoverToExpand: true
                Text {
                    text: "Having troubles? Reset App to clear preferences and restore app"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: page.palette.windowText
                    Layout.fillWidth: true
                }
                TessaroSettingsDivider { visible: reset.isExpanded }
                TessaroSettingsButton {
                    objectName: "resetButton"
                    visible: reset.isExpanded
                    text: "Reset Halvana Tessaro"
                    customColor: "#ff3b30"
                    customTextColor: "white"
                    customTextWeight: Font.DemiBold
                    Layout.fillWidth: true
                    onClicked: page.model.requestReset(page.Window.window)
                }
            }
        }
        Text {
            text: "© Norvelle. All rights reserved.\nHalvana Tessaro is made for plug-in developers."
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 11
            color: page.palette.windowText
            opacity: 0.6
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 12
        }
    }
}
