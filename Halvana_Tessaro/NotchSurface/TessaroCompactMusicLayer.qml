import QtQuick
import Tessaro.Motion
import Tessaro.Music
import Tessaro.NotchSurface

// The compact view of the music player.
TessaroBlurLayer {
    id: root
    required property TessaroNotchSurfaceState surface
    objectName: "compactMusicLayer"
    width: compactMusic.width
    height: compactMusic.height
    radius: 2 * surface.appearance.blurRadiusLimit
    amount: fade.blur.value / surface.appearance.musicCompactFade.blurRadius
    scale: surface.appearance.compactPillScale * fade.scaleFactor.value
    opacity: fade.opacity.value

    TessaroDelayedBlurFade {
        id: fade
        isActive: true
        resetID: root.surface.content.contentIdentity
        timing: root.surface.appearance.musicCompactFade
    }
    TessaroMusicLiveActivityView {
        id: compactMusic
        objectName: "compactMusic"
        geometry: root.surface.appearance.musicSlotGeometry
    }
}
