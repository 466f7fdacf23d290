#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <vector>

class TessaroMusicModel;

// What the source selection reads of music: whether a usable track plays,
// and when either changes. Main thread only.
class TessaroNotchMusicPlayback {
public:
    virtual ~TessaroNotchMusicPlayback() = default;
    virtual bool hasUsableTrack() const = 0;
    virtual bool isPlaying() const = 0;
    // Calls `changed` on `context`'s thread after each change of either.
    virtual std::vector<QMetaObject::Connection> subscribe(QObject* context, std::function<void()> changed) = 0;
};

// The music model as the selection sees it.
class TessaroNotchMusicModelPlayback final : public TessaroNotchMusicPlayback {
public:
    explicit TessaroNotchMusicModelPlayback(TessaroMusicModel& music) : m_music(music) {}
    bool hasUsableTrack() const override;
    bool isPlaying() const override;
    std::vector<QMetaObject::Connection> subscribe(QObject* context, std::function<void()> changed) override;

private:
    TessaroMusicModel& m_music;
};
