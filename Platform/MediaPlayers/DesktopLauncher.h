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
};

// Through `gio launch`, which reads the entry the way the desktop does.
class GioDesktopLauncher final : public DesktopLauncher {
public:
    bool launch(const QString& desktopEntryId) override;
};

} // namespace Platform
