#pragma once

#include "Platform/Interfaces/ScreenInfo.h"
#include "Platform/Screens/ScreenConversion.h"

#include <QRect>
#include <QString>
#include <QSizeF>

#include <memory>
#include <optional>
#include <string>
#include <mutex>

class QObject;
class QScreen;

namespace Platform {

// The system's screens over QGuiApplication::screens(), with the notches
// declared by HALVANA_TESSARO_NOTCH. Created on the main thread after the
// QGuiApplication. Reads on the main thread see the screens as they are now
// (read again only when a screen, its geometry or the primary differs); other
// threads get the list as it was at the last change of the screens.
class QtScreenProvider final : public ScreenProvider {
public:
    explicit QtScreenProvider(std::vector<NotchOverride> overrides);
    ~QtScreenProvider() override;

    std::vector<ScreenInfo> screens() const override;
    std::optional<ScreenInfo> mainScreen() const override;

    const std::vector<NotchOverride>& overrides() const { return m_overrides; }

    // The Qt screen a ScreenInfo was made from (matched by connector), or null.
    static QScreen* qtScreen(const ScreenInfo& screen);
    // The Qt geometry of the primary screen: the origin of the system's coordinates.
    static Rect primaryQtGeometry();
    static RawScreen rawScreen(const QScreen& screen);

    // How many times the screens were read from Qt: reads that find nothing
    // changed reuse the last list.
    int liveReads() const;

private:
    // What a list is made from, cheap to compare: no text is read.
    struct Fingerprint {
        struct Entry {
            const QScreen* screen = nullptr;
            QString name;
            QRect geometry;
            QRect available;
            QSizeF physicalSize;
            bool operator==(const Entry&) const = default;
        };
        std::vector<Entry> entries;
        const QScreen* primary = nullptr;
        bool operator==(const Fingerprint&) const = default;
    };
    struct Snapshot {
        std::vector<ScreenInfo> screens;
        std::optional<ScreenInfo> main;
        Fingerprint fingerprint;
    };
    static Fingerprint liveFingerprint();
    Snapshot readLive() const;
    void refresh() const;
    void refreshIfChanged() const;
    void watch(QScreen* screen);

    std::vector<NotchOverride> m_overrides;
    mutable std::mutex m_mutex;
    mutable Snapshot m_snapshot;
    mutable int m_liveReads = 0;
    std::unique_ptr<QObject> m_context;
};

// The console line for declared notches whose connector names no screen,
// naming the screens that exist; none when every entry found its screen.
std::optional<std::string> unmatchedNotchOverridesLine(const std::vector<NotchOverride>& overrides,
                                                       const std::vector<std::string>& connectorNames);

// Reads HALVANA_TESSARO_NOTCH (one console line when some of it is not
// understood, one when an entry names no screen), creates the one provider and makes it current. Call once at
// start-up, on the main thread, after the QGuiApplication exists; later calls
// return the same provider.
QtScreenProvider& installQtScreenProvider();

} // namespace Platform
