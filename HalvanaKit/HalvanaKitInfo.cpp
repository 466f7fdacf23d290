/*
 * Returns the version constant compiled into this library, whatever header the caller used.
 */
#include "HalvanaKit/HalvanaKitInfo.h"

std::string_view HalvanaKitInfo::loadedSDKVersion() { return sdkVersion; }
