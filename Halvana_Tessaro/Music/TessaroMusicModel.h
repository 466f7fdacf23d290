#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

#include <optional>
#include <string_view>

namespace TessaroMusicTypes {
Q_NAMESPACE
QML_ELEMENT

// The player whose track is shown.
enum class TessaroMusicSource { appleMusic, spotify, none };
Q_ENUM_NS(TessaroMusicSource)

} // namespace TessaroMusicTypes

using TessaroMusicSource = TessaroMusicTypes::TessaroMusicSource;

// Raw values are the case names.
std::string_view tessaroText(TessaroMusicSource source);
std::optional<TessaroMusicSource> tessaroMusicSourceFromText(std::string_view text);

// The one object through which the application sees music. Main thread only.
class TessaroMusicModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(TessaroMusicTypes::TessaroMusicSource source READ source NOTIFY sourceChanged)
    Q_PROPERTY(QString songName READ songName NOTIFY songNameChanged)
    Q_PROPERTY(QString artistName READ artistName NOTIFY artistNameChanged)
    Q_PROPERTY(QString albumName READ albumName NOTIFY albumNameChanged)
    Q_PROPERTY(QImage artwork READ artwork NOTIFY artworkChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isLive READ isLive NOTIFY isLiveChanged)
    Q_PROPERTY(bool hasUsableTrack READ hasUsableTrack NOTIFY hasUsableTrackChanged)

public:
    static TessaroMusicModel& shared();
    // QML sees the shared instance.
    static TessaroMusicModel* create(QQmlEngine*, QJSEngine*);
    // No default constructor: QML must take the shared instance from create().
    explicit TessaroMusicModel(QObject* parent);

    TessaroMusicSource source() const { return m_source; }
    QString songName() const { return m_songName; }
    QString artistName() const { return m_artistName; }
    QString albumName() const { return m_albumName; }
    QImage artwork() const { return m_artwork; }
    bool isPlaying() const { return m_isPlaying; }
    bool isLive() const { return m_isLive; }
    // A player is known and the song name, trimmed of white space and line
    // breaks, is not empty.
    bool hasUsableTrack() const { return m_hasUsableTrack; }

    // What a reading of the players publishes.
    void setSource(TessaroMusicSource source);
    void setSongName(const QString& name);
    void setArtistName(const QString& name);
    void setAlbumName(const QString& name);
    void setArtwork(const QImage& artwork);
    void setIsPlaying(bool playing);
    void setIsLive(bool live);

    // Opens the current source's player, or the preferred default player
    // when there is no source.
    Q_INVOKABLE void openPlayerApp();
    // With no source opens the default player; otherwise shows the opposite
    // play state at once and asks the player to toggle.
    Q_INVOKABLE void togglePlayPause();

signals:
    void sourceChanged();
    void songNameChanged();
    void artistNameChanged();
    void albumNameChanged();
    void artworkChanged();
    void isPlayingChanged();
    void isLiveChanged();
    void hasUsableTrackChanged();

private:
    void updateHasUsableTrack();

    TessaroMusicSource m_source = TessaroMusicSource::none;
    QString m_songName = QStringLiteral("Music");
    QString m_artistName = QStringLiteral("Apple Music or Spotify");
    QString m_albumName;
    QImage m_artwork;
    bool m_isPlaying = false;
    bool m_isLive = false;
    bool m_hasUsableTrack = false;
};
