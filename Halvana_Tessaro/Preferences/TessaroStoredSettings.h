#pragma once

#include "Halvana_Tessaro/Preferences/TessaroBoolSetting.h"
#include "Halvana_Tessaro/Preferences/TessaroGlassStyleSetting.h"

#include <array>
#include <string_view>

// Every stored choice of the program, described once: name, type, key in the
// user defaults, default, owner. Keys are as the defaults file has always
// held them; changing one loses what users stored under it.

// The choices the preferences object holds, one setting object each, restored
// in this order: X(name, setting type, key, default). TessaroNotchPreferences
// makes the objects and their QML properties from this list; a new switch of
// the General or Music page is one line here.
#define TESSARO_NOTCH_PREFERENCES(X)                                                                        \
    X(glassStyle, TessaroGlassStyleSetting, "HalvanaTessaro.notchGlassStyle", TessaroNotchGlassStyle::black) \
    X(isPillEnabledOnExternalDisplays, TessaroBoolSetting, "HalvanaTessaro.externalPill", true)              \
    X(opensMusicLakeOnHover, TessaroBoolSetting, "HalvanaTessaro.opensMusicLakeOnHover", false)               \
    X(isMusicLiveActivityEnabled, TessaroBoolSetting, "HalvanaTessaro.musicLiveActivity", true)

// Stored data (JSON) whose default is that nothing is stored.
struct TessaroStoredData {};

// The choices their owners read and write themselves:
// X(name, type, key, default, owner).
#define TESSARO_OWNED_SETTINGS(X)                                                                             \
    X(selectedScreenID, std::string_view, "HalvanaTessaro.selectedScreenID", "", "NotchSurface: TessaroNotchController") \
    X(musicSourcePreference, std::string_view, "HalvanaTessaro.musicSourcePreference", "appleMusicAndSpotify",   \
      "Music: TessaroMusicModel")                                                                              \
    X(musicPlayerBusName, std::string_view, "HalvanaTessaro.musicPlayerBusName", "", "Music: TessaroMusicModel") \
    X(musicPlayerDesktopEntry, std::string_view, "HalvanaTessaro.musicPlayerDesktopEntry", "",                   \
      "Music: TessaroMusicModel")                                                                              \
    X(isOnboardingCompleted, bool, "tessaroOnboardingCompletedKey", false,                                      \
      "Onboarding: TessaroOnboardingWindowController")                                                         \
    X(pluginConfigurations, TessaroStoredData, "halvanaJSONPluginConfigurations", {},                           \
      "PluginHost: HalvanaJSONPluginStore")                                                                    \
    X(pluginKnownClients, TessaroStoredData, "halvanaJSONPluginKnownClients", {},                               \
      "PluginHost: HalvanaJSONPluginStore")                                                                    \
    X(pluginCustomSettingValues, TessaroStoredData, "halvanaJSONPluginCustomSettingValues", {},                 \
      "PluginHost: HalvanaJSONPluginStore")

namespace TessaroStoredSettings {
#define TESSARO_PREFERENCE_DESCRIPTION(name, Setting, key, defaultValue)                                    \
    inline constexpr TessaroSettingDescription<Setting::ValueType> name{key, defaultValue, "Preferences: TessaroNotchPreferences"};
TESSARO_NOTCH_PREFERENCES(TESSARO_PREFERENCE_DESCRIPTION)
#undef TESSARO_PREFERENCE_DESCRIPTION

#define TESSARO_OWNED_DESCRIPTION(name, Type, key, defaultValue, owner)                                     \
    inline constexpr TessaroSettingDescription<Type> name{key, defaultValue, owner};
TESSARO_OWNED_SETTINGS(TESSARO_OWNED_DESCRIPTION)
#undef TESSARO_OWNED_DESCRIPTION

// Every key of the table, in its order.
#define TESSARO_STORED_KEY(name, ...) std::string_view(name.key),
inline constexpr std::array keys{TESSARO_NOTCH_PREFERENCES(TESSARO_STORED_KEY) TESSARO_OWNED_SETTINGS(TESSARO_STORED_KEY)};
#undef TESSARO_STORED_KEY
} // namespace TessaroStoredSettings
