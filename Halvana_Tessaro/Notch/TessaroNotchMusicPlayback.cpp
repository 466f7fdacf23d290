/*
 * Answers the source selection's questions about music by reading the music model live, with no
 * cached copy.
 */
#include "Halvana_Tessaro/Notch/TessaroNotchMusicPlayback.h"

#include "Halvana_Tessaro/Music/TessaroMusicModel.h"

bool TessaroNotchMusicModelPlayback::hasUsableTrack() const { return m_music.hasUsableTrack(); }

bool TessaroNotchMusicModelPlayback::isPlaying() const { return m_music.isPlaying(); }

std::vector<QMetaObject::Connection> TessaroNotchMusicModelPlayback::subscribe(QObject* context,
                                                                               std::function<void()> changed)
{
    // `changed` is copied into both connections, and Qt drops each one when `context` or the music
    // model is destroyed.
    return {QObject::connect(&m_music, &TessaroMusicModel::hasUsableTrackChanged, context, changed),
            QObject::connect(&m_music, &TessaroMusicModel::isPlayingChanged, context, changed)};
}
