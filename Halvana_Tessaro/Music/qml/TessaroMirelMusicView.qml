pragma ComponentBehavior: Bound
import QtQuick
import Tessaro.Effects
import Tessaro.Motion
import Tessaro.Music

// The expanded music player of the lake: cover, title, waveform and artist;
// the time row with the position bar; shuffle, previous, play, next, repeat.
Item {
    id: root
    objectName: "musicLakePlayer"
    property TessaroMusicModel musicModel: TessaroMusicModel
    readonly property real imageSize: 58
    readonly property real imageCornerRadius: 15
    readonly property real sideButtonInset: 60
    readonly property real sideButtonSlotWidth: 46
    readonly property real topWaveformWidth: 36
    readonly property real topTitleWaveformSpacing: 8
    readonly property real topTitleReservedTrailingSpace: 18
    readonly property real topTitleHeight: 18
    readonly property real topArtistHeight: 18
    readonly property real textColumnWidth: 303.4 - imageSize - 8
    readonly property real marqueeWidth: textColumnWidth - topWaveformWidth - topTitleWaveformSpacing - topTitleReservedTrailingSpace
    readonly property color accent: TessaroMusicViewValues.sourceAccentColor(musicModel.source)
    readonly property real timeFontSize: TessaroMusicViewValues.timeLabelFontSize(musicModel.elapsedText)

    width: TessaroSizes.musicLakeWidth
    height: TessaroSizes.musicLakeHeight

    // Every showing reads the players again.
    Component.onCompleted: musicModel.refresh()

    // ---- track row ----
    Item {
        id: trackRow
        objectName: "musicTrackRow"
        x: (root.width - width) / 2
        y: 42
        width: 303.4
        height: root.imageSize
        clip: true

        // Two places take turns: a new track enters one while the track
        // before leaves the other, both through a blur-replace.
        readonly property string key: root.musicModel.trackIdentityKey
        property int shownPlace: 0
        property bool ready: false
        onKeyChanged: if (ready) shownPlace = 1 - shownPlace
        Repeater {
            id: places
            model: 2
            delegate: Item {
                required property int index
                readonly property bool isShown: trackRow.shownPlace === index
                onIsShownChanged: isShown ? enter(trackRow.key) : leave()
                // The track shown on appearing comes without a transition.
                Component.onCompleted: if (index === 0) {
                    show(trackRow.key)
                    trackRow.ready = true
                }
                id: track
                objectName: "musicTrack"
                property string key
                property bool leaving: false
                visible: key.length > 0 && presence > 0.005
                // The texts are the key's own (source, title, artist, album), so
                // a leaving track keeps showing what it showed.
                readonly property var parts: key.split("\u001f")
                readonly property string songName: parts.length > 1 ? parts[1] : ""
                readonly property string artistName: parts.length > 2 ? parts[2] : ""
                // Follows the model while shown, then keeps what it showed.
                property string coverSource
                width: trackRow.width
                height: trackRow.height
                readonly property real presence: shownPresence.value
                opacity: presence
                scale: shownScale.value
                TessaroAnimatedReal { id: shownPresence; value: 0 }
                TessaroAnimatedReal { id: shownScale; value: 1 }
                function show(newKey: string) {
                    key = newKey
                    leaving = false
                    coverSource = Qt.binding(() => root.musicModel.artworkSource)
                    shownPresence.value = 1
                    shownScale.value = 1
                }
                function enter(newKey: string) {
                    show(newKey)
                    shownPresence.value = 0
                    shownScale.value = 0.8
                    shownPresence.animateTo(1, TessaroViewAnimations.musicTrackBlurReplace)
                    shownScale.animateTo(1, TessaroViewAnimations.musicTrackScale)
                }
                function leave() {
                    leaving = true
                    coverSource = coverSource
                    shownPresence.animateTo(0, TessaroViewAnimations.musicTrackBlurReplace)
                    shownScale.animateTo(0.8, TessaroViewAnimations.musicTrackScale)
                }
                // The blur comes from a copy blurred by a fixed radius whose
                // opacity follows the transition (a radius is never animated).
                FastBlur {
                    objectName: "musicTrackBlur"
                    anchors.fill: content
                    z: 1
                    visible: track.presence < 0.98
                    source: content
                    radius: 12
                    opacity: Math.min(1, 2 * (1 - track.presence))
                }
                Item {
                    id: content
                    anchors.fill: parent
                TessaroMusicArtwork {
                    id: cover
                    objectName: "lakeArtwork"
                    artworkSource: track.coverSource
                    size: root.imageSize
                    cornerRadius: root.imageCornerRadius
                    source: root.musicModel.source
                    readonly property real restOpacity: !root.musicModel.hasUsableTrack ? 0.8 : root.musicModel.isPlaying ? 1.0 : 0.7
                    readonly property real restScale: root.musicModel.hasUsableTrack && !root.musicModel.isPlaying ? 0.85 : 1.0
                    opacity: coverOpacity.value
                    scale: coverScale.value
                    TessaroAnimatedReal { id: coverOpacity; value: 1 }
                    TessaroAnimatedReal { id: coverScale; value: 1 }
                    onRestOpacityChanged: coverOpacity.animateTo(restOpacity, TessaroViewAnimations.musicCoverPlayState)
                    onRestScaleChanged: coverScale.animateTo(restScale, TessaroViewAnimations.musicCoverPlayState)
                    Component.onCompleted: { coverOpacity.value = restOpacity; coverScale.value = restScale }
                    MouseArea {
                        objectName: "lakeArtworkPress"
                        anchors.fill: parent
                        onClicked: root.musicModel.openPlayerApp()
                    }
                }
                Column {
                    x: root.imageSize + 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.textColumnWidth
                    Row {
                        spacing: root.topTitleWaveformSpacing
                        height: root.topTitleHeight
                        MarqueeTextAppKit {
                            objectName: "lakeTitle"
                            width: root.marqueeWidth
                            height: root.topTitleHeight
                            text: track.songName
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            color: "white"
                            speed: 24
                            delay: 3
                            spacing: 40
                            fadeWidth: 10
                        }
                        Item {
                            width: root.topWaveformWidth
                            height: 16
                            anchors.verticalCenter: parent.verticalCenter
                            TessaroWaveSpectrumLiveAppKit {
                                objectName: "lakeWaveform"
                                x: parent.width - width + 12
                                anchors.verticalCenter: parent.verticalCenter
                                isPlaying: root.musicModel.isPlaying
                                hasUsableTrack: root.musicModel.hasUsableTrack
                                visualSize: 20
                                color: "white"
                                artworkSource: root.musicModel.artworkSource
                            }
                        }
                    }
                    MarqueeTextAppKit {
                        objectName: "lakeArtist"
                        width: root.marqueeWidth
                        height: root.topArtistHeight
                        text: track.artistName
                        font.pixelSize: 13
                        color: Qt.rgba(0.55, 0.55, 0.55, 0.9)
                        speed: 24
                        delay: 0.5
                        spacing: 40
                        fadeWidth: 10
                    }
                }
                }
            }
        }
    }

    // ---- time row ----
    Row {
        id: timeRow
        objectName: "musicTimeRow"
        anchors.horizontalCenter: parent.horizontalCenter
        y: trackRow.y + trackRow.height + 11.52
        height: 10
        spacing: 10
        TessaroMusicTimeLabel {
            objectName: "elapsedLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.musicModel.elapsedText
            pixelSize: root.timeFontSize
        }
        TessaroMusicProgressBar {
            objectName: "musicProgress"
            width: 230
            height: 10
            progress: root.musicModel.progress
            duration: root.musicModel.duration
            onSeekPreview: (seconds) => root.musicModel.previewSeek(seconds)
            onSeekCommit: (seconds) => root.musicModel.commitSeek(seconds)
        }
        TessaroMusicTimeLabel {
            objectName: "durationLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.musicModel.durationText
            pixelSize: root.timeFontSize
        }
    }

    // ---- control row ----
    Item {
        id: controls
        y: timeRow.y + timeRow.height + 5.76
        width: root.width
        height: 44

        TessaroMusicToggleButton {
            objectName: "shuffleButton"
            x: root.sideButtonInset + (root.sideButtonSlotWidth - width) / 2
            y: 7.68
            systemName: "shuffle"
            isOn: root.musicModel.isShuffleOn
            color: root.accent
            onAction: root.musicModel.toggleShuffle()
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20.5
            TessaroMusicTransportButton {
                objectName: "previousButton"
                anchors.verticalCenter: parent.verticalCenter
                systemName: "backward.fill"
                opacity: root.musicModel.hasUsableTrack ? 1.0 : 0.5
                onAction: root.musicModel.previousTrack()
            }
            TessaroMusicPlayButton {
                objectName: "playButton"
                isPlaying: root.musicModel.isPlaying
                isLive: root.musicModel.isLive
                onAction: root.musicModel.togglePlayPause()
            }
            TessaroMusicTransportButton {
                objectName: "nextButton"
                anchors.verticalCenter: parent.verticalCenter
                systemName: "forward.fill"
                opacity: root.musicModel.hasUsableTrack ? 1.0 : 0.5
                onAction: root.musicModel.nextTrack()
            }
        }
        TessaroMusicToggleButton {
            objectName: "repeatButton"
            x: root.width - root.sideButtonInset - root.sideButtonSlotWidth + (root.sideButtonSlotWidth - width) / 2
            y: 7.68
            systemName: "repeat"
            isOn: root.musicModel.repeatMode === TessaroMusicTypes.TessaroRepeatMode.all
            color: root.accent
            onAction: root.musicModel.toggleRepeatMode()
        }
    }
}
