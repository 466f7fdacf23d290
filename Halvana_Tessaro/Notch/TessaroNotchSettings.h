#pragma once

#include "Halvana_Tessaro/Notch/TessaroNotchContentState.h"

#include <optional>

namespace Platform {
class DefaultsStore;
}

// The four persisted notch settings in the user defaults.
class TessaroNotchSettings {
public:
    static constexpr const char* glassStyleKey = "HalvanaTessaro.notchGlassStyle";
    static constexpr const char* externalPillKey = "HalvanaTessaro.externalPill";
    static constexpr const char* opensMusicLakeOnHoverKey = "HalvanaTessaro.opensMusicLakeOnHover";
    static constexpr const char* musicLiveActivityKey = "HalvanaTessaro.musicLiveActivity";

    // What is stored; none where nothing usable is (a glass-style text that
    // names no style counts as nothing).
    struct Stored {
        std::optional<TessaroNotchGlassStyle> glassStyle;
        std::optional<bool> isPillEnabledOnExternalDisplays;
        std::optional<bool> opensMusicLakeOnHover;
        std::optional<bool> isMusicLiveActivityEnabled;
    };

    explicit TessaroNotchSettings(Platform::DefaultsStore& defaults) : m_defaults(defaults) {}

    Stored read() const;
    void writeGlassStyle(TessaroNotchGlassStyle style);
    void writeIsPillEnabledOnExternalDisplays(bool enabled);
    void writeOpensMusicLakeOnHover(bool enabled);
    void writeIsMusicLiveActivityEnabled(bool enabled);

private:
    Platform::DefaultsStore& m_defaults;
};
