#include "Halvana_Tessaro/Music/TessaroMusicModel.h"

#include <QJSEngine>

std::string_view tessaroText(TessaroMusicSource source)
{
    switch (source) {
    case TessaroMusicSource::appleMusic: return "appleMusic";
    case TessaroMusicSource::spotify: return "spotify";
    case TessaroMusicSource::none: break;
    }
    return "none";
}

std::optional<TessaroMusicSource> tessaroMusicSourceFromText(std::string_view text)
{
    for (auto source : {TessaroMusicSource::appleMusic, TessaroMusicSource::spotify, TessaroMusicSource::none}) {
        if (tessaroText(source) == text)
            return source;
    }
    return std::nullopt;
}

TessaroMusicModel& TessaroMusicModel::shared()
{
    static auto* model = new TessaroMusicModel(nullptr);
    return *model;
}

TessaroMusicModel* TessaroMusicModel::create(QQmlEngine*, QJSEngine*)
{
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

TessaroMusicModel::TessaroMusicModel(QObject* parent) : QObject(parent) {}

void TessaroMusicModel::setSource(TessaroMusicSource source)
{
    if (m_source == source)
        return;
    m_source = source;
    emit sourceChanged();
    updateHasUsableTrack();
}

void TessaroMusicModel::setSongName(const QString& name)
{
    if (m_songName == name)
        return;
    m_songName = name;
    emit songNameChanged();
    updateHasUsableTrack();
}

void TessaroMusicModel::setArtistName(const QString& name)
{
    if (m_artistName == name)
        return;
    m_artistName = name;
    emit artistNameChanged();
}

void TessaroMusicModel::setAlbumName(const QString& name)
{
    if (m_albumName == name)
        return;
    m_albumName = name;
    emit albumNameChanged();
}

void TessaroMusicModel::setArtwork(const QImage& artwork)
{
    if (m_artwork.isNull() && artwork.isNull())
        return;
    m_artwork = artwork;
    emit artworkChanged();
}

void TessaroMusicModel::setIsPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged();
}

void TessaroMusicModel::setIsLive(bool live)
{
    if (m_isLive == live)
        return;
    m_isLive = live;
    emit isLiveChanged();
}

void TessaroMusicModel::updateHasUsableTrack()
{
    const bool usable = m_source != TessaroMusicSource::none && !m_songName.trimmed().isEmpty();
    if (m_hasUsableTrack == usable)
        return;
    m_hasUsableTrack = usable;
    emit hasUsableTrackChanged();
}

void TessaroMusicModel::openPlayerApp()
{
    // The player back ends come with the music subsystem; until then there is
    // no player to open.
}

void TessaroMusicModel::togglePlayPause()
{
    if (m_source == TessaroMusicSource::none) {
        openPlayerApp();
        return;
    }
    // Optimistic: the shown state flips before the player answers.
    setIsPlaying(!m_isPlaying);
}
