/*
 * Turns a JSON payload of the activity channel into a typed message.
 * parseExtensionActivityMessage() settles the command and the bundle identifier first, since
 * without a usable one of each there is no message, and then fills the other fields through the
 * value readers. The readers take a pointer that is null for a missing key, so a missing value and
 * one of the wrong type end in the same default. No state is kept between calls.
 */
#include "Halvana_Tessaro/Extensions/TessaroExtensionActivityMessage.h"

#include <cmath>

namespace TessaroExtensionActivityValues {

LiveActivityPriority priority(const nlohmann::json* value)
{
    if (!value || !value->is_number())
        return LiveActivityPriority::normal;
    std::optional<LiveActivityPriority> read;
    // Unsigned comes first because is_number_integer() is true for unsigned values as well. Read
    // as signed, 18446744073709551615 would become -1 and pass the range check below.
    if (value->is_number_unsigned()) {
        const auto raw = value->get<std::uint64_t>();
        if (raw <= 1)
            read = LiveActivityPriority::fromRawValue(int(raw));
    } else if (value->is_number_integer()) {
        // The range is checked at 64 bits, before the narrowing to int: -1 is read, -2 leaves the
        // result empty and gives normal.
        const auto raw = value->get<std::int64_t>();
        if (raw >= -1 && raw <= 1)
            read = LiveActivityPriority::fromRawValue(int(raw));
    } else {
        // Checked as a double: a cast of 1e300 to an integer is undefined.
        const double raw = std::trunc(value->get<double>());
        if (std::isfinite(raw) && raw >= -1 && raw <= 1)
            read = LiveActivityPriority::fromRawValue(int(raw));
    }
    return read.value_or(LiveActivityPriority::normal);
}

bool flag(const nlohmann::json* value, bool fallback)
{
    if (!value)
        return fallback;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>() != 0;
    if (value->is_number_integer())
        return value->get<std::int64_t>() != 0;
    // Fractions are not rounded first, so 0.5 counts as true.
    if (value->is_number_float())
        return value->get<double>() != 0;
    // Strings are not interpreted: the text "false" with a fallback of true gives true. JSON null
    // takes the fallback too.
    return fallback;
}

LiveActivitySize size(const nlohmann::json* value)
{
    if (!value || !value->is_string())
        return LiveActivitySize::normal;
    return LiveActivitySize::fromRawValue(value->get_ref<const std::string&>()).value_or(LiveActivitySize::normal);
}

std::optional<HalvanaActivityBytes> encodedState(const nlohmann::json* value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    return HalvanaActivityCenter::decodeBase64(value->get_ref<const std::string&>());
}

std::optional<std::chrono::system_clock::time_point> time(const nlohmann::json* value)
{
    if (!value || !value->is_number() || value->is_boolean())
        return std::nullopt;
    const double seconds = value->get<double>();
    // A time point counts nanoseconds in 64 bits: about 292 years either side of 1970.
    constexpr double limit = 9.0e9;
    // The limit is about 285 years, inside the 292 that fit. It has to be checked before the
    // conversion below, where a double too large for the integer count would be undefined.
    if (!std::isfinite(seconds) || std::fabs(seconds) > limit)
        return std::nullopt;
    // Rounds to the nearest clock tick; a plain duration_cast would cut toward zero.
    return std::chrono::system_clock::time_point(std::chrono::round<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(seconds)));
}

} // namespace TessaroExtensionActivityValues

std::optional<TessaroExtensionActivityMessage> parseExtensionActivityMessage(const nlohmann::json& payload)
{
    using namespace HalvanaActivityCenter;
    if (!payload.is_object())
        return std::nullopt;
    // The pointer leads into the payload, so it is good only while the payload lives unchanged.
    auto at = [&](std::string_view key) -> const nlohmann::json* {
        const auto it = payload.find(std::string(key));
        return it == payload.end() ? nullptr : &*it;
    };
    const auto* command = at(UserInfoKey::command);
    if (!command || !command->is_string())
        return std::nullopt;
    // A command text that is not known drops the whole message instead of taking a default.
    const auto parsedCommand = HalvanaActivityCommand::fromRawValue(command->get_ref<const std::string&>());
    if (!parsedCommand)
        return std::nullopt;
    const auto* bundle = at(UserInfoKey::extensionBundleIdentifier);
    if (!bundle || !bundle->is_string() || bundle->get_ref<const std::string&>().empty())
        return std::nullopt;

    TessaroExtensionActivityMessage message;
    message.command = *parsedCommand;
    message.bundleIdentifier = bundle->get<std::string>();
    std::optional<std::string> activity;
    // An empty identifier counts as absent, so the normalisation below sees a single form of "none
    // given".
    if (const auto* value = at(UserInfoKey::activityIdentifier); value && value->is_string() && !value->get_ref<const std::string&>().empty())
        activity = value->get<std::string>();
    // The bundle identifier must be set by now, as the normalisation takes it as its second
    // argument.
    message.activityIdentifier = HalvanaActivityIdentity::normalizedActivityIdentifier(activity, message.bundleIdentifier);
    if (const auto* value = at(UserInfoKey::title); value && value->is_string() && !value->get_ref<const std::string&>().empty())
        message.title = value->get<std::string>();
    message.priority = TessaroExtensionActivityValues::priority(at(UserInfoKey::priority));
    // A payload with just a command and a bundle thus reads as active, with sneak peek, and not as
    // a replay.
    message.supportsSneakPeek = TessaroExtensionActivityValues::flag(at(UserInfoKey::supportsSneakPeek), true);
    message.size = TessaroExtensionActivityValues::size(at(UserInfoKey::size));
    message.isActive = TessaroExtensionActivityValues::flag(at(UserInfoKey::isActive), true);
    message.isStateReplay = TessaroExtensionActivityValues::flag(at(UserInfoKey::isStateReplay), false);
    message.encodedState = TessaroExtensionActivityValues::encodedState(at(UserInfoKey::encodedState));
    message.stateUpdatedAt = TessaroExtensionActivityValues::time(at(UserInfoKey::stateUpdatedAt));
    return message;
}
