import QtQuick
import Tessaro.Motion
import Tessaro.Notch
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
    Loader {
        id: compactMusic
        objectName: "compactMusic"
        source: "qrc:/qt/qml/Tessaro/Music/qml/TessaroMusicLiveActivityView.qml"
        onLoaded: item.geometry = Qt.binding(() => root.surface.appearance.musicSlotGeometry)
    }
}
