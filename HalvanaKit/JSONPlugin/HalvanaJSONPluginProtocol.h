#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

// Fixed numbers and closed vocabularies of the JSON plug-in wire protocol,
// shared by the validator, the application's plug-in host and plug-in authors.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

// Thrown by the records' own (plain) JSON decoding when a value has the wrong
// JSON kind, a required key is missing, an enumeration text has no case or
// base64 text does not decode. The validator never throws it.
class HALVANAKIT_EXPORT HalvanaJSONPluginDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every protocol enumeration is declared with HALVANA_JSON_PLUGIN_ENUMERATION:
// one list of cases, from which the enumeration and its raw texts (each case's
// own name, in declaration order) both come, so that a case cannot be without
// its text. The case's underlying value is its index into rawValues.
template <typename E>
struct HalvanaJSONPluginEnumeration;

template <typename E>
concept HalvanaJSONPluginEnum = std::is_enum_v<E> && requires { HalvanaJSONPluginEnumeration<E>::rawValues; };

namespace HalvanaJSONPluginEnumerationCases {
// The number of cases in a stringified list of enumerators ("a, b, c").
constexpr std::size_t count(std::string_view list)
{
    std::size_t n = 1;
    for (char c : list)
        n += c == ',';
    return n;
}

// Plain names only: a case given a value of its own would not be its index.
constexpr bool plain(std::string_view list)
{
    for (char c : list)
        if (!(c == ',' || c == ' ' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return !list.empty();
}

// The names of the list, in order.
template <std::size_t N>
constexpr std::array<std::string_view, N> names(std::string_view list)
{
    std::array<std::string_view, N> result{};
    std::size_t begin = 0;
    for (std::size_t i = 0; i < N; ++i) {
        while (list[begin] == ' ')
            ++begin;
        std::size_t end = list.find(',', begin);
        if (end == std::string_view::npos)
            end = list.size();
        std::size_t last = end;
        while (last > begin && list[last - 1] == ' ')
            --last;
        result[i] = list.substr(begin, last - begin);
        begin = end + 1;
    }
    return result;
}
} // namespace HalvanaJSONPluginEnumerationCases

// The text of a list of cases, after the list's own macro is expanded.
#define HALVANA_JSON_PLUGIN_CASE_TEXT(...) #__VA_ARGS__
#define HALVANA_JSON_PLUGIN_CASE_LIST(...) HALVANA_JSON_PLUGIN_CASE_TEXT(__VA_ARGS__)

// Declares `enum class Name { cases... }` and its texts; HasAllCases: whether
// allCases() is offered for it.
#define HALVANA_JSON_PLUGIN_ENUMERATION(Name, HasAllCases, ...)                                                       \
    enum class Name { __VA_ARGS__ };                                                                                  \
    template <>                                                                                                       \
    struct HalvanaJSONPluginEnumeration<Name> {                                                                       \
        static constexpr bool hasAllCases = HasAllCases;                                                              \
        static constexpr std::string_view caseList = HALVANA_JSON_PLUGIN_CASE_TEXT(__VA_ARGS__);                       \
        static_assert(HalvanaJSONPluginEnumerationCases::plain(caseList), "cases are plain names");                  \
        static constexpr auto rawValues =                                                                             \
            HalvanaJSONPluginEnumerationCases::names<HalvanaJSONPluginEnumerationCases::count(caseList)>(caseList);   \
    }

HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginFeature, true, numericText, presentSneakPeek, permissions, lake, lakeLayout, imageAssets);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginLakeSize, true, small, normal, big, notification);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginLakeTrigger, false, liveActivity, click, glance);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginPermission, true, microphone, camera, calendar, reminders, contacts, bluetooth, location, accessibility);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginPermissionStatus, false, granted, denied, notDetermined);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginCommandType, false, create, update, dismiss, requestPermission, permissionStatus, getLocation, lake, lakePatch, asset, closeLake);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginOutboundType, false, action, response, error, lakeOpened, lakeClosed);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginActivityPriority, false, low, normal, high);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginActivitySize, false, small, normal, large);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginComponentType, false, text, image, button, progress, timer, status, vstack, hstack, zstack, scroll, spacer);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginScrollAxis, false, vertical, horizontal);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginSoftFade, false, top, bottom, both);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginImageContentMode, false, fit, fill);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginStackAlignment, false, leading, center, trailing, top, bottom, topLeading, topTrailing, bottomLeading, bottomTrailing);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginTextStyle, false, plain, marquee, compact, timer, numeric, large);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginTextWeight, false, regular, medium, semibold, bold);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginTint, false, blue, cyan, teal, indigo, purple, pink, green, orange, yellow, red, gray, white);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginImageSource, false, sfSymbol, appIcon, inlineData, packageFile, asset);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginButtonRole, false, normal, destructive, confirm);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginButtonShape, false, circle, roundedRect, plain);
HALVANA_JSON_PLUGIN_ENUMERATION(HalvanaJSONPluginStatus, false, success, failed, inProgress, paused, warning);

// The case's raw text, which is exactly its case name.
template <HalvanaJSONPluginEnum E>
constexpr std::string_view rawValue(E value)
{
    return HalvanaJSONPluginEnumeration<E>::rawValues[static_cast<std::size_t>(value)];
}

// The case whose raw text equals the text exactly (no trimming, no case folding).
template <HalvanaJSONPluginEnum E>
constexpr std::optional<E> fromRawValue(std::string_view text)
{
    const auto& raws = HalvanaJSONPluginEnumeration<E>::rawValues;
    for (std::size_t i = 0; i < raws.size(); ++i) {
        if (raws[i] == text)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// Every case in declaration order; offered by the feature, lake size and
// permission enumerations only.
template <HalvanaJSONPluginEnum E>
    requires(HalvanaJSONPluginEnumeration<E>::hasAllCases)
constexpr auto allCases()
{
    constexpr std::size_t n = HalvanaJSONPluginEnumeration<E>::rawValues.size();
    std::array<E, n> cases{};
    for (std::size_t i = 0; i < n; ++i)
        cases[i] = static_cast<E>(i);
    return cases;
}

constexpr bool isStack(HalvanaJSONPluginComponentType type)
{
    return type == HalvanaJSONPluginComponentType::vstack || type == HalvanaJSONPluginComponentType::hstack
        || type == HalvanaJSONPluginComponentType::zstack || type == HalvanaJSONPluginComponentType::scroll;
}

// A closed range of doubles, both ends included.
struct HALVANAKIT_EXPORT HalvanaJSONPluginClosedRange {
    double lowerBound = 0;
    double upperBound = 0;
    constexpr bool contains(double value) const { return value >= lowerBound && value <= upperBound; }
    bool operator==(const HalvanaJSONPluginClosedRange&) const = default;
};

namespace HalvanaJSONPluginProtocol {
inline constexpr std::int64_t schemaVersion = 1;
inline constexpr std::int64_t maxMessageBytes = 262144;
inline constexpr std::int64_t maxInlineImageBytes = 49152;
inline constexpr std::int64_t maxAssetImageBytes = 196608;
inline constexpr std::int64_t maxAssetsPerPlugin = 16;
inline constexpr HalvanaJSONPluginClosedRange presentSneakPeekDurationRange{1.0, 10.0};
inline constexpr std::int64_t maxLakeComponents = 16;
inline constexpr std::int64_t maxLakeTotalComponents = 160;
inline constexpr std::int64_t maxLakeScrollChildren = 50;
inline constexpr HalvanaJSONPluginClosedRange lakeImageCornerRadiusRange{0.0, 40.0};
inline constexpr HalvanaJSONPluginClosedRange lakePaddingRange{0.0, 40.0};
inline constexpr HalvanaJSONPluginClosedRange lakeSpacerLengthRange{0.0, 200.0};
inline constexpr std::int64_t maxLakeStackDepth = 4;
inline constexpr std::int64_t maxLakeContextMenuItems = 8;
inline constexpr std::int64_t maxLakeDragTextLength = 20000;
inline constexpr HalvanaJSONPluginClosedRange lakeStackSpacingRange{0.0, 40.0};
inline constexpr HalvanaJSONPluginClosedRange lakeComponentSizeRange{12.0, 80.0};
inline constexpr std::string_view lakeActionActivityID = "lake";
inline constexpr std::string_view featuresEnvironmentKey = "HALVANA_PLUGIN_FEATURES";
inline constexpr std::array<HalvanaJSONPluginFeature, 6> supportedFeatures = allCases<HalvanaJSONPluginFeature>();

// The value of the features variable: the raw texts of supportedFeatures in
// order, joined by single commas.
HALVANAKIT_EXPORT std::string supportedFeaturesEnvironmentValue();
} // namespace HalvanaJSONPluginProtocol

// JSON coding of every protocol enumeration: one JSON string holding the raw
// text. Decoding anything else throws HalvanaJSONPluginDecodingError.
namespace nlohmann {
template <HalvanaJSONPluginEnum E>
struct adl_serializer<E, void> {
    template <typename BasicJson>
    static void to_json(BasicJson& json, E value)
    {
        json = std::string(rawValue(value));
    }
    template <typename BasicJson>
    static void from_json(const BasicJson& json, E& value)
    {
        if (!json.is_string())
            throw HalvanaJSONPluginDecodingError("expected a text for an enumeration");
        const auto* text = json.template get_ptr<const typename BasicJson::string_t*>();
        auto parsed = fromRawValue<E>(*text);
        if (!parsed)
            throw HalvanaJSONPluginDecodingError("text names no case: " + *text);
        value = *parsed;
    }
};
} // namespace nlohmann
