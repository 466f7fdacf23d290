#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <string>

namespace Platform::Paths {

// The user's "Application Support": the generic data location
// (~/.local/share). Tests redirect it with setApplicationSupportForTesting.
std::filesystem::path applicationSupportDirectory();
void setApplicationSupportForTesting(std::optional<std::filesystem::path> root);

// The user's private temporary folder (mode 0700, owned by the user): inside
// $XDG_RUNTIME_DIR when that is usable, else /tmp/halvana-tessaro-<uid>.
// Never the shared /tmp itself. Created on first use; none when no safe
// folder can be made (an existing one with another owner, a link, or a wider
// mode that cannot be narrowed).
std::optional<std::filesystem::path> userTemporaryDirectory();
void setUserTemporaryDirectoryForTesting(std::optional<std::filesystem::path> dir);

// "/private/tmp/..." names "/tmp/..." here; any other path is returned as it is.
std::string mapSystemPath(const std::string& path);

// Makes `dir` (and its parents) exist and narrows `dir` itself to 0700 when it
// is a folder owned by the user. False when it is not a real folder of the user.
bool ensurePrivateDirectory(const std::filesystem::path& dir);

// Where a program finds the project's QML modules: the installed copy at
// `installed` (relative to the program's folder) when it is there, else the
// build tree's `buildTree`, so that an installed program never reads the tree
// it was built in.
QString qmlImportFolder(const QString& installed, const QString& buildTree);

} // namespace Platform::Paths
