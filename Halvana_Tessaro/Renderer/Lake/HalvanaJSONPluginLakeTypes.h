#pragma once

// The lake's kinds that its views switch on: one enumeration each, used by
// the layout, the nodes and QML alike. QML reaches them scoped, e.g.
// HalvanaJSONPluginLakeTypes.LakeComponentKind.progressBar.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace HalvanaJSONPluginLakeTypes {
Q_NAMESPACE
QML_ELEMENT
// The enumerations share case names: QML reaches them scoped only.
Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")

// Whether the lake shows a header, and which.
enum class LakeHeader { none, slotRow, defaultHeader };
Q_ENUM_NS(LakeHeader)

// What a lake component draws as.
enum class LakeComponentKind { nothing, text, timer, slot, capsuleButton, progressBar, vstack, hstack, zstack, scroll, spacer };
Q_ENUM_NS(LakeComponentKind)

// What a slot (header slot, image, status, non-capsule button) draws.
enum class LakeSlotKind { nothing, image, plainButton, statusFaceButton, ringButton, progress, status };
Q_ENUM_NS(LakeSlotKind)

} // namespace HalvanaJSONPluginLakeTypes

using LakeHeader = HalvanaJSONPluginLakeTypes::LakeHeader;
using LakeComponentKind = HalvanaJSONPluginLakeTypes::LakeComponentKind;
using LakeSlotKind = HalvanaJSONPluginLakeTypes::LakeSlotKind;
