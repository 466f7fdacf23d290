/*
 * Translates the scene enum to and from its case name through one table, and one way to the
 * framework's scene identifier through a switch.
 */
#include "Halvana_Tessaro/ExtensionHosting/TessaroHostedExtensionScene.h"

#include "HalvanaKit/Extensions/HalvanaExtensionDeclaration.h"

#include <array>
#include <utility>

namespace {
using S = TessaroHostedExtensionScene;
// Both name lookups scan this table; a new scene needs a row here and a larger array size.
constexpr std::array<std::pair<S, std::string_view>, 4> rawValues = {{
    {S::liveActivityCompact, "liveActivityCompact"},
    {S::extraLiveActivity, "extraLiveActivity"},
    {S::liveActivitySneakPeek, "liveActivitySneakPeek"},
    {S::settings, "settings"},
}};
} // namespace

std::string_view tessaroHostedExtensionSceneRawValue(TessaroHostedExtensionScene scene)
{
    for (const auto& [s, raw] : rawValues) {
        if (s == scene)
            return raw;
    }
    return {};
}

std::optional<TessaroHostedExtensionScene> tessaroHostedExtensionScene(std::string_view rawValue)
{
    // The match is exact: "settings" gives the scene, "Settings" gives nullopt.
    for (const auto& [s, raw] : rawValues) {
        if (raw == rawValue)
            return s;
    }
    return std::nullopt;
}

std::string_view tessaroHostedExtensionSceneID(TessaroHostedExtensionScene scene)
{
    // Without a default label, compilers can warn when a new scene has no case.
    switch (scene) {
    case S::liveActivityCompact: return HalvanaExtensionSceneID::liveActivityCompact;
    case S::extraLiveActivity: return HalvanaExtensionSceneID::extraLiveActivity;
    case S::liveActivitySneakPeek: return HalvanaExtensionSceneID::liveActivitySneakPeek;
    case S::settings: return HalvanaExtensionSceneID::settings;
    }
    return {};
}
