#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string_view>

// The enumerations of stored choices; QML reaches them scoped, e.g.
// TessaroPreferenceTypes.TessaroNotchGlassStyle.liquidGlass.
namespace TessaroPreferenceTypes {
Q_NAMESPACE
QML_ELEMENT

// How the notch body is filled.
enum class TessaroNotchGlassStyle { black, liquidGlass };
Q_ENUM_NS(TessaroNotchGlassStyle)

} // namespace TessaroPreferenceTypes

using TessaroNotchGlassStyle = TessaroPreferenceTypes::TessaroNotchGlassStyle;

// Stored as its text; a text that names no case gives none.
std::string_view tessaroText(TessaroNotchGlassStyle style);
std::optional<TessaroNotchGlassStyle> tessaroGlassStyleFromText(std::string_view text);
