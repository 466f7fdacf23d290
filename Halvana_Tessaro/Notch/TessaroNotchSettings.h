#pragma once

#include "Halvana_Tessaro/Notch/TessaroNotchContentState.h"
#include "Halvana_Tessaro/Notch/TessaroSetting.h"

// The four notch settings as the user defaults keep them: key, type, default.
// The preferences make one setting object of each, and restore them in this order.
namespace TessaroNotchSettings {
inline constexpr TessaroSettingDescription<TessaroNotchGlassStyle> glassStyle{"HalvanaTessaro.notchGlassStyle",
                                                                              TessaroNotchGlassStyle::black};
inline constexpr TessaroSettingDescription<bool> isPillEnabledOnExternalDisplays{"HalvanaTessaro.externalPill", true};
inline constexpr TessaroSettingDescription<bool> opensMusicLakeOnHover{"HalvanaTessaro.opensMusicLakeOnHover", false};
inline constexpr TessaroSettingDescription<bool> isMusicLiveActivityEnabled{"HalvanaTessaro.musicLiveActivity", true};
} // namespace TessaroNotchSettings
