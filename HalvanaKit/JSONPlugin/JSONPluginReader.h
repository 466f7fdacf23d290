#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace HalvanaJSONPluginReader {

// Containers below this level are kept as empty containers of their kind: no
// rule reads that deep, so a message's verdict is unchanged, and the tree
// stays shallow enough to walk, copy and free without deep recursion.
inline constexpr std::size_t maxKeptDepth = 64;

// Parses strict JSON (any top-level value; the caller refuses scalars).
// Duplicate keys keep the last value. False on any syntax error.
HALVANAKIT_EXPORT bool parse(std::string_view bytes, nlohmann::json& result);

} // namespace HalvanaJSONPluginReader
