#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include <string_view>

namespace HalvanaKitInfo {
inline constexpr std::string_view sdkVersion = "1.0.0";
// Exported so that a linking program can check which framework it loaded.
HALVANAKIT_EXPORT std::string_view loadedSDKVersion();
} // namespace HalvanaKitInfo
