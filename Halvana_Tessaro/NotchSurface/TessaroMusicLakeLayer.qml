import QtQuick
import Tessaro.Motion
import Tessaro.Music
import Tessaro.NotchSurface

// The music lake, faded in while presented and out while it closes.
TessaroBlurLayer {
    id: root
    required property TessaroNotchSurfaceState surface
    objectName: "musicLakeLayer"
    width: musicLake.width
    height: musicLake.height
    radius: 2 * surface.appearance.blurRadiusLimit
    amount: fade.blur.value / surface.appearance.lakeFade.blurRadius
    scale: fade.scaleFactor.value
    opacity: fade.opacity.value

    TessaroDelayedBlurFade {
        id: fade
        isActive: root.surface.content.isPresented
        resetID: "musicLake"
        timing: root.surface.appearance.lakeFade
    }
    TessaroMirelMusicView {
        id: musicLake
    }
}
