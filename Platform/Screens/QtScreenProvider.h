#pragma once

#include "Platform/Interfaces/ScreenInfo.h"
#include "Platform/Screens/ScreenConversion.h"

#include <memory>
#include <mutex>

class QObject;
class QScreen;

namespace Platform {

// The system's screens over QGuiApplication::screens(), with the notches
// declared by HALVANA_TESSARO_NOTCH. Created on the main thread after the
// QGuiApplication. Reads on the main thread see the screens as they are now;
// other threads get the list as it was at the last change of the screens.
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

private:
    struct Snapshot {
        std::vector<ScreenInfo> screens;
        std::optional<ScreenInfo> main;
    };
    Snapshot readLive() const;
    void refresh() const;
    void watch(QScreen* screen);

    std::vector<NotchOverride> m_overrides;
    mutable std::mutex m_mutex;
    mutable Snapshot m_snapshot;
    std::unique_ptr<QObject> m_context;
};

// Reads HALVANA_TESSARO_NOTCH (one console line when some of it is not
// understood), creates the one provider and makes it current. Call once at
// start-up, on the main thread, after the QGuiApplication exists; later calls
// return the same provider.
QtScreenProvider& installQtScreenProvider();

} // namespace Platform
