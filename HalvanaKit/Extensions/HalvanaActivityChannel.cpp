/*
 * Builds the JSON payloads that carry activity commands, turns them into text and back, and
 * decides what a reader does with one it receives. Builders start from a shared base of command
 * and identifiers and keep state as binary values; writing the text turns these into Base64. The
 * reading step accepts either form, so a payload works with or without the trip through text. It
 * matches bundle and activity first, then maps the command to keeping, decoding or clearing the
 * state.
 */
#include "HalvanaKit/Extensions/HalvanaActivityChannel.h"

#include "HalvanaKit/JSONPlugin/JSONPluginText.h"

#include <cmath>

namespace {

// Indexed by the command's enumerator value, so the case list and the enumerators must stay in the
// same order.
constexpr auto commandTexts = HalvanaJSONPluginEnumerationCases::names<HalvanaActivityCommand::caseCount>(HalvanaActivityCommand::caseList);

nlohmann::json basePayload(HalvanaActivityCommand command, std::string_view bundle,
                           const std::optional<std::string>& activity)
{
    nlohmann::json payload = nlohmann::json::object();
    payload[std::string(HalvanaActivityCenter::UserInfoKey::command)] = std::string(command.rawValue());
    payload[std::string(HalvanaActivityCenter::UserInfoKey::extensionBundleIdentifier)] = std::string(bundle);
    // Without an activity the key is left out, not set to null; the reading step then uses the
    // bundle identifier in its place.
    if (activity)
        payload[std::string(HalvanaActivityCenter::UserInfoKey::activityIdentifier)] = *activity;
    return payload;
}

nlohmann::json bytesValue(const HalvanaActivityBytes& bytes)
{
    // A plain vector of bytes would become a JSON array of numbers; the binary type lets the later
    // steps recognise it as bytes.
    return nlohmann::json::binary(bytes);
}

// Bytes to Base64; false when the value cannot be JSON.
bool toWireValue(nlohmann::json& value)
{
    if (value.is_binary()) {
        value = HalvanaActivityCenter::encodeBase64(HalvanaActivityBytes(value.get_binary().begin(), value.get_binary().end()));
        return true;
    }
    // The library writes NaN and infinity as null, which would silently change the value, so they
    // fail the conversion instead.
    if (value.is_number_float())
        return std::isfinite(value.get<double>());
    if (value.is_discarded())
        return false;
    if (!value.is_structured())
        return true; // iterating a primitive would visit itself
    // Elements are converted in place through the reference. On failure the value may be half
    // converted, so the caller has to discard it.
    for (auto& element : value) {
        if (!toWireValue(element))
            return false;
    }
    return true;
}

} // namespace

std::string_view HalvanaActivityCommand::rawValue() const
{
    return commandTexts[static_cast<std::size_t>(m_value)];
}

std::optional<HalvanaActivityCommand> HalvanaActivityCommand::fromRawValue(std::string_view raw)
{
    for (HalvanaActivityCommand command : allCases()) {
        if (command.rawValue() == raw)
            return command;
    }
    return std::nullopt;
}

// Gives both sides one name for an activity without its own identifier. With fallback "a.b", an
// absent or blank identifier gives "a.b", and " x " gives "x".
std::string HalvanaActivityIdentity::normalizedActivityIdentifier(const std::optional<std::string>& identifier,
                                                                  std::string_view fallback)
{
    if (!identifier)
        return std::string(fallback);
    const std::string_view trimmed = HalvanaJSONPluginText::trimmed(*identifier);
    return trimmed.empty() ? std::string(fallback) : std::string(trimmed);
}

namespace HalvanaActivityCenter {

nlohmann::json setActivityActivePayload(bool isActive, std::string_view bundle, const std::optional<std::string>& activity,
                                        const std::optional<std::string>& title, LiveActivityPriority priority,
                                        bool supportsSneakPeek, LiveActivitySize size,
                                        const std::optional<HalvanaActivityBytes>& encodedState, double now)
{
    // Turning an activity off sends the close command, for which the reading step clears the state
    // and ignores any encoded state sent along.
    nlohmann::json payload = basePayload(isActive ? HalvanaActivityCommand::setActive : HalvanaActivityCommand::close,
                                         bundle, activity);
    payload[std::string(UserInfoKey::isActive)] = isActive;
    payload[std::string(UserInfoKey::priority)] = priority.rawValue();
    payload[std::string(UserInfoKey::supportsSneakPeek)] = supportsSneakPeek;
    payload[std::string(UserInfoKey::size)] = std::string(size.rawValue());
    if (title)
        payload[std::string(UserInfoKey::title)] = *title;
    // The time is that of the state, so it is sent only together with one.
    if (encodedState) {
        payload[std::string(UserInfoKey::encodedState)] = bytesValue(*encodedState);
        payload[std::string(UserInfoKey::stateUpdatedAt)] = now;
    }
    return payload;
}

nlohmann::json updateActivityStatePayload(std::string_view bundle, const std::optional<std::string>& activity,
                                          const HalvanaActivityBytes& encodedState, bool isReplay,
                                          std::optional<bool> isLiquidGlass, double now)
{
    nlohmann::json payload = basePayload(HalvanaActivityCommand::updateState, bundle, activity);
    payload[std::string(UserInfoKey::encodedState)] = bytesValue(encodedState);
    payload[std::string(UserInfoKey::stateUpdatedAt)] = now;
    payload[std::string(UserInfoKey::isStateReplay)] = isReplay;
    // Left out when unknown, so the reader can tell "not said" from false.
    if (isLiquidGlass)
        payload[std::string(UserInfoKey::isLiquidGlass)] = *isLiquidGlass;
    return payload;
}

nlohmann::json closeActivityPayload(std::string_view bundle, const std::optional<std::string>& activity)
{
    nlohmann::json payload = basePayload(HalvanaActivityCommand::close, bundle, activity);
    payload[std::string(UserInfoKey::isActive)] = false;
    return payload;
}

nlohmann::json sneakPeekPayload(bool show, std::string_view bundle, const std::optional<std::string>& activity)
{
    return basePayload(show ? HalvanaActivityCommand::showSneakPeek : HalvanaActivityCommand::closeSneakPeek, bundle,
                       activity);
}

// Any failure gives an empty object and not an exception. A reader ignores it, as it names no
// bundle.
std::string payloadJSONText(const nlohmann::json& payload)
{
    if (!payload.is_object())
        return "{}";
    // The conversion works in place, so it runs on a copy and the caller's payload keeps its
    // binary values.
    nlohmann::json wire = payload;
    if (!toWireValue(wire))
        return "{}";
    try {
        // Strict handling throws on text that is not valid UTF-8, rather than replacing or
        // dropping bytes; the catch below turns that into the empty object.
        return wire.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return "{}";
    }
}

std::optional<nlohmann::json> payloadFromText(std::string_view text)
{
    // The length is tested before parsing, so oversized text costs no parsing work or memory.
    if (text.size() > maximumPayloadBytes)
        return std::nullopt;
    nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

std::optional<HalvanaActivityBytes> decodeBase64(std::string_view text)
{
    return HalvanaJSONPluginText::decodeBase64(text, false);
}

std::string encodeBase64(const HalvanaActivityBytes& bytes)
{
    return HalvanaJSONPluginText::encodeBase64(bytes);
}

} // namespace HalvanaActivityCenter

namespace HalvanaActivityStateReading {

// Reads a flag sent as a boolean, number or string. Null, arrays and objects give no value, which
// is different from false.
std::optional<bool> booleanValue(const nlohmann::json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    // Unsigned values also count as integers in the library, so this test must come first for them
    // to be read at their own type.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() != 0;
    if (value.is_number_integer())
        return value.get<std::int64_t>() != 0;
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // NaN compares unequal to 0, so without the second test it would read as true.
        return number != 0 && !std::isnan(number);
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // Skips leading blanks, one sign and zeros, and lets the next character decide. " +007"
        // stops at 7 and is true; "-0" runs out and is false; "0.5" stops at the point and is
        // false, as is "no".
        std::size_t i = 0;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        while (i < text.size() && text[i] == '0')
            ++i;
        if (i >= text.size())
            return false;
        const char c = text[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return std::nullopt;
}

// Each early return gives the default step, for a payload that is malformed or meant for another
// reader. `activity` must already be normalized with the same bundle as fallback, because only the
// sent identifier is normalized here.
HalvanaActivityReaderStep step(const nlohmann::json& payload, std::string_view bundle, std::string_view activity)
{
    using namespace HalvanaActivityCenter;
    HalvanaActivityReaderStep result;
    if (!payload.is_object())
        return result;
    const auto bundleValue = payload.find(std::string(UserInfoKey::extensionBundleIdentifier));
    if (bundleValue == payload.end() || !bundleValue->is_string() || bundleValue->get_ref<const std::string&>() != bundle)
        return result;
    const auto commandValue = payload.find(std::string(UserInfoKey::command));
    if (commandValue == payload.end() || !commandValue->is_string())
        return result;
    const auto command = HalvanaActivityCommand::fromRawValue(commandValue->get_ref<const std::string&>());
    if (!command)
        return result;
    std::optional<std::string> sentActivity;
    // An identifier that is not a string is treated as absent, so it too falls back to the bundle.
    if (const auto it = payload.find(std::string(UserInfoKey::activityIdentifier)); it != payload.end() && it->is_string())
        sentActivity = it->get<std::string>();
    if (HalvanaActivityIdentity::normalizedActivityIdentifier(sentActivity, bundle) != activity)
        return result;

    // Read before the command is looked at, so a close or sneak peek payload can carry this flag
    // too.
    if (const auto it = payload.find(std::string(UserInfoKey::isLiquidGlass)); it != payload.end())
        result.isLiquidGlass = booleanValue(*it);
    // From here on the payload is for this reader. Keep is the base case: a missing state, or one
    // that does not decode from Base64, leaves the current state alone instead of clearing it.
    result.action = HalvanaActivityReaderStep::Action::keep;
    switch (*command) {
    case HalvanaActivityCommand::setActive:
    case HalvanaActivityCommand::updateState: {
        const auto it = payload.find(std::string(UserInfoKey::encodedState));
        if (it == payload.end())
            break;
        // Parsed JSON text does not yield binary values, so this branch serves payloads handed
        // over without being turned into text.
        if (it->is_binary()) {
            result.encodedState.assign(it->get_binary().begin(), it->get_binary().end());
            result.action = HalvanaActivityReaderStep::Action::decode;
        } else if (it->is_string()) {
            if (auto bytes = decodeBase64(it->get_ref<const std::string&>())) {
                result.encodedState = std::move(*bytes);
                result.action = HalvanaActivityReaderStep::Action::decode;
            }
        }
        break;
    }
    case HalvanaActivityCommand::close:
        result.action = HalvanaActivityReaderStep::Action::clear;
        break;
    case HalvanaActivityCommand::showSneakPeek:
    case HalvanaActivityCommand::closeSneakPeek:
        break;
    }
    return result;
}

} // namespace HalvanaActivityStateReading
