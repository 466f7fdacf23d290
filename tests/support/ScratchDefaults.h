#pragma once

#include "Platform/Defaults/DefaultsStore.h"

#include <QTemporaryDir>

namespace HalvanaTest {

// A defaults domain of its own in a fresh folder, gone with the object: for a
// service that needs one where the test keeps nothing across instances.
struct ScratchDefaults {
    QTemporaryDir directory;
    Platform::DefaultsStore store{directory.filePath(QStringLiteral("defaults.conf"))};
};

} // namespace HalvanaTest
