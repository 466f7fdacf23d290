#pragma once

#include "HalvanaKit/Extensions/HalvanaActivityChannel.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>

// One message of the activity channel as the application reads it: a wrong
// form of a value reads as absent and takes its default; only a missing
// command or bundle identifier drops the message.
struct TessaroExtensionActivityMessage {
    HalvanaActivityCommand command = HalvanaActivityCommand::close;
    std::string bundleIdentifier;
    std::string activityIdentifier; // normalised
    std::optional<std::string> title;
    LiveActivityPriority priority = LiveActivityPriority::normal;
    bool supportsSneakPeek = true;
    LiveActivitySize size = LiveActivitySize::normal;
    bool isActive = true;
    bool isStateReplay = false;
    std::optional<HalvanaActivityBytes> encodedState;
    std::optional<std::chrono::system_clock::time_point> stateUpdatedAt;
};

namespace TessaroExtensionActivityValues {
// An integer raw value; another number by its integer part, range-checked
// before it is converted. Anything else is normal.
LiveActivityPriority priority(const nlohmann::json* value);
// A Boolean, or a number (zero is false); else the fallback.
bool flag(const nlohmann::json* value, bool fallback);
LiveActivitySize size(const nlohmann::json* value);
// Padded standard Base64 only.
std::optional<HalvanaActivityBytes> encodedState(const nlohmann::json* value);
// Seconds since 1970, fractions kept, within what a time point holds.
std::optional<std::chrono::system_clock::time_point> time(const nlohmann::json* value);
} // namespace TessaroExtensionActivityValues

std::optional<TessaroExtensionActivityMessage> parseExtensionActivityMessage(const nlohmann::json& payload);
