/*
 * These value types hold a message once its JSON has been checked, with std::optional marking the
 * parts a message may leave out. A command has one type tag and a flat set of optional payloads. A
 * lake message, for example, gets its version, type, optional request id and lake from
 * validateLakeCommand, which leaves the other payloads empty. Surfaces own their components by
 * value, so copying a command copies whole trees. The macro at the end gives each struct its JSON
 * and hash declarations, which have to stay in step with the fields.
 */
#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

// One validated inbound plug-in message and the surfaces, lakes and asset it
// carries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Result/Result.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginComponent.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidationError.h"

struct HALVANAKIT_EXPORT HalvanaJSONPluginCompactSurface {
    std::optional<HalvanaJSONPluginComponent> leftSlot{};
    std::optional<HalvanaJSONPluginComponent> rightSlot{};
    bool operator==(const HalvanaJSONPluginCompactSurface&) const = default;
};

struct HALVANAKIT_EXPORT HalvanaJSONPluginSneakPeekSurface {
    std::optional<HalvanaJSONPluginComponent> leftSlot{};
    std::optional<HalvanaJSONPluginComponent> center{};
    std::optional<HalvanaJSONPluginComponent> rightSlot{};
    bool operator==(const HalvanaJSONPluginSneakPeekSurface&) const = default;
};

// The optionals nest, so a surface that is absent stays distinct from one that is present with
// empty slots, and the two compare unequal.
struct HALVANAKIT_EXPORT HalvanaJSONPluginSurfaces {
    std::optional<HalvanaJSONPluginCompactSurface> compactLiveActivity{};
    std::optional<HalvanaJSONPluginSneakPeekSurface> sneakPeek{};
    std::optional<HalvanaJSONPluginCompactSurface> extraLiveActivity{};
    bool operator==(const HalvanaJSONPluginSurfaces&) const = default;
};

// The four header slots and hideHeader have the same names and types as in the lake, because one
// validator template fills both structs. Renaming a member here means renaming it there.
struct HALVANAKIT_EXPORT HalvanaJSONPluginGlanceSurface {
    std::optional<HalvanaJSONPluginComponent> leftSlot{};
    std::optional<HalvanaJSONPluginComponent> title{};
    std::optional<HalvanaJSONPluginComponent> subtitle{};
    std::optional<HalvanaJSONPluginComponent> rightSlot{};
    std::vector<HalvanaJSONPluginComponent> content{};
    // The validator refuses true together with any filled header slot, so a validated surface
    // never has both.
    bool hideHeader = false;
    bool operator==(const HalvanaJSONPluginGlanceSurface&) const = default;
};

struct HALVANAKIT_EXPORT HalvanaJSONPluginLakeSurface {
    std::optional<HalvanaJSONPluginComponent> leftSlot{};
    std::optional<HalvanaJSONPluginComponent> title{};
    std::optional<HalvanaJSONPluginComponent> subtitle{};
    std::optional<HalvanaJSONPluginComponent> rightSlot{};
    std::vector<HalvanaJSONPluginComponent> content{};
    // Nodes here draw on the same total component budget as content, while each list also has its
    // own length limit.
    std::vector<HalvanaJSONPluginComponent> bottom{};
    bool hideHeader = false;
    // Has a component budget of its own, so a full lake doesn't reduce what the glance may hold.
    std::optional<HalvanaJSONPluginGlanceSurface> glance{};

    // True when any of the four header slots is present.
    bool hasHeaderRow() const;

    // The lake with every component whose id matches a replacement replaced by
    // it. Fails with componentTypeMismatch, unknownComponentID, lakeTooComplex,
    // or a field error when a replacement in a header slot is not one the slot
    // accepts. The receiver is never changed.
    Halvana::Result<HalvanaJSONPluginLakeSurface, HalvanaJSONPluginValidationError>
    patched(const std::vector<HalvanaJSONPluginComponent>& replacements) const;

    bool operator==(const HalvanaJSONPluginLakeSurface&) const = default;
};

struct HALVANAKIT_EXPORT HalvanaJSONPluginAsset {
    std::string id{};
    std::string mimeType{};
    // Holds decoded bytes in spite of the name, and base64 is only the wire form.
    HalvanaJSONPluginBytes base64Data{};
    bool operator==(const HalvanaJSONPluginAsset&) const = default;
};

struct HALVANAKIT_EXPORT HalvanaJSONPluginCommand {
    std::int64_t schemaVersion = HalvanaJSONPluginProtocol::schemaVersion;
    std::optional<std::string> requestID{};
    // Says which of the optionals below to expect. It starts as create, so code that builds
    // another kind must set it.
    HalvanaJSONPluginCommandType type = HalvanaJSONPluginCommandType::create;
    std::optional<std::string> activityID{};
    std::optional<std::string> title{};
    std::optional<HalvanaJSONPluginActivityPriority> priority{};
    std::optional<HalvanaJSONPluginActivitySize> size{};
    std::optional<HalvanaJSONPluginSurfaces> surfaces{};
    std::optional<double> presentSneakPeek{};
    std::optional<HalvanaJSONPluginPermission> permission{};
    std::optional<HalvanaJSONPluginLakeSurface> lake{};
    // An absent list and an empty one are different values here, unlike the plain vectors in the
    // surfaces.
    std::optional<std::vector<HalvanaJSONPluginComponent>> components{};
    std::optional<HalvanaJSONPluginAsset> asset{};
    bool operator==(const HalvanaJSONPluginCommand&) const = default;
};

// Plain JSON coding, as for components.
#define HALVANA_JSON_PLUGIN_DECLARE_CODING(Type)                                   \
    HALVANAKIT_EXPORT void to_json(nlohmann::ordered_json& json, const Type& value);   \
    HALVANAKIT_EXPORT void from_json(const nlohmann::json& json, Type& value);         \
    HALVANAKIT_EXPORT void from_json(const nlohmann::ordered_json& json, Type& value); \
    template <>                                                                    \
    struct HALVANAKIT_EXPORT std::hash<Type> {                                     \
        std::size_t operator()(const Type& value) const noexcept;                  \
    };

// Each use must stand at global scope, since the macro specialises std::hash by its qualified
// name, and nlohmann finds the coding functions through the namespace of the type. No semicolon
// follows because the expansion already ends with one.
HALVANA_JSON_PLUGIN_DECLARE_CODING(HalvanaJSONPluginCompactSurface)
HALVANA_JSON_PLUGIN_DECLARE_CODING(HalvanaJSONPluginSneakPeekSurface)
HALVANA_JSON_PLUGIN_DECLARE_CODING(HalvanaJSONPluginSurfaces)
HALVANA_JSON_PLUGIN_DECLARE_CODING(HalvanaJSONPluginGlanceSurface)
HALVANA_JSON_PLUGIN_DECLARE_CODING(HalvanaJSONPluginLakeSurface)
HALVANA_JSON_PLUGIN_DECLARE_CODING(HalvanaJSONPluginAsset)
HALVANA_JSON_PLUGIN_DECLARE_CODING(HalvanaJSONPluginCommand)
