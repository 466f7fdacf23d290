#pragma once

#include "HalvanaKit/HalvanaKitExport.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginProtocol.h"
#include "HalvanaKit/LiveActivity/LiveActivityPriority.h"
#include "HalvanaKit/LiveActivity/LiveActivitySize.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The five commands of the extension-activity channel, carried as text.
#define HALVANA_ACTIVITY_COMMANDS setActive, updateState, close, showSneakPeek, closeSneakPeek
struct HALVANAKIT_EXPORT HalvanaActivityCommand {
    // Each case's text is its name: both come from the one list above.
    enum Value : int { HALVANA_ACTIVITY_COMMANDS };
    static constexpr std::string_view caseList = HALVANA_JSON_PLUGIN_CASE_LIST(HALVANA_ACTIVITY_COMMANDS);
    static constexpr std::size_t caseCount = HalvanaJSONPluginEnumerationCases::count(caseList);

    constexpr HalvanaActivityCommand(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    std::string_view rawValue() const;
    // Exactly the five texts, case-sensitive, untrimmed.
    static std::optional<HalvanaActivityCommand> fromRawValue(std::string_view raw);
    static constexpr std::array<HalvanaActivityCommand, caseCount> allCases()
    {
        return {HALVANA_ACTIVITY_COMMANDS};
    }

private:
    Value m_value;
};

namespace HalvanaActivityIdentity {
// The identifier trimmed of white space and line breaks at both ends; none or
// an empty result gives the fallback.
HALVANAKIT_EXPORT std::string normalizedActivityIdentifier(const std::optional<std::string>& identifier, std::string_view fallback);
} // namespace HalvanaActivityIdentity

using HalvanaActivityBytes = std::vector<std::uint8_t>;

// The wire format of the channel, shared by posters and receivers. On this
// platform a message is a session-bus signal `notificationName` (interface
// `signalInterface`, member `signalMember`) with one string argument: the
// payload as compact JSON text.
namespace HalvanaActivityCenter {
inline constexpr std::string_view notificationName = "com.norvelle.HalvanaOne.extensionActivity";
inline constexpr std::string_view signalInterface = "com.norvelle.HalvanaOne";
inline constexpr std::string_view signalMember = "extensionActivity";
inline constexpr std::string_view signalPath = "/com/norvelle/HalvanaOne/extensionActivity";
// The longest payload text a poster sends or a receiver reads.
inline constexpr std::size_t maximumPayloadBytes = 64 * 1024;

namespace UserInfoKey {
inline constexpr std::string_view command = "command";
inline constexpr std::string_view extensionBundleIdentifier = "extensionBundleIdentifier";
inline constexpr std::string_view activityIdentifier = "activityIdentifier";
inline constexpr std::string_view isActive = "isActive";
inline constexpr std::string_view priority = "priority";
inline constexpr std::string_view supportsSneakPeek = "supportsSneakPeek";
inline constexpr std::string_view size = "size";
inline constexpr std::string_view title = "title";
inline constexpr std::string_view encodedState = "encodedState";
inline constexpr std::string_view stateUpdatedAt = "stateUpdatedAt";
inline constexpr std::string_view isStateReplay = "isStateReplay";
inline constexpr std::string_view isLiquidGlass = "isLiquidGlass";
} // namespace UserInfoKey

// The payload maps the posters send. Bytes are JSON binary values until
// `payloadJSONText` turns them into Base64; `now` is seconds since 1970.
HALVANAKIT_EXPORT nlohmann::json setActivityActivePayload(bool isActive, std::string_view extensionBundleIdentifier,
                                        const std::optional<std::string>& activityIdentifier,
                                        const std::optional<std::string>& title, LiveActivityPriority priority,
                                        bool supportsSneakPeek, LiveActivitySize size,
                                        const std::optional<HalvanaActivityBytes>& encodedState, double now);
HALVANAKIT_EXPORT nlohmann::json updateActivityStatePayload(std::string_view extensionBundleIdentifier,
                                          const std::optional<std::string>& activityIdentifier,
                                          const HalvanaActivityBytes& encodedState, bool isReplay,
                                          std::optional<bool> isLiquidGlass, double now);
HALVANAKIT_EXPORT nlohmann::json closeActivityPayload(std::string_view extensionBundleIdentifier,
                                    const std::optional<std::string>& activityIdentifier);
HALVANAKIT_EXPORT nlohmann::json sneakPeekPayload(bool show, std::string_view extensionBundleIdentifier,
                                const std::optional<std::string>& activityIdentifier);

// The map as compact JSON text, bytes as standard Base64. A map that is not a
// valid JSON object (not an object, invalid UTF-8, a non-finite number) gives
// "{}", which names no extension and so is ignored by every reader.
HALVANAKIT_EXPORT std::string payloadJSONText(const nlohmann::json& payload);

// The receivers' rule on this platform: the text parsed as JSON when it is at
// most `maximumPayloadBytes` long and its top level is an object.
HALVANAKIT_EXPORT std::optional<nlohmann::json> payloadFromText(std::string_view text);

// Strict standard Base64 (padded, no character outside the alphabet, no line
// breaks).
HALVANAKIT_EXPORT std::optional<HalvanaActivityBytes> decodeBase64(std::string_view text);
HALVANAKIT_EXPORT std::string encodeBase64(const HalvanaActivityBytes& bytes);
} // namespace HalvanaActivityCenter

// The extension-side reader's handling of one payload, without the state
// type: what the reader must do with its own fields.
struct HALVANAKIT_EXPORT HalvanaActivityReaderStep {
    enum class Action { ignore, keep, decode, clear };
    Action action = Action::ignore;
    std::optional<bool> isLiquidGlass; // set before the action
    HalvanaActivityBytes encodedState; // for decode
};

namespace HalvanaActivityStateReading {
// A Boolean directly, a number (non-zero is true) or a text read the way the
// platform reads a Boolean text (leading blanks, a sign and zeros skipped;
// then "Y", "y", "T", "t" or a digit 1-9 is true).
HALVANAKIT_EXPORT std::optional<bool> booleanValue(const nlohmann::json& value);
HALVANAKIT_EXPORT HalvanaActivityReaderStep step(const nlohmann::json& payload, std::string_view extensionBundleIdentifier,
                               std::string_view activityIdentifier);
} // namespace HalvanaActivityStateReading
