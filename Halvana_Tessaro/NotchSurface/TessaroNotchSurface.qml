pragma ComponentBehavior: Bound
import QtQuick
import Tessaro.Effects
import Tessaro.Motion
import Tessaro.Notch
import Tessaro.NotchSurface
import Tessaro.Music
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
    width: TessaroSizes.panelWidth
    height: TessaroSizes.panelHeight

    // Identities as plain texts: a change makes an extension's scene anew;
    // a plug-in's view follows the new record in place.
    readonly property string sneakPeekIdentity: surface.sneakPeek.identity
    readonly property string extraIdentity: surface.extra.identity
    // The fixed radius of every fading blur (twice the blur a fade asks for at most).
    readonly property real fadeBlurRadius: 2 * surface.appearance.blurRadiusLimit

    // ---- the extra capsule, below the notch ----
    Item {
        id: capsule
        objectName: "extraCapsule"
        z: -1
        x: root.surface.extra.x
        y: root.surface.extra.y
        width: root.surface.extra.width
        height: root.surface.extra.height
        // It comes and goes from its trailing edge.
        transformOrigin: Item.Right
        opacity: Math.min(1, Math.max(0, root.surface.extra.presence.value))
        scale: 0.01 + 0.99 * Math.max(0, root.surface.extra.presence.value)
        visible: root.surface.extra.isDrawn

        Item {
            id: capsuleBody
            objectName: "extraCapsuleBody"
            anchors.fill: parent
            // Hover and press feedback, about the centre.
            scale: root.surface.extra.feedbackScale.value

            HoverHandler {
                objectName: "extraHover"
                enabled: root.surface.extra.visible
                onHoveredChanged: root.surface.extra.setHovered(hovered)
            }

            DropShadow {
                objectName: "extraShadow"
                anchors.fill: capsuleFill
                source: capsuleFill
                radius: 6
                verticalOffset: 3
                color: "black"
                opacity: 0.45 * root.surface.extra.shadowFade.value
                visible: opacity > 0.003
            }
            Item {
                id: capsuleFill
                anchors.fill: parent
                Rectangle {
                    anchors.fill: parent
                    antialiasing: true
                    radius: height / 2
                    visible: root.surface.appearance.isLiquidGlass
                    color: Qt.rgba(0.22, 0.22, 0.26, 0.55)
                }
                Rectangle {
                    anchors.fill: parent
                    antialiasing: true
                    radius: height / 2
                    color: root.surface.appearance.isLiquidGlass ? Qt.rgba(0, 0, 0, root.surface.appearance.glassTintOpacity) : "black"
                }
            }
            MouseArea {
                objectName: "extraPress"
                anchors.fill: parent
                enabled: root.surface.extra.visible
                acceptedButtons: Qt.LeftButton
                property point start
                onPressed: (mouse) => { start = Qt.point(mouse.x, mouse.y); root.surface.extra.setPressed(true) }
                onReleased: (mouse) => root.surface.extraReleased(mouse.x - start.x, mouse.y - start.y)
                onCanceled: root.surface.extra.setPressed(false)
            }
            // The capsule's view of its kind, made only while the capsule
            // shows that kind. A new plug-in activity rebinds the view in
            // place; an extension's scene is made anew for each.
            Item {
                anchors.fill: parent
                Repeater {
                    model: root.surface.extra.kind === TessaroNotchTypes.TessaroLiveActivityKind.jsonPluginActivity ? 1 : 0
                    delegate: TessaroPluginExtraPresentation {
                        objectName: "extraPlugin"
                        anchors.centerIn: parent
                        activity: root.surface.extra.pluginActivity
                    }
                }
                Repeater {
                    model: root.surface.extra.kind === TessaroNotchTypes.TessaroLiveActivityKind.music ? 1 : 0
                    delegate: TessaroMusicExtraLiveActivityView {
                        objectName: "extraMusic"
                        anchors.centerIn: parent
                        capsuleWidth: root.surface.extra.width
                        capsuleHeight: root.surface.extra.height
                    }
                }
                // The extension's extra scene is clipped to the capsule.
                Rectangle {
                    id: extraMask
                    anchors.centerIn: parent
                    width: root.surface.extra.width
                    height: root.surface.extra.height
                    radius: height / 2
                    antialiasing: true
                    visible: false
                }
                Repeater {
                    model: root.surface.extra.kind === TessaroNotchTypes.TessaroLiveActivityKind.extensionActivity
                           ? [root.extraIdentity] : []
                    // Hosting starts once the view is complete, with all its inputs.
                    delegate: TessaroExtensionScenePresentation {
                        objectName: "extraExtension"
                        anchors.centerIn: parent
                        width: root.surface.extra.width
                        height: root.surface.extra.height
                        layer.enabled: true
                        layer.effect: OpacityMask { maskSource: extraMask }
                        scene: TessaroExtensionHosting.TessaroHostedExtensionScene.extraLiveActivity
                        bundleIdentifier: root.surface.extra.extensionBundle
                        activityIdentifier: root.surface.extra.extensionActivity
                        liquidGlass: root.surface.appearance.isLiquidGlass
                        host: root.surface.extensionHost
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
        y: root.surface.outline.topPadding
        width: root.surface.outline.viewWidth
        height: root.surface.outline.viewHeight
        transform: Scale {
            origin.x: notchView.width / 2
            origin.y: 0
            xScale: root.surface.outline.scaleX
            yScale: root.surface.outline.scaleY
        }

        HoverHandler {
            objectName: "notchHover"
            onHoveredChanged: root.surface.notchHoverChanged(hovered)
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

        // An opaque body's inside, drawn before the content and replacing
        // what lies there: the content is drawn over it, and only the body's
        // edge under the content. The pixels of the whole body drawn under the
        // content, without reading the window's at each pixel of its inside.
        TessaroNotchOutline {
            objectName: "notchBodyInside"
            anchors.fill: parent
            visible: body.opaque
            part: TessaroNotchOutline.Inside
            blend: TessaroNotchOutline.Replace
            color: body.color
            fringe: body.fringe
            topCornerRadius: body.topCornerRadius
            bottomCornerRadius: body.bottomCornerRadius
            pill: body.pill
        }

        TessaroBlurLayer {
            id: blurred
            objectName: "notchContentBlur"
            // Above the notch's press area: buttons of the content take their
            // own clicks; everywhere else the press reaches the notch.
            z: 1
            anchors.fill: parent
            opacity: root.surface.outline.contentOpacity
            radius: root.fadeBlurRadius
            amount: root.surface.outline.contentBlurRadius / root.surface.appearance.blurRadiusLimit

            // Nothing outside the outline's box; what of the box lies outside
            // the outline is erased once the content is drawn (no layer: the
            // content is drawn once, straight to the screen). The erasure
            // takes away all that lies under it, the extra capsule and its
            // shadow too: where the hover scale brings the box over them the
            // clip ends short of them.
            Item {
                objectName: "notchContentClip"
                clip: true
                height: clipped.height
                width: root.surface.extra.notchContentClipWidth

                Item {
                    id: clipped
                    objectName: "notchContent"
                    width: blurred.width
                    height: blurred.height

                    // Main content, chosen by what the model keeps rendered. Only
                    // the layer of what is shown is built, anew when the layer
                    // changes; a new activity of the same kind rebinds it in place,
                    // and its fade enters anew.
                    Repeater {
                        model: [root.surface.content.layer]
                        delegate: Item {
                            id: content
                            required property var modelData
                            objectName: "mainContent"
                            x: (clipped.width - width) / 2
                            width: root.surface.outline.contentFrameWidth
                            height: root.surface.outline.contentFrameHeight
                            opacity: root.surface.content.isClosingBySwipeUp ? 0 : 1
                            Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

                            // One Repeater per layer, each making its layer only
                            // while it is the one shown; centred in the frame.
                            Repeater {
                                model: content.modelData === TessaroNotchSurfaceContent.Layer.compactPlugin ? 1 : 0
                                delegate: TessaroCompactPluginLayer { surface: root.surface; x: (content.width - width) / 2 }
                            }
                            Repeater {
                                model: content.modelData === TessaroNotchSurfaceContent.Layer.compactMusic ? 1 : 0
                                delegate: TessaroCompactMusicLayer { surface: root.surface; x: (content.width - width) / 2 }
                            }
                            Repeater {
                                model: content.modelData === TessaroNotchSurfaceContent.Layer.compactExtension ? 1 : 0
                                delegate: TessaroCompactExtensionLayer { surface: root.surface; x: (content.width - width) / 2 }
                            }
                            Repeater {
                                model: content.modelData === TessaroNotchSurfaceContent.Layer.musicLake ? 1 : 0
                                delegate: TessaroMusicLakeLayer { surface: root.surface; x: (content.width - width) / 2 }
                            }
                            Repeater {
                                model: content.modelData === TessaroNotchSurfaceContent.Layer.pluginLake ? 1 : 0
                                delegate: TessaroPluginLakeLayer { surface: root.surface; x: (content.width - width) / 2 }
                            }
                        }
                    }

                    // The sneak peek, in its own layer above the main content. It
                    // blurs, shrinks and fades in and out with the panel.
                    Item {
                        id: sneakLayer
                        objectName: "sneakPeekLayer"
                        z: 30
                        readonly property real presence: Math.min(1, Math.max(0, root.surface.sneakPeek.presence.value))
                        visible: root.surface.sneakPeek.onScreen && presence > 0.01
                        // The notch's size while it shows; hidden, it keeps the last one:
                        // its blur, ready for the next sneak peek, would be laid out
                        // anew at each frame of every motion of the notch.
                        Component.onCompleted: {
                            width = clipped.width
                            height = clipped.height
                        }
                        Binding {
                            target: sneakLayer
                            property: "width"
                            value: clipped.width
                            when: sneakLayer.visible
                            restoreMode: Binding.RestoreNone
                        }
                        Binding {
                            target: sneakLayer
                            property: "height"
                            value: clipped.height
                            when: sneakLayer.visible
                            restoreMode: Binding.RestoreNone
                        }
                        opacity: presence
                        scale: root.surface.sneakPeek.entranceScale + (1 - root.surface.sneakPeek.entranceScale) * presence

                        TessaroBlurLayer {
                            anchors.fill: parent
                            radius: root.fadeBlurRadius
                            amount: 1 - sneakLayer.presence

                            // Made while on screen; a new activity rebinds its row in place.
                            Repeater {
                                model: root.surface.sneakPeek.onScreen ? 1 : 0
                                delegate: Item {
                                    objectName: "sneakPeek"
                                    x: (sneakLayer.width - width) / 2
                                    width: root.surface.sneakPeek.frameWidth
                                    height: root.surface.sneakPeek.frameHeight
                                    Column {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        width: root.surface.sneakPeek.outerWidth
                                        // Stands in for the compact row; takes no presses.
                                        Item {
                                            width: root.surface.sneakPeek.outerWidth
                                            height: root.surface.sneakPeek.compactHeight
                                        }
                                        Item {
                                            id: sneakPeekBand
                                            objectName: "sneakPeekBand"
                                            width: root.surface.sneakPeek.outerWidth
                                            height: root.surface.sneakPeek.contentHeight
                                            clip: true
                                            // Each row is made only while the sneak peek shows its
                                            // kind, before the Repeater gives it a parent.
                                            Repeater {
                                                model: root.surface.sneakPeek.kind === TessaroNotchTypes.TessaroLiveActivityKind.jsonPluginActivity ? 1 : 0
                                                delegate: TessaroPluginSneakPeekPresentation {
                                                    objectName: "sneakPeekRow"
                                                    // The row is framed W - 2p by the content band, padded by p.
                                                    x: (sneakPeekBand.width - width) / 2
                                                    scale: root.surface.appearance.sneakPeekPillScale
                                                    activity: root.surface.sneakPeek.pluginActivity
                                                    panelWidth: root.surface.sneakPeek.rowWidth
                                                    panelHeight: root.surface.sneakPeek.contentHeight
                                                }
                                            }
                                            Repeater {
                                                model: root.surface.sneakPeek.kind === TessaroNotchTypes.TessaroLiveActivityKind.music ? 1 : 0
                                                delegate: TessaroMusicSneakPeekView {
                                                    objectName: "sneakPeekMusic"
                                                    // At scale 1 and on whole pixels: the music row lays itself out in the
                                                    // pill's own width, and scaled text is drawn soft.
                                                    x: Math.round((sneakPeekBand.width - width) / 2)
                                                    width: Math.round(root.surface.sneakPeek.rowWidth)
                                                    height: root.surface.sneakPeek.contentHeight
                                                    songName: TessaroMusicModel.songName
                                                    artistName: TessaroMusicModel.artistName
                                                    isPlaying: TessaroMusicModel.isPlaying
                                                    isLive: TessaroMusicModel.isLive
                                                    slotGeometry: root.surface.appearance.musicSlotGeometry
                                                    usesExternalPill: root.surface.appearance.usesExternalPill
                                                    onTogglePlay: TessaroMusicModel.togglePlayPause()
                                                }
                                            }
                                            // An extension's scene is made anew for each activity.
                                            Repeater {
                                                model: root.surface.sneakPeek.kind === TessaroNotchTypes.TessaroLiveActivityKind.extensionActivity
                                                       ? [root.sneakPeekIdentity] : []
                                                delegate: TessaroExtensionScenePresentation {
                                                    objectName: "sneakPeekExtension"
                                                    x: (sneakPeekBand.width - width) / 2
                                                    width: root.surface.sneakPeek.rowWidth
                                                    height: root.surface.sneakPeek.contentHeight
                                                    scale: root.surface.appearance.sneakPeekPillScale
                                                    scene: TessaroExtensionHosting.TessaroHostedExtensionScene.liveActivitySneakPeek
                                                    bundleIdentifier: root.surface.sneakPeek.extensionBundle
                                                    activityIdentifier: root.surface.sneakPeek.extensionActivity
                                                    liquidGlass: root.surface.appearance.isLiquidGlass
                                                    host: root.surface.extensionHost
                                                }
                                            }
                                            // The line under the compact strip, at the band's top.
                                            TessaroSneakPeekSeparator {
                                                objectName: "sneakPeekSeparator"
                                                z: 1
                                                anchors.horizontalCenter: parent.horizontalCenter
                                                anchors.top: parent.top
                                                width: parent.width
                                                targetWidth: root.surface.sneakPeek.separatorWidth
                                                growthDelayMs: root.surface.sneakPeek.separatorGrowthDelayMs
                                                // Grows again for a new activity.
                                                resetID: root.sneakPeekIdentity
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }

                    // Last inside the clip: what the content drew outside the
                    // outline, taken away, its edge antialiased as the body's.
                    TessaroNotchOutline {
                        objectName: "notchContentErasure"
                        z: 100
                        anchors.fill: parent
                        blend: TessaroNotchOutline.Erase
                        topCornerRadius: body.topCornerRadius
                        bottomCornerRadius: body.bottomCornerRadius
                        pill: body.pill
                    }
                }
            }
        }

        // Drawn after the content and under it (what is drawn first stays in
        // front): the body, then its shadow, so that nothing of the content
        // needs a mask of its own.
        TessaroNotchGlassView {
            id: body
            objectName: "notchBodyView"
            z: 2
            anchors.fill: parent
            blend: TessaroNotchOutline.Under
            // Opaque, its inside is drawn before the content (above).
            part: opaque ? TessaroNotchOutline.Edge : TessaroNotchOutline.Whole
            liquidGlass: root.surface.appearance.isLiquidGlass
            topCornerRadius: root.surface.outline.topCornerRadius
            bottomCornerRadius: root.surface.outline.bottomCornerRadius
            pill: root.surface.appearance.usesExternalPill
            materialOpacity: root.surface.appearance.glassMaterialOpacity
            tintOpacity: root.surface.appearance.glassTintOpacity
        }
        TessaroNotchShadow {
            objectName: "notchShadow"
            z: 3
            anchors.fill: parent
            topCornerRadius: body.topCornerRadius
            bottomCornerRadius: body.bottomCornerRadius
            pill: body.pill
            blurRadius: root.surface.shadow.blurRadius
            // Under an opaque body nothing of it shows inside the outline.
            hollow: body.opaque
            opacity: root.surface.shadow.layerOpacity
        }
    }
}
