#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string_view>

// The four scenes an extension can offer, as QML sees them.
namespace TessaroExtensionHostingTypes {
Q_NAMESPACE
QML_NAMED_ELEMENT(TessaroExtensionHosting)

enum class TessaroHostedExtensionScene { liveActivityCompact, extraLiveActivity, liveActivitySneakPeek, settings };
Q_ENUM_NS(TessaroHostedExtensionScene)
} // namespace TessaroExtensionHostingTypes

using TessaroHostedExtensionScene = TessaroExtensionHostingTypes::TessaroHostedExtensionScene;

// The case name ("liveActivityCompact", ...).
std::string_view tessaroHostedExtensionSceneRawValue(TessaroHostedExtensionScene scene);
std::optional<TessaroHostedExtensionScene> tessaroHostedExtensionScene(std::string_view rawValue);
// The framework's scene identifier the scene is hosted under.
std::string_view tessaroHostedExtensionSceneID(TessaroHostedExtensionScene scene);
