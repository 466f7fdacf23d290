pragma ComponentBehavior: Bound
import QtQuick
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

    width: 410
    height: 192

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

        Repeater {
            model: [root.musicModel.trackIdentityKey]
            delegate: Item {
                id: track
                width: trackRow.width
                height: trackRow.height
                opacity: 0
                scale: 0.8
                Component.onCompleted: { opacity = 1; scale = 1 }
                Behavior on opacity { NumberAnimation { duration: 260 } }
                Behavior on scale { SpringAnimation { spring: 4; damping: 0.5; epsilon: 0.002 } }

                TessaroMusicArtwork {
                    id: cover
                    objectName: "lakeArtwork"
                    artworkSource: root.musicModel.artworkSource
                    size: root.imageSize
                    cornerRadius: root.imageCornerRadius
                    source: root.musicModel.source
                    opacity: !root.musicModel.hasUsableTrack ? 0.8 : root.musicModel.isPlaying ? 1.0 : 0.7
                    scale: root.musicModel.hasUsableTrack && !root.musicModel.isPlaying ? 0.85 : 1.0
                    Behavior on opacity { NumberAnimation { duration: 200 } }
                    Behavior on scale { SpringAnimation { spring: 5; damping: 0.6; epsilon: 0.002 } }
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
                            text: root.musicModel.songName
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
                        text: root.musicModel.artistName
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
