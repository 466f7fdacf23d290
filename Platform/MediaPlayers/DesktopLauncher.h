#pragma once

#include <QString>

#include <functional>

namespace Platform {

// Starts an application from its desktop entry ("mpv.desktop").
class DesktopLauncher {
public:
    virtual ~DesktopLauncher() = default;
    // False (with a log line) when no such entry is installed or it cannot be started.
    virtual bool launch(const QString& desktopEntryId) = 0;

    // The entry found in the applications folders; empty when none.
    static QString locate(const QString& desktopEntryId);

    // The desktop's default player for audio, as a desktop entry id; empty
    // when there is none. Reads the folders at each call.
    virtual QString defaultAudioPlayer() const { return desktopDefaultAudioPlayer(); }
    // The default application for audio/mpeg in the mimeapps.list files (the
    // desktop's own, then the general ones, in the configuration folders and
    // then the applications folders), the first that is installed; else the
    // first installed desktop entry (by id) that is an audio player: its
    // Categories hold Audio and Player and its MimeType audio/mpeg.
    static QString desktopDefaultAudioPlayer();
};

// Through `gio launch`, which reads the entry the way the desktop does; the
// player's output goes nowhere.
class GioDesktopLauncher final : public DesktopLauncher {
public:
    bool launch(const QString& desktopEntryId) override;
};

} // namespace Platform
