/*
 * Defines one plain record for each kind of outbound message, plus the location a response can
 * carry, and declares their JSON coding and text encoding. A sender fills in a record and passes
 * it to the encodeHalvanaJSONPluginMessage overload for its type. The schema version and message
 * type have defaults, so a fresh record already says what it is.
 */
#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

// What the application sends to a plug-in: responses, action callbacks and
// lake events, each one JSON object in one frame.

#include <cstdint>
#include <optional>
#include <string>

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginCommand.h"

struct HALVANAKIT_EXPORT HalvanaJSONPluginLocation {
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = 0;
    std::string timestamp{};
    // Doubles are compared exactly, so positions differing only by rounding are unequal.
    bool operator==(const HalvanaJSONPluginLocation&) const = default;
};

// A fresh response reports failure until ok is set. ok and error are independent fields, so the
// sender sets both to agree.
struct HALVANAKIT_EXPORT HalvanaJSONPluginResponse {
    std::int64_t schemaVersion = HalvanaJSONPluginProtocol::schemaVersion;
    HalvanaJSONPluginOutboundType type = HalvanaJSONPluginOutboundType::response;
    std::optional<std::string> requestID{};
    std::optional<std::string> activityID{};
    bool ok = false;
    std::optional<std::string> error{};
    std::optional<HalvanaJSONPluginPermission> permission{};
    std::optional<HalvanaJSONPluginPermissionStatus> permissionStatus{};
    std::optional<HalvanaJSONPluginLocation> location{};
    bool operator==(const HalvanaJSONPluginResponse&) const = default;
};

struct HALVANAKIT_EXPORT HalvanaJSONPluginActionCallback {
    std::int64_t schemaVersion = HalvanaJSONPluginProtocol::schemaVersion;
    HalvanaJSONPluginOutboundType type = HalvanaJSONPluginOutboundType::action;
    std::optional<std::string> requestID{};
    std::string activityID{};
    std::string actionID{};
    std::optional<std::string> componentID{};
    std::optional<std::string> surface{};
    // Being optional keeps an absent value apart from a real 0.
    std::optional<double> value{};
    bool operator==(const HalvanaJSONPluginActionCallback&) const = default;
};

struct HALVANAKIT_EXPORT HalvanaJSONPluginLakeEvent {
    std::int64_t schemaVersion = HalvanaJSONPluginProtocol::schemaVersion;
    // Starts as lakeOpened, so the sender of a closing event has to set lakeClosed itself.
    HalvanaJSONPluginOutboundType type = HalvanaJSONPluginOutboundType::lakeOpened;
    std::optional<HalvanaJSONPluginLakeTrigger> trigger{};
    std::optional<std::string> activityID{};
    std::optional<HalvanaJSONPluginLakeSize> size{};
    bool operator==(const HalvanaJSONPluginLakeEvent&) const = default;
};

// Encoding writes fields in declaration order, absent optionals left out; the
// decoding (for plug-in authors) requires the always-present fields.
HALVANAKIT_EXPORT HALVANA_JSON_PLUGIN_DECLARE_CODING(HalvanaJSONPluginLocation)
HALVANAKIT_EXPORT HALVANA_JSON_PLUGIN_DECLARE_CODING(HalvanaJSONPluginResponse)
HALVANAKIT_EXPORT HALVANA_JSON_PLUGIN_DECLARE_CODING(HalvanaJSONPluginActionCallback)
HALVANAKIT_EXPORT HALVANA_JSON_PLUGIN_DECLARE_CODING(HalvanaJSONPluginLakeEvent)

// Compact JSON text of one outbound message (the broker's frame body).
HALVANAKIT_EXPORT std::string encodeHalvanaJSONPluginMessage(const HalvanaJSONPluginResponse& message);
// The overload is picked by the record's C++ type; its type field plays no part in the choice.
HALVANAKIT_EXPORT std::string encodeHalvanaJSONPluginMessage(const HalvanaJSONPluginActionCallback& message);
HALVANAKIT_EXPORT std::string encodeHalvanaJSONPluginMessage(const HalvanaJSONPluginLakeEvent& message);
