#pragma once

#include <cstddef>

// What one plug-in client may keep at once: the manager's rule, read also by
// the broker thread's ledger without the manager's header.
namespace HalvanaJSONPluginClientLimits {

// Live activities one client may keep at once; past it, create is refused.
inline constexpr std::size_t maxActivities = 256;
inline constexpr const char* tooManyActivitiesText = "Too many live activities; dismiss one before creating another.";

} // namespace HalvanaJSONPluginClientLimits
