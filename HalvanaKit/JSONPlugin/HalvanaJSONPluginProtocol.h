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

// Every protocol enumeration registers its raw texts here, in declaration
// order; the case's underlying value is its index into rawValues.
template <typename E>
struct HalvanaJSONPluginEnumeration;

template <typename E>
concept HalvanaJSONPluginEnum = std::is_enum_v<E> && requires { HalvanaJSONPluginEnumeration<E>::rawValues; };

enum class HalvanaJSONPluginFeature { numericText, presentSneakPeek, permissions, lake, lakeLayout, imageAssets };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginFeature> {
    static constexpr bool hasAllCases = true;
    static constexpr std::array<std::string_view, 6> rawValues = {"numericText", "presentSneakPeek", "permissions", "lake", "lakeLayout", "imageAssets"};
};

enum class HalvanaJSONPluginLakeSize { small, normal, big, notification };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginLakeSize> {
    static constexpr bool hasAllCases = true;
    static constexpr std::array<std::string_view, 4> rawValues = {"small", "normal", "big", "notification"};
};

enum class HalvanaJSONPluginLakeTrigger { liveActivity, click, glance };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginLakeTrigger> {
    static constexpr bool hasAllCases = false;
    static constexpr std::array<std::string_view, 3> rawValues = {"liveActivity", "click", "glance"};
};

enum class HalvanaJSONPluginPermission { microphone, camera, calendar, reminders, contacts, bluetooth, location, accessibility };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginPermission> {
    static constexpr bool hasAllCases = true;
    static constexpr std::array<std::string_view, 8> rawValues = {"microphone", "camera", "calendar", "reminders", "contacts", "bluetooth", "location", "accessibility"};
};

enum class HalvanaJSONPluginPermissionStatus { granted, denied, notDetermined };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginPermissionStatus> {
    static constexpr bool hasAllCases = false;
    static constexpr std::array<std::string_view, 3> rawValues = {"granted", "denied", "notDetermined"};
};

enum class HalvanaJSONPluginCommandType { create, update, dismiss, requestPermission, permissionStatus, getLocation, lake, lakePatch, asset, closeLake };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginCommandType> {
    static constexpr bool hasAllCases = false;
    static constexpr std::array<std::string_view, 10> rawValues = {"create", "update", "dismiss", "requestPermission", "permissionStatus", "getLocation", "lake", "lakePatch", "asset", "closeLake"};
};

enum class HalvanaJSONPluginOutboundType { action, response, error, lakeOpened, lakeClosed };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginOutboundType> {
    static constexpr bool hasAllCases = false;
    static constexpr std::array<std::string_view, 5> rawValues = {"action", "response", "error", "lakeOpened", "lakeClosed"};
};

enum class HalvanaJSONPluginActivityPriority { low, normal, high };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginActivityPriority> {
    static constexpr bool hasAllCases = false;
    static constexpr std::array<std::string_view, 3> rawValues = {"low", "normal", "high"};
};

enum class HalvanaJSONPluginActivitySize { small, normal, large };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginActivitySize> {
    static constexpr bool hasAllCases = false;
    static constexpr std::array<std::string_view, 3> rawValues = {"small", "normal", "large"};
};

enum class HalvanaJSONPluginComponentType { text, image, button, progress, timer, status, vstack, hstack, zstack, scroll, spacer };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginComponentType> {
    static constexpr bool hasAllCases = false;
    static constexpr std::array<std::string_view, 11> rawValues = {"text", "image", "button", "progress", "timer", "status", "vstack", "hstack", "zstack", "scroll", "spacer"};
};

enum class HalvanaJSONPluginScrollAxis { vertical, horizontal };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginScrollAxis> {
    static constexpr bool hasAllCases = false;
    static constexpr std::array<std::string_view, 2> rawValues = {"vertical", "horizontal"};
};

enum class HalvanaJSONPluginSoftFade { top, bottom, both };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginSoftFade> {
    static constexpr bool hasAllCases = false;
    static constexpr std::array<std::string_view, 3> rawValues = {"top", "bottom", "both"};
};

enum class HalvanaJSONPluginImageContentMode { fit, fill };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginImageContentMode> {
    static constexpr bool hasAllCases = false;
    static constexpr std::array<std::string_view, 2> rawValues = {"fit", "fill"};
};

enum class HalvanaJSONPluginStackAlignment { leading, center, trailing, top, bottom, topLeading, topTrailing, bottomLeading, bottomTrailing };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginStackAlignment> {
    static constexpr bool hasAllCases = false;
    static constexpr std::array<std::string_view, 9> rawValues = {"leading", "center", "trailing", "top", "bottom", "topLeading", "topTrailing", "bottomLeading", "bottomTrailing"};
};

enum class HalvanaJSONPluginTextStyle { plain, marquee, compact, timer, numeric, large };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginTextStyle> {
    static constexpr bool hasAllCases = false;
    static constexpr std::array<std::string_view, 6> rawValues = {"plain", "marquee", "compact", "timer", "numeric", "large"};
};

enum class HalvanaJSONPluginTextWeight { regular, medium, semibold, bold };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginTextWeight> {
    static constexpr bool hasAllCases = false;
    static constexpr std::array<std::string_view, 4> rawValues = {"regular", "medium", "semibold", "bold"};
};

enum class HalvanaJSONPluginTint { blue, cyan, teal, indigo, purple, pink, green, orange, yellow, red, gray, white };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginTint> {
    static constexpr bool hasAllCases = false;
    static constexpr std::array<std::string_view, 12> rawValues = {"blue", "cyan", "teal", "indigo", "purple", "pink", "green", "orange", "yellow", "red", "gray", "white"};
};

enum class HalvanaJSONPluginImageSource { sfSymbol, appIcon, inlineData, packageFile, asset };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginImageSource> {
    static constexpr bool hasAllCases = false;
    static constexpr std::array<std::string_view, 5> rawValues = {"sfSymbol", "appIcon", "inlineData", "packageFile", "asset"};
};

enum class HalvanaJSONPluginButtonRole { normal, destructive, confirm };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginButtonRole> {
    static constexpr bool hasAllCases = false;
    static constexpr std::array<std::string_view, 3> rawValues = {"normal", "destructive", "confirm"};
};

enum class HalvanaJSONPluginButtonShape { circle, roundedRect, plain };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginButtonShape> {
    static constexpr bool hasAllCases = false;
    static constexpr std::array<std::string_view, 3> rawValues = {"circle", "roundedRect", "plain"};
};

enum class HalvanaJSONPluginStatus { success, failed, inProgress, paused, warning };
template <> struct HALVANAKIT_EXPORT HalvanaJSONPluginEnumeration<HalvanaJSONPluginStatus> {
    static constexpr bool hasAllCases = false;
    static constexpr std::array<std::string_view, 5> rawValues = {"success", "failed", "inProgress", "paused", "warning"};
};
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
