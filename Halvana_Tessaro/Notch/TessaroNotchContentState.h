#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string_view>

// The notch's enumerations; QML reaches them scoped, e.g.
// TessaroNotchTypes.TessaroNotchContentState.sneakPeek.
namespace TessaroNotchTypes {
Q_NAMESPACE
QML_ELEMENT

// What the panel shows.
enum class TessaroNotchContentState { idle, lake, sneakPeek, pluginLake };
Q_ENUM_NS(TessaroNotchContentState)

// Whose live activity a part of the surface shows (the source, the sneak
// peek, the extra capsule).
enum class TessaroLiveActivityKind { none, extensionActivity, jsonPluginActivity, music };
Q_ENUM_NS(TessaroLiveActivityKind)

} // namespace TessaroNotchTypes

using TessaroNotchContentState = TessaroNotchTypes::TessaroNotchContentState;
using TessaroLiveActivityKind = TessaroNotchTypes::TessaroLiveActivityKind;

// Coded as their texts; a text that names no case gives none.
std::string_view tessaroText(TessaroNotchContentState state);
std::optional<TessaroNotchContentState> tessaroContentStateFromText(std::string_view text);
