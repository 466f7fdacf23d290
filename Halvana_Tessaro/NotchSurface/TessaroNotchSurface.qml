pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects
import Tessaro.Notch
import Tessaro.NotchSurface
import Tessaro.Renderer

// The panel's content: the notch hanging from the top centre, its content
// for each state, and the extra capsule beside it.
Item {
    id: root
    objectName: "notchSurface"
    required property TessaroNotchSurfaceState surface
    width: 988
    height: 524

    // Identities as plain texts: a change replaces the content and resets its state.
    readonly property string contentIdentity: surface.contentIdentity
    readonly property string sneakPeekIdentity: surface.sneakPeekIdentity
    readonly property string extraIdentity: surface.extraIdentity

    // ---- the extra capsule, below the notch ----
    Item {
        id: capsule
        objectName: "extraCapsule"
        z: -1
        x: root.surface.extraX
        y: root.surface.extraY
        width: root.surface.extraWidth
        height: root.surface.extraHeight
        visible: opacity > 0.01
        opacity: root.surface.extraVisible ? 1 : 0
        scale: (root.surface.extraVisible ? 1 : 0.01) * root.surface.extraScale
        transformOrigin: Item.Left
        Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
        Behavior on scale { SpringAnimation { spring: 5; damping: 0.5; epsilon: 0.005 } }

        layer.enabled: root.surface.isExtraHovered
        layer.effect: DropShadow {
            radius: root.surface.extraShadowRadius
            verticalOffset: root.surface.extraShadowOffsetY
            color: Qt.rgba(0, 0, 0, root.surface.extraShadowOpacity)
            transparentBorder: true
        }

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            visible: root.surface.isLiquidGlass
            color: Qt.rgba(0.22, 0.22, 0.26, 0.55)
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: root.surface.isLiquidGlass ? Qt.rgba(0, 0, 0, 0.58) : "black"
        }
        Repeater {
            model: [root.extraIdentity]
            delegate: Item {
                anchors.fill: capsule
                Loader {
                    anchors.centerIn: parent
                    active: root.surface.extraKind === 2
                    source: active ? "TessaroPluginExtraPresentation.qml" : ""
                    onLoaded: item.recordIdentifier = Qt.binding(() => root.surface.extraPluginIdentifier)
                }
                // Extension scenes and the music tile come with their own views.
            }
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            enabled: root.surface.extraVisible
            property point start
            onContainsMouseChanged: root.surface.setExtraHovered(containsMouse)
            onPressed: (mouse) => { start = Qt.point(mouse.x, mouse.y); root.surface.setExtraPressed(true) }
            onReleased: (mouse) => root.surface.extraReleased(mouse.x - start.x, mouse.y - start.y)
            onCanceled: root.surface.setExtraPressed(false)
        }
    }

    // ---- the notch ----
    Item {
        id: notchView
        objectName: "notchView"
        x: (root.width - width) / 2
        y: root.surface.notchTopPadding
        width: root.surface.viewWidth
        height: root.surface.viewHeight
        transform: Scale {
            origin.x: notchView.width / 2
            origin.y: 0
            xScale: root.surface.notchScaleX
            yScale: root.surface.notchScaleY
        }

        layer.enabled: root.surface.shadowRadius > 0.5
        layer.effect: DropShadow {
            radius: root.surface.shadowRadius
            samples: 25
            color: Qt.rgba(0, 0, 0, root.surface.shadowOpacity)
            transparentBorder: true
        }

        TessaroNotchGlassView {
            anchors.fill: parent
            liquidGlass: root.surface.isLiquidGlass
            path: root.surface.shapePath
        }

        Shape {
            id: maskShape
            anchors.fill: parent
            visible: false
            ShapePath {
                fillColor: "black"
                strokeWidth: -1
                PathSvg { path: root.surface.shapePath }
            }
        }

        Item {
            id: blurred
            anchors.fill: parent
            opacity: root.surface.contentOpacity
            layer.enabled: root.surface.contentBlurRadius > 0.05
            layer.effect: FastBlur { radius: root.surface.contentBlurRadius * 2 }

            Item {
                id: clipped
                anchors.fill: parent
                layer.enabled: true
                layer.effect: OpacityMask { maskSource: maskShape }

                // Main content, chosen by what the model keeps rendered.
                Repeater {
                    model: [root.contentIdentity]
                    delegate: Item {
                        id: content
                        objectName: "mainContent"
                        x: (clipped.width - width) / 2
                        width: root.surface.contentFrameWidth
                        height: root.surface.contentFrameHeight
                        opacity: root.surface.isClosingBySwipeUp ? 0 : 1
                        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

                        Loader {
                            objectName: "compactPlugin"
                            active: root.surface.renderedContent === 0 && root.surface.sourceKind === 2
                            // The view sizes itself to the compact panel; it is centred on the notch.
                            x: (parent.width - width) / 2
                            // The compact fade: enters at once, blurred by 8 from 94 %.
                            TessaroDelayedBlurFade {
                                id: compactFade
                                isActive: root.surface.renderedContent === 0 && root.surface.sourceKind === 2
                                resetID: root.contentIdentity
                                delay: 0; exitDelay: 0; duration: 0.14; blurRadius: 8; verticalOffset: 0
                                scale: 0.94; exitScale: 0.95; blurHideDuration: 0.1; hideDuration: 0.1
                                opacityHideDelay: 0.04; opacityHideDuration: 0.04
                            }
                            scale: root.surface.compactPillScale * compactFade.scaleFactor.value
                            opacity: compactFade.opacity.value
                            layer.enabled: compactFade.blur.value > 0.05
                            layer.effect: FastBlur { radius: compactFade.blur.value * 2 }
                            source: active ? "TessaroPluginCompactPresentation.qml" : ""
                            onLoaded: item.recordIdentifier = Qt.binding(() => root.surface.sourcePluginIdentifier)
                        }
                        Loader {
                            objectName: "pluginLakeContent"
                            active: root.surface.renderedContent === 2
                            x: (parent.width - width) / 2
                            // The lake fade.
                            TessaroDelayedBlurFade {
                                id: lakeFade
                                isActive: root.surface.renderedContent === 2 && root.surface.isContentPresented
                                resetID: "pluginLake"
                                delay: 0.04; exitDelay: 0; duration: 0.28; blurRadius: 18; verticalOffset: 0
                                scale: 0.7; exitScale: 0.8; blurHideDuration: 0.28; hideDuration: 0.3
                                opacityHideDelay: 0.04; opacityHideDuration: 0.08
                            }
                            scale: lakeFade.scaleFactor.value
                            opacity: lakeFade.opacity.value
                            layer.enabled: lakeFade.blur.value > 0.05
                            layer.effect: FastBlur { radius: lakeFade.blur.value * 2 }
                            source: active ? "qrc:/qt/qml/Tessaro/Renderer/qml/lake/TessaroJSONPluginLakeView.qml" : ""
                            onLoaded: {
                                const lake = item as TessaroJSONPluginLakeView
                                lake.lakeWidth = Qt.binding(() => root.surface.pluginLakeWidth)
                                lake.lakeHeight = Qt.binding(() => root.surface.pluginLakeHeight)
                                lake.isPill = Qt.binding(() => root.surface.usesExternalPill)
                                lake.bottomHeightReported.connect((height) => root.surface.setPluginLakeBottomHeight(height))
                            }
                        }
                        // Music views, hosted extension scenes and the music lake
                        // come with their own views.
                    }
                }

                // The sneak peek, in its own layer above the main content.
                Item {
                    id: sneakLayer
                    objectName: "sneakPeekLayer"
                    z: 30
                    anchors.fill: parent
                    visible: opacity > 0.01
                    opacity: root.surface.showsSneakPeek ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

                    Repeater {
                        model: root.surface.showsSneakPeek ? [root.sneakPeekIdentity] : []
                        delegate: Item {
                            objectName: "sneakPeek"
                            x: (sneakLayer.width - width) / 2
                            width: root.surface.sneakPeekFrameWidth
                            height: root.surface.sneakPeekFrameHeight
                            Column {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: root.surface.sneakPeekOuterWidth
                                Item {
                                    width: root.surface.sneakPeekOuterWidth
                                    height: root.surface.sneakPeekCompactHeight
                                }
                                Item {
                                    width: root.surface.sneakPeekOuterWidth
                                    height: root.surface.sneakPeekContentHeight
                                    clip: true
                                    Loader {
                                        objectName: "sneakPeekRow"
                                        active: root.surface.sneakPeekKind === 2
                                        // The row is framed W - 2p by the content band, padded by p.
                                        x: (parent.width - width) / 2
                                        scale: root.surface.sneakPeekPillScale
                                        source: active ? "TessaroPluginSneakPeekPresentation.qml" : ""
                                        onLoaded: {
                                            item.recordIdentifier = Qt.binding(() => root.surface.sourcePluginIdentifier)
                                            item.model.panelWidth = Qt.binding(() => root.surface.sneakPeekRowWidth)
                                            item.model.panelHeight = Qt.binding(() => root.surface.sneakPeekContentHeight)
                                        }
                                    }
                                    TessaroSneakPeekSeparator {
                                        z: 1
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        anchors.bottom: parent.bottom
                                        width: parent.width
                                        targetWidth: root.surface.sneakPeekSeparatorWidth
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        MouseArea {
            objectName: "notchPress"
            // Under the plug-in lake, whose buttons, menus and drags take
            // their own presses; presses on empty lake area still land here.
            z: root.surface.renderedContent === 2 ? -1 : 0
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton
            property point start
            onContainsMouseChanged: root.surface.notchHoverChanged(containsMouse)
            onPressed: (mouse) => { start = Qt.point(mouse.x, mouse.y); root.surface.setNotchPressed(true) }
            onReleased: (mouse) => root.surface.notchReleased(mouse.x - start.x, mouse.y - start.y)
            onCanceled: root.surface.setNotchPressed(false)
        }
    }
}
