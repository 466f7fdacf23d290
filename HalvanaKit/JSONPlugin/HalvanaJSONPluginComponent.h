/*
 * A single struct represents each kind of surface node: its type tag tells which of the many
 * optional fields apply, and the rest stay empty. Nodes form a tree by holding their children by
 * value, so copying, comparing or hashing a node involves everything below it. The structs enforce
 * none of the rules between fields; those live in the validator, and code that fills a struct by
 * hand or decodes it directly bypasses them. A new field needs matching changes in the coding, the
 * hash and the validator's key lists.
 */
#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

// One node of a plug-in surface tree and the small records it carries.
// Values, compared field by field; only the validator builds them from
// plug-in input.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginProtocol.h"

// Decoded bytes (on the wire: standard base64 text).
using HalvanaJSONPluginBytes = std::vector<std::uint8_t>;

// Edges are plain numbers because an omitted edge means 0. The validator also accepts one number
// for all four, so 8 becomes 8, 8, 8, 8.
struct HALVANAKIT_EXPORT HalvanaJSONPluginPadding {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;
    bool operator==(const HalvanaJSONPluginPadding&) const = default;
};

struct HALVANAKIT_EXPORT HalvanaJSONPluginContextMenuItem {
    std::string title{};
    std::optional<std::string> systemImage{};
    // Required by the validator, as is title, which is why neither is optional.
    std::string actionID{};
    std::optional<HalvanaJSONPluginButtonRole> role{};
    bool operator==(const HalvanaJSONPluginContextMenuItem&) const = default;
};

// The validator lets through exactly one of the three, but the type itself can hold none or
// several.
struct HALVANAKIT_EXPORT HalvanaJSONPluginDragItem {
    std::optional<std::string> text{};
    std::optional<std::string> url{};
    std::optional<std::string> filePath{};
    bool operator==(const HalvanaJSONPluginDragItem&) const = default;
};

struct HALVANAKIT_EXPORT HalvanaJSONPluginComponent {
    // A default node is a text node without text, which the validator would refuse, so set both
    // when building one by hand.
    HalvanaJSONPluginComponentType type = HalvanaJSONPluginComponentType::text;
    std::optional<std::string> id{};
    std::optional<std::string> text{};
    std::optional<HalvanaJSONPluginTextStyle> style{};
    std::optional<HalvanaJSONPluginTint> tint{};
    // For images the validator fills this in even when the input omits it, using sfSymbol. The
    // source decides which other image fields must be present.
    std::optional<HalvanaJSONPluginImageSource> source{};
    std::optional<std::string> systemImage{};
    std::optional<std::string> mimeType{};
    std::optional<HalvanaJSONPluginBytes> base64Data{};
    std::optional<std::string> fileName{};
    std::optional<std::string> title{};
    std::optional<std::string> actionID{};
    std::optional<HalvanaJSONPluginButtonRole> role{};
    std::optional<HalvanaJSONPluginButtonShape> shape{};
    std::optional<double> value{};
    std::optional<HalvanaJSONPluginStatus> status{};
    // Dates stay as the text received. When both are given, the validator has checked that they
    // read as an interval.
    std::optional<std::string> startDate{};
    std::optional<std::string> endDate{};
    std::optional<bool> countsDown{};
    std::optional<std::string> leftText{};
    std::optional<std::string> rightText{};
    std::optional<bool> draggable{};
    // A vector may name the still incomplete struct, which is what allows the recursion. Leaves
    // have no value here, while a validated stack or scroll has one even if its list is empty.
    std::optional<std::vector<HalvanaJSONPluginComponent>> children{};
    std::optional<double> spacing{};
    std::optional<HalvanaJSONPluginStackAlignment> alignment{};
    std::optional<double> size{};
    std::optional<HalvanaJSONPluginTextWeight> weight{};
    std::optional<HalvanaJSONPluginScrollAxis> axis{};
    std::optional<std::string> assetID{};
    std::optional<double> cornerRadius{};
    std::optional<HalvanaJSONPluginImageContentMode> contentMode{};
    // Accepted on any lake content node, leaf or layout, but not on header slots.
    std::optional<HalvanaJSONPluginPadding> padding{};
    std::optional<double> length{};
    std::optional<HalvanaJSONPluginSoftFade> softFade{};
    // Never an empty list after validation, because an empty menu is refused.
    std::optional<std::vector<HalvanaJSONPluginContextMenuItem>> contextMenu{};
    std::optional<HalvanaJSONPluginDragItem> drag{};

    // Compares children recursively. A NaN in any number makes a node unequal even to itself.
    bool operator==(const HalvanaJSONPluginComponent&) const = default;
};

// Plain JSON coding (for plug-in authors): encoding writes keys in declaration
// order and leaves absent optionals out; decoding ignores unknown keys, treats
// null as absent for optionals and throws HalvanaJSONPluginDecodingError.
HALVANAKIT_EXPORT void to_json(nlohmann::ordered_json& json, const HalvanaJSONPluginPadding& value);
HALVANAKIT_EXPORT void to_json(nlohmann::ordered_json& json, const HalvanaJSONPluginContextMenuItem& value);
HALVANAKIT_EXPORT void to_json(nlohmann::ordered_json& json, const HalvanaJSONPluginDragItem& value);
// Writes to ordered_json because plain nlohmann::json sorts its keys and would lose the
// declaration order.
HALVANAKIT_EXPORT void to_json(nlohmann::ordered_json& json, const HalvanaJSONPluginComponent& value);
HALVANAKIT_EXPORT void from_json(const nlohmann::json& json, HalvanaJSONPluginPadding& value);
HALVANAKIT_EXPORT void from_json(const nlohmann::json& json, HalvanaJSONPluginContextMenuItem& value);
HALVANAKIT_EXPORT void from_json(const nlohmann::json& json, HalvanaJSONPluginDragItem& value);
HALVANAKIT_EXPORT void from_json(const nlohmann::json& json, HalvanaJSONPluginComponent& value);
// The two nlohmann document types are distinct, so decoding needs an overload for each.
HALVANAKIT_EXPORT void from_json(const nlohmann::ordered_json& json, HalvanaJSONPluginPadding& value);
HALVANAKIT_EXPORT void from_json(const nlohmann::ordered_json& json, HalvanaJSONPluginContextMenuItem& value);
HALVANAKIT_EXPORT void from_json(const nlohmann::ordered_json& json, HalvanaJSONPluginDragItem& value);
HALVANAKIT_EXPORT void from_json(const nlohmann::ordered_json& json, HalvanaJSONPluginComponent& value);

// Specialised at global scope, and before any unordered container uses the type. Values that
// compare equal must hash alike, so a hash may leave a field out but may not depend on anything
// equality ignores.
template <>
struct HALVANAKIT_EXPORT std::hash<HalvanaJSONPluginPadding> {
    std::size_t operator()(const HalvanaJSONPluginPadding& value) const noexcept;
};
template <>
struct HALVANAKIT_EXPORT std::hash<HalvanaJSONPluginContextMenuItem> {
    std::size_t operator()(const HalvanaJSONPluginContextMenuItem& value) const noexcept;
};
template <>
struct HALVANAKIT_EXPORT std::hash<HalvanaJSONPluginDragItem> {
    std::size_t operator()(const HalvanaJSONPluginDragItem& value) const noexcept;
};
// Has to follow the same recursive equality as the struct, children included.
template <>
struct HALVANAKIT_EXPORT std::hash<HalvanaJSONPluginComponent> {
    std::size_t operator()(const HalvanaJSONPluginComponent& value) const noexcept;
};
