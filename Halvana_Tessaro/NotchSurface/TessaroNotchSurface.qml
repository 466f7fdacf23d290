pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects
import Tessaro.Notch
import Tessaro.NotchSurface
import Tessaro.Music
import Tessaro.Renderer
import Tessaro.ExtensionHosting

// The panel's content: the notch hanging from the top centre, its content
// for each state, and the extra capsule beside it.
//
// Presses: each press area lies below the content it belongs to, so that a
// plug-in's button takes its own press and a press anywhere else in the
// notch (or the capsule) reaches the area. Hover is followed by a handler on
// the common parent, which sees the pointer over the buttons too.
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
    // The fixed radius of every fading blur (twice the blur a fade asks for at most).
    readonly property real fadeBlurRadius: 2 * surface.blurRadiusLimit

    // ---- the extra capsule, below the notch ----
    Item {
        id: capsule
        objectName: "extraCapsule"
        z: -1
        x: root.surface.extraX
        y: root.surface.extraY
        width: root.surface.extraWidth
        height: root.surface.extraHeight
        // It comes and goes from its trailing edge.
        transformOrigin: Item.Right
        opacity: Math.min(1, Math.max(0, root.surface.extraPresence.value))
        scale: 0.01 + 0.99 * Math.max(0, root.surface.extraPresence.value)
        visible: opacity > 0.01

        Item {
            id: capsuleBody
            objectName: "extraCapsuleBody"
            anchors.fill: parent
            // Hover and press feedback, about the centre.
            scale: root.surface.extraFeedbackScale.value

            HoverHandler {
                objectName: "extraHover"
                enabled: root.surface.extraVisible
                onHoveredChanged: root.surface.setExtraHovered(hovered)
            }

            DropShadow {
                objectName: "extraShadow"
                anchors.fill: capsuleFill
                source: capsuleFill
                radius: 6
                samples: 13
                verticalOffset: 3
                color: "black"
                transparentBorder: true
                opacity: 0.45 * root.surface.extraShadowFade.value
                visible: opacity > 0.003
            }
            Item {
                id: capsuleFill
                anchors.fill: parent
                Rectangle {
                    anchors.fill: parent
                    antialiasing: true
                    radius: height / 2
                    visible: root.surface.isLiquidGlass
                    color: Qt.rgba(0.22, 0.22, 0.26, 0.55)
                }
                Rectangle {
                    anchors.fill: parent
                    antialiasing: true
                    radius: height / 2
                    color: root.surface.isLiquidGlass ? Qt.rgba(0, 0, 0, root.surface.glassTintOpacity) : "black"
                }
            }
            MouseArea {
                objectName: "extraPress"
                anchors.fill: parent
                enabled: root.surface.extraVisible
                acceptedButtons: Qt.LeftButton
                property point start
                onPressed: (mouse) => { start = Qt.point(mouse.x, mouse.y); root.surface.setExtraPressed(true) }
                onReleased: (mouse) => root.surface.extraReleased(mouse.x - start.x, mouse.y - start.y)
                onCanceled: root.surface.setExtraPressed(false)
            }
            Repeater {
                model: [root.extraIdentity]
                delegate: Item {
                    anchors.fill: capsuleBody
                    Loader {
                        anchors.centerIn: parent
                        active: root.surface.extraKind === TessaroNotchTypes.TessaroLiveActivityKind.jsonPluginActivity
                        source: active ? "TessaroPluginExtraPresentation.qml" : ""
                        onLoaded: item.recordIdentifier = Qt.binding(() => root.surface.extraPluginIdentifier)
                    }
                    Loader {
                        objectName: "extraMusic"
                        anchors.centerIn: parent
                        active: root.surface.extraKind === TessaroNotchTypes.TessaroLiveActivityKind.music
                        // A bound document cannot hand its own components to a Loader.
                        source: active ? "qrc:/qt/qml/Tessaro/Music/qml/TessaroMusicExtraLiveActivityView.qml" : ""
                        onLoaded: {
                            item.capsuleWidth = Qt.binding(() => root.surface.extraWidth)
                            item.capsuleHeight = Qt.binding(() => root.surface.extraHeight)
                        }
                    }
                    // The extension's extra scene is clipped to the capsule.
                    Rectangle {
                        id: extraMask
                        anchors.centerIn: parent
                        width: root.surface.extraWidth
                        height: root.surface.extraHeight
                        radius: height / 2
                        antialiasing: true
                        visible: false
                    }
                    Loader {
                        objectName: "extraExtension"
                        anchors.centerIn: parent
                        width: root.surface.extraWidth
                        height: root.surface.extraHeight
                        layer.enabled: active
                        layer.effect: OpacityMask { maskSource: extraMask }
                        active: root.surface.extraKind === TessaroNotchTypes.TessaroLiveActivityKind.extensionActivity
                        source: active ? "TessaroExtensionScenePresentation.qml" : ""
                        onLoaded: {
                            item.scene = TessaroExtensionHosting.TessaroHostedExtensionScene.extraLiveActivity
                            item.bundleIdentifier = Qt.binding(() => root.surface.extraExtensionBundle)
                            item.activityIdentifier = Qt.binding(() => root.surface.extraExtensionActivity)
                            item.liquidGlass = Qt.binding(() => root.surface.isLiquidGlass)
                            // Last: hosting starts once the other inputs are set.
                            item.host = root.surface.extensionHost
                        }
                    }
                }
            }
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

        HoverHandler {
            objectName: "notchHover"
            onHoveredChanged: root.surface.notchHoverChanged(hovered)
        }

        // The shadow of the whole notch: a blur of a fixed radius, faded.
        // Cached: a hover only scales and fades it, so the blur is drawn
        // again only when the outline changes.
        DropShadow {
            objectName: "notchShadow"
            z: -1
            anchors.fill: body
            source: body
            cached: true
            radius: root.surface.shadowBlurRadius
            samples: 41
            color: "black"
            transparentBorder: true
            // Kept visible at opacity 0: hiding it dropped the cached blur,
            // and every hover began with a frame that drew it again.
            opacity: root.surface.shadowLayerOpacity
        }

        TessaroNotchGlassView {
            id: body
            objectName: "notchBodyView"
            anchors.fill: parent
            liquidGlass: root.surface.isLiquidGlass
            path: root.surface.shapePath
            materialOpacity: root.surface.glassMaterialOpacity
            tintOpacity: root.surface.glassTintOpacity
        }

        // Below the content: presses that no button takes.
        MouseArea {
            objectName: "notchPress"
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            property point start
            onPressed: (mouse) => { start = Qt.point(mouse.x, mouse.y); root.surface.setNotchPressed(true) }
            onReleased: (mouse) => root.surface.notchReleased(mouse.x - start.x, mouse.y - start.y)
            onCanceled: root.surface.setNotchPressed(false)
        }

        // The content is clipped to the outline, drawn multisampled.
        Shape {
            id: maskShape
            anchors.fill: parent
            ShapePath {
                fillColor: "black"
                strokeWidth: -1
                PathSvg { path: root.surface.shapePath }
            }
        }
        ShaderEffectSource {
            id: maskTexture
            anchors.fill: parent
            sourceItem: maskShape
            hideSource: true
            samples: 4
            visible: false
        }

        TessaroBlurLayer {
            id: blurred
            // Above the notch's press area: buttons of the content take their
            // own clicks; everywhere else the press reaches the notch.
            z: 1
            anchors.fill: parent
            opacity: root.surface.contentOpacity
            radius: root.fadeBlurRadius
            amount: root.surface.contentBlurRadius / root.surface.blurRadiusLimit

            Item {
                id: clipped
                width: blurred.width
                height: blurred.height
                layer.enabled: true
                layer.effect: OpacityMask { maskSource: maskTexture }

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

                        TessaroBlurLayer {
                            id: compactLayer
                            objectName: "compactLayer"
                            readonly property bool isPlugin: root.surface.renderedContent === TessaroNotchTypes.TessaroNotchContentState.idle
                                && root.surface.sourceKind === TessaroNotchTypes.TessaroLiveActivityKind.jsonPluginActivity
                            width: compactPlugin.width
                            height: compactPlugin.height
                            x: (parent.width - width) / 2
                            radius: root.fadeBlurRadius
                            amount: compactFade.blur.value / root.surface.compactFade.blurRadius
                            scale: root.surface.compactPillScale * compactFade.scaleFactor.value
                            opacity: compactFade.opacity.value

                            // The compact fade: enters at once, blurred, from a smaller scale.
                            TessaroDelayedBlurFade {
                                id: compactFade
                                isActive: compactLayer.isPlugin
                                resetID: root.contentIdentity
                                delay: root.surface.compactFade.delay
                                exitDelay: root.surface.compactFade.exitDelay
                                duration: root.surface.compactFade.duration
                                blurRadius: root.surface.compactFade.blurRadius
                                verticalOffset: root.surface.compactFade.verticalOffset
                                scale: root.surface.compactFade.scale
                                exitScale: root.surface.compactFade.exitScale
                                blurHideDuration: root.surface.compactFade.blurHideDuration
                                hideDuration: root.surface.compactFade.hideDuration
                                opacityHideDelay: root.surface.compactFade.opacityHideDelay
                                opacityHideDuration: root.surface.compactFade.opacityHideDuration
                            }
                            Loader {
                                id: compactPlugin
                                objectName: "compactPlugin"
                                active: compactLayer.isPlugin
                                // The view sizes itself to the compact panel; it is centred on the notch.
                                source: active ? "TessaroPluginCompactPresentation.qml" : ""
                                onLoaded: item.recordIdentifier = Qt.binding(() => root.surface.sourcePluginIdentifier)
                            }
                        }
                        TessaroBlurLayer {
                            id: musicLayer
                            objectName: "compactMusicLayer"
                            readonly property bool isMusic: root.surface.renderedContent === TessaroNotchTypes.TessaroNotchContentState.idle
                                && root.surface.sourceKind === TessaroNotchTypes.TessaroLiveActivityKind.music
                            width: compactMusic.width
                            height: compactMusic.height
                            x: (parent.width - width) / 2
                            radius: root.fadeBlurRadius
                            amount: musicFade.blur.value / root.surface.musicCompactFade.blurRadius
                            scale: root.surface.compactPillScale * musicFade.scaleFactor.value
                            opacity: musicFade.opacity.value

                            TessaroDelayedBlurFade {
                                id: musicFade
                                isActive: musicLayer.isMusic
                                resetID: root.contentIdentity
                                delay: root.surface.musicCompactFade.delay
                                exitDelay: root.surface.musicCompactFade.exitDelay
                                duration: root.surface.musicCompactFade.duration
                                blurRadius: root.surface.musicCompactFade.blurRadius
                                verticalOffset: root.surface.musicCompactFade.verticalOffset
                                scale: root.surface.musicCompactFade.scale
                                exitScale: root.surface.musicCompactFade.exitScale
                                blurHideDuration: root.surface.musicCompactFade.blurHideDuration
                                hideDuration: root.surface.musicCompactFade.hideDuration
                                opacityHideDelay: root.surface.musicCompactFade.opacityHideDelay
                                opacityHideDuration: root.surface.musicCompactFade.opacityHideDuration
                            }
                            Loader {
                                id: compactMusic
                                objectName: "compactMusic"
                                active: musicLayer.isMusic
                                source: active ? "qrc:/qt/qml/Tessaro/Music/qml/TessaroMusicLiveActivityView.qml" : ""
                                onLoaded: item.geometry = Qt.binding(() => root.surface.musicSlotGeometry)
                            }
                        }
                        TessaroBlurLayer {
                            id: musicLakeLayer
                            objectName: "musicLakeLayer"
                            readonly property bool isLake: root.surface.renderedContent === TessaroNotchTypes.TessaroNotchContentState.lake
                            x: (parent.width - width) / 2
                            width: musicLake.width
                            height: musicLake.height
                            radius: root.fadeBlurRadius
                            amount: lakeFade.blur.value / root.surface.lakeFade.blurRadius
                            scale: lakeFade.scaleFactor.value
                            opacity: lakeFade.opacity.value

                            TessaroDelayedBlurFade {
                                id: lakeFade
                                isActive: musicLakeLayer.isLake && root.surface.isContentPresented
                                resetID: "musicLake"
                                delay: root.surface.lakeFade.delay
                                exitDelay: root.surface.lakeFade.exitDelay
                                duration: root.surface.lakeFade.duration
                                blurRadius: root.surface.lakeFade.blurRadius
                                verticalOffset: root.surface.lakeFade.verticalOffset
                                scale: root.surface.lakeFade.scale
                                exitScale: root.surface.lakeFade.exitScale
                                blurHideDuration: root.surface.lakeFade.blurHideDuration
                                hideDuration: root.surface.lakeFade.hideDuration
                                opacityHideDelay: root.surface.lakeFade.opacityHideDelay
                                opacityHideDuration: root.surface.lakeFade.opacityHideDuration
                            }
                            Loader {
                                id: musicLake
                                objectName: "musicLake"
                                active: musicLakeLayer.isLake
                                source: active ? "qrc:/qt/qml/Tessaro/Music/qml/TessaroMirelMusicView.qml" : ""
                            }
                        }
                        TessaroBlurLayer {
                            id: pluginLakeLayer
                            objectName: "pluginLakeLayer"
                            readonly property bool isLake: root.surface.renderedContent === TessaroNotchTypes.TessaroNotchContentState.pluginLake
                            x: (parent.width - width) / 2
                            width: pluginLake.width
                            height: pluginLake.height
                            radius: root.fadeBlurRadius
                            amount: pluginLakeFade.blur.value / root.surface.lakeFade.blurRadius
                            scale: pluginLakeFade.scaleFactor.value
                            opacity: pluginLakeFade.opacity.value

                            TessaroDelayedBlurFade {
                                id: pluginLakeFade
                                isActive: pluginLakeLayer.isLake && root.surface.isContentPresented
                                resetID: "pluginLake"
                                delay: root.surface.lakeFade.delay
                                exitDelay: root.surface.lakeFade.exitDelay
                                duration: root.surface.lakeFade.duration
                                blurRadius: root.surface.lakeFade.blurRadius
                                verticalOffset: root.surface.lakeFade.verticalOffset
                                scale: root.surface.lakeFade.scale
                                exitScale: root.surface.lakeFade.exitScale
                                blurHideDuration: root.surface.lakeFade.blurHideDuration
                                hideDuration: root.surface.lakeFade.hideDuration
                                opacityHideDelay: root.surface.lakeFade.opacityHideDelay
                                opacityHideDuration: root.surface.lakeFade.opacityHideDuration
                            }
                            Loader {
                                id: pluginLake
                                objectName: "pluginLakeContent"
                                active: pluginLakeLayer.isLake
                                source: active ? "qrc:/qt/qml/Tessaro/Renderer/qml/lake/TessaroJSONPluginLakeView.qml" : ""
                                onLoaded: {
                                    const lake = item as TessaroJSONPluginLakeView
                                    lake.lakeWidth = Qt.binding(() => root.surface.pluginLakeWidth)
                                    lake.lakeHeight = Qt.binding(() => root.surface.pluginLakeHeight)
                                    lake.isPill = Qt.binding(() => root.surface.usesExternalPill)
                                    lake.bottomHeightReported.connect((height) => root.surface.setPluginLakeBottomHeight(height))
                                }
                            }
                        }
                        TessaroBlurLayer {
                            id: extensionLayer
                            objectName: "compactExtensionLayer"
                            readonly property bool isExtension: root.surface.renderedContent === TessaroNotchTypes.TessaroNotchContentState.idle
                                && root.surface.sourceKind === TessaroNotchTypes.TessaroLiveActivityKind.extensionActivity
                            width: root.surface.compactWidth
                            height: root.surface.compactHeight
                            x: (parent.width - width) / 2
                            radius: root.fadeBlurRadius
                            amount: extensionFade.blur.value / root.surface.compactFade.blurRadius
                            scale: root.surface.compactPillScale * extensionFade.scaleFactor.value
                            opacity: extensionFade.opacity.value

                            // The compact fade, held back until the hosted scene reports ready.
                            TessaroDelayedBlurFade {
                                id: extensionFade
                                isActive: extensionLayer.isExtension && root.surface.extensionCompactReady
                                resetID: root.contentIdentity
                                delay: root.surface.compactFade.delay
                                exitDelay: root.surface.compactFade.exitDelay
                                duration: root.surface.compactFade.duration
                                blurRadius: root.surface.compactFade.blurRadius
                                verticalOffset: root.surface.compactFade.verticalOffset
                                scale: root.surface.compactFade.scale
                                exitScale: root.surface.compactFade.exitScale
                                blurHideDuration: root.surface.compactFade.blurHideDuration
                                hideDuration: root.surface.compactFade.hideDuration
                                opacityHideDelay: root.surface.compactFade.opacityHideDelay
                                opacityHideDuration: root.surface.compactFade.opacityHideDuration
                            }
                            Loader {
                                objectName: "compactExtension"
                                readonly property string identity: root.surface.idleIdentity
                                anchors.fill: parent
                                active: extensionLayer.isExtension
                                source: active ? "TessaroExtensionScenePresentation.qml" : ""
                                onLoaded: {
                                    root.surface.extensionCompactAppeared()
                                    item.scene = TessaroExtensionHosting.TessaroHostedExtensionScene.liveActivityCompact
                                    item.reportsReady = true
                                    item.bundleIdentifier = Qt.binding(() => root.surface.sourceExtensionBundle)
                                    item.activityIdentifier = Qt.binding(() => root.surface.sourceExtensionActivity)
                                    item.liquidGlass = Qt.binding(() => root.surface.isLiquidGlass)
                                    item.ready.connect(() => root.surface.extensionCompactReported(identity))
                                    // Last: hosting starts once the other inputs are set.
                                    item.host = root.surface.extensionHost
                                }
                                Component.onDestruction: root.surface.extensionCompactDisappeared(identity)
                            }
                        }
                    }
                }

                // The sneak peek, in its own layer above the main content. It
                // blurs, shrinks and fades in and out with the panel.
                Item {
                    id: sneakLayer
                    objectName: "sneakPeekLayer"
                    z: 30
                    width: clipped.width
                    height: clipped.height
                    readonly property real presence: Math.min(1, Math.max(0, root.surface.sneakPeekPresence.value))
                    visible: root.surface.sneakPeekOnScreen && presence > 0.01
                    opacity: presence
                    scale: root.surface.sneakPeekEntranceScale + (1 - root.surface.sneakPeekEntranceScale) * presence

                    TessaroBlurLayer {
                        anchors.fill: parent
                        radius: root.fadeBlurRadius
                        amount: 1 - sneakLayer.presence

                        Repeater {
                            model: root.surface.sneakPeekOnScreen ? [root.sneakPeekIdentity] : []
                            delegate: Item {
                                objectName: "sneakPeek"
                                x: (sneakLayer.width - width) / 2
                                width: root.surface.sneakPeekFrameWidth
                                height: root.surface.sneakPeekFrameHeight
                                Column {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: root.surface.sneakPeekOuterWidth
                                    // Stands in for the compact row; takes no presses.
                                    Item {
                                        width: root.surface.sneakPeekOuterWidth
                                        height: root.surface.sneakPeekCompactHeight
                                    }
                                    Item {
                                        objectName: "sneakPeekBand"
                                        width: root.surface.sneakPeekOuterWidth
                                        height: root.surface.sneakPeekContentHeight
                                        clip: true
                                        Loader {
                                            objectName: "sneakPeekRow"
                                            active: root.surface.sneakPeekKind === TessaroNotchTypes.TessaroLiveActivityKind.jsonPluginActivity
                                            // The row is framed W - 2p by the content band, padded by p.
                                            x: (parent.width - width) / 2
                                            scale: root.surface.sneakPeekPillScale
                                            source: active ? "TessaroPluginSneakPeekPresentation.qml" : ""
                                            onLoaded: {
                                                item.recordIdentifier = Qt.binding(() => root.surface.sneakPeekPluginIdentifier)
                                                item.model.panelWidth = Qt.binding(() => root.surface.sneakPeekRowWidth)
                                                item.model.panelHeight = Qt.binding(() => root.surface.sneakPeekContentHeight)
                                            }
                                        }
                                        Loader {
                                            objectName: "sneakPeekMusic"
                                            active: root.surface.sneakPeekKind === TessaroNotchTypes.TessaroLiveActivityKind.music
                                            x: (parent.width - width) / 2
                                            width: root.surface.sneakPeekRowWidth
                                            height: root.surface.sneakPeekContentHeight
                                            scale: root.surface.sneakPeekPillScale
                                            source: active ? "qrc:/qt/qml/Tessaro/Music/qml/TessaroMusicSneakPeekView.qml" : ""
                                            onLoaded: {
                                                item.songName = Qt.binding(() => TessaroMusicModel.songName)
                                                item.artistName = Qt.binding(() => TessaroMusicModel.artistName)
                                                item.isPlaying = Qt.binding(() => TessaroMusicModel.isPlaying)
                                                item.isLive = Qt.binding(() => TessaroMusicModel.isLive)
                                                item.slotGeometry = Qt.binding(() => root.surface.musicSlotGeometry)
                                                item.usesExternalPill = Qt.binding(() => root.surface.usesExternalPill)
                                                item.togglePlay.connect(TessaroMusicModel.togglePlayPause)
                                            }
                                        }
                                        Loader {
                                            objectName: "sneakPeekExtension"
                                            active: root.surface.sneakPeekKind === TessaroNotchTypes.TessaroLiveActivityKind.extensionActivity
                                            x: (parent.width - width) / 2
                                            width: root.surface.sneakPeekRowWidth
                                            height: root.surface.sneakPeekContentHeight
                                            scale: root.surface.sneakPeekPillScale
                                            source: active ? "TessaroExtensionScenePresentation.qml" : ""
                                            onLoaded: {
                                                item.scene = TessaroExtensionHosting.TessaroHostedExtensionScene.liveActivitySneakPeek
                                                item.bundleIdentifier = Qt.binding(() => root.surface.sneakPeekExtensionBundle)
                                                item.activityIdentifier = Qt.binding(() => root.surface.sneakPeekExtensionActivity)
                                                item.liquidGlass = Qt.binding(() => root.surface.isLiquidGlass)
                                                // Last: hosting starts once the other inputs are set.
                                                item.host = root.surface.extensionHost
                                            }
                                        }
                                        // The line under the compact strip, at the band's top.
                                        TessaroSneakPeekSeparator {
                                            objectName: "sneakPeekSeparator"
                                            z: 1
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            anchors.top: parent.top
                                            width: parent.width
                                            targetWidth: root.surface.sneakPeekSeparatorWidth
                                            growth: root.surface.separatorGrowth
                                            growthDelayMs: root.surface.separatorGrowthDelayMs
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
