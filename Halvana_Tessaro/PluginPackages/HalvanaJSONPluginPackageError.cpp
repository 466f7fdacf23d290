/*
 * Words the failures of the plug-in package code for users and for the log. A package error is a
 * kind plus one number and two texts whose meaning depends on the kind; the factories fill them
 * and errorDescription reads them back into a sentence. The free functions at the end accept any
 * std::exception and choose the wording by its dynamic type, translating file-system errors from
 * their error code. For those the description leaves the paths out, the recovery suggestion lists
 * them and the log text adds them in brackets.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageError.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <cstdio>

using Kind = HalvanaJSONPluginPackageError::Kind;

namespace {
const std::string manifestSuggestion = "Add a valid plugin.json at the root of the package.";
const std::string pathSuggestion = "Use paths relative to the package root in plugin.json.";
const std::string executableSuggestion =
    "Check that the executable path in plugin.json points to a file inside the package.";
} // namespace

// For kinds that need no details. A kind that can carry a text, such as invalidManifest or
// missingExecutable, falls back to its shorter sentence when built this way.
HalvanaJSONPluginPackageError::HalvanaJSONPluginPackageError(Kind kind) : HalvanaJSONPluginPackageError(kind, 0, {}, {}) {}

HalvanaJSONPluginPackageError::HalvanaJSONPluginPackageError(Kind kind, std::int64_t number, std::string text, std::string actual)
    : m_kind(kind), m_number(number), m_text(std::move(text)), m_actual(std::move(actual))
{
    // Runs in the body because errorDescription reads the kind, number and texts, which must be
    // set by then. The members are not updated together, so changing one later would leave this
    // copy stale.
    m_description = errorDescription();
}

// This factory and those below return a braced list, which compiles only while the four-argument
// constructor is not explicit. Numbers go to the second slot, the main text to the third and a
// second text to the fourth.
HalvanaJSONPluginPackageError HalvanaJSONPluginPackageError::unsupportedSchemaVersion(std::int64_t version)
{
    return {Kind::unsupportedSchemaVersion, version, {}, {}};
}
HalvanaJSONPluginPackageError HalvanaJSONPluginPackageError::invalidRelativePath(std::string path)
{
    return {Kind::invalidRelativePath, 0, std::move(path), {}};
}
HalvanaJSONPluginPackageError HalvanaJSONPluginPackageError::pathEscapesPackage(std::string path)
{
    return {Kind::pathEscapesPackage, 0, std::move(path), {}};
}
HalvanaJSONPluginPackageError HalvanaJSONPluginPackageError::invalidSettings(std::string reason)
{
    return {Kind::invalidSettings, 0, std::move(reason), {}};
}
HalvanaJSONPluginPackageError HalvanaJSONPluginPackageError::invalidPermissions(std::string reason)
{
    return {Kind::invalidPermissions, 0, std::move(reason), {}};
}
HalvanaJSONPluginPackageError HalvanaJSONPluginPackageError::invalidLake(std::string reason)
{
    return {Kind::invalidLake, 0, std::move(reason), {}};
}

HalvanaJSONPluginPackageError HalvanaJSONPluginPackageError::invalidManifest(std::string reason)
{
    return {Kind::invalidManifest, 0, std::move(reason), {}};
}
// The path that was tried becomes the main text and the manifest's own wording the second;
// errorDescription relies on this order.
HalvanaJSONPluginPackageError HalvanaJSONPluginPackageError::missingExecutable(std::string tried, std::string named)
{
    return {Kind::missingExecutable, 0, std::move(tried), std::move(named)};
}
HalvanaJSONPluginPackageError HalvanaJSONPluginPackageError::invalidHTTPStatus(std::int64_t status)
{
    return {Kind::invalidHTTPStatus, status, {}, {}};
}
// Expected comes first and actual second, here and in the version mismatch below. Both are
// strings, so swapped arguments would compile and only turn the message round.
HalvanaJSONPluginPackageError HalvanaJSONPluginPackageError::marketplaceIdentifierMismatch(std::string expected, std::string actual)
{
    return {Kind::marketplaceIdentifierMismatch, 0, std::move(expected), std::move(actual)};
}
HalvanaJSONPluginPackageError HalvanaJSONPluginPackageError::marketplaceVersionMismatch(std::string expected, std::string actual)
{
    return {Kind::marketplaceVersionMismatch, 0, std::move(expected), std::move(actual)};
}
HalvanaJSONPluginPackageError HalvanaJSONPluginPackageError::pluginLimitReached(std::int64_t limit)
{
    return {Kind::pluginLimitReached, limit, {}, {}};
}

// Counts 1048576 bytes to the megabyte and shows a decimal only when one is needed: 20971520 gives
// "20 MB", 1572864 gives "1.5 MB". Other values are rounded to one decimal, so a size just under 2
// MB reads "2.0 MB".
std::string HalvanaJSONPluginPackageError::sizeText(std::int64_t bytes)
{
    const double megabytes = static_cast<double>(bytes) / 1048576.0;
    if (megabytes == std::floor(megabytes))
        return std::to_string(static_cast<std::int64_t>(megabytes)) + " MB";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f MB", megabytes);
    return buffer;
}

// The switch has no default label, which lets a compiler warn when a new kind has no sentence.
// Without one, the kind would end in the empty text at the bottom.
std::string HalvanaJSONPluginPackageError::errorDescription() const
{
    const std::string n = std::to_string(m_number);
    switch (m_kind) {
    case Kind::unsupportedSchemaVersion: return "Plugin schema version " + n + " is not supported.";
    case Kind::invalidRelativePath: return "Plugin path is invalid: " + m_text;
    case Kind::pathEscapesPackage: return "Plugin path points outside the package: " + m_text;
    case Kind::invalidSettings: return "Plugin settings are invalid: " + m_text;
    case Kind::invalidPermissions: return "Plugin permissions are invalid: " + m_text;
    case Kind::invalidLake: return "Plugin lake is invalid: " + m_text;
    case Kind::invalidHTTPStatus: return "Plugin Market request failed with HTTP " + n + ".";
    case Kind::marketplaceIdentifierMismatch:
        return "Market expected plugin " + m_text + ", but the package contains " + m_actual + ".";
    case Kind::marketplaceVersionMismatch:
        return "Market expected version " + m_text + ", but the package contains " + m_actual + ".";
    case Kind::pluginLimitReached:
        // A limit of 1 gets its own sentence, which tells the user to uninstall first; a limit of
        // 5 gives "Halvana can install up to 5 plugins."
        if (m_number == 1)
            return "Halvana Tessaro can install only 1 plugin. Uninstall the current plugin before installing another.";
        return "Halvana can install up to " + n + " plugins.";
    case Kind::invalidPackageExtension: return "Choose a .halvanaplugin package.";
    case Kind::missingManifest: return "The plugin is missing plugin.json.";
    case Kind::manifestTooLarge: return "plugin.json is too large.";
    // The reason is appended as a sentence of its own, so callers should pass it capitalised and
    // with its full stop.
    case Kind::invalidManifest: return m_text.empty() ? "plugin.json is not valid." : "plugin.json is not valid. " + m_text;
    case Kind::invalidIdentifier: return "Plugin identifier is invalid.";
    case Kind::invalidName: return "Plugin name is invalid.";
    case Kind::invalidVersion: return "Plugin version is invalid.";
    // The byte count is written out here, as it is for archives and icons below, and affects the
    // message only. A changed limit needs its number changed here too.
    case Kind::packageTooLarge: return "Plugin folders can be up to " + sizeText(20971520) + " after extraction.";
    case Kind::archiveTooLarge: return "Plugin archives can be up to " + sizeText(7340032) + ".";
    case Kind::missingExecutable:
        // The author sees the path tried and the manifest's text it came from.
        if (m_text.empty())
            return "The plugin executable was not found.";
        return "The plugin executable was not found at " + m_text + " (executable \"" + m_actual + "\" in plugin.json).";
    case Kind::executableIsNotFile: return "The plugin executable is not a file.";
    case Kind::executableIsNotRunnable: return "The plugin executable is not marked as runnable.";
    case Kind::iconIsNotFile: return "The plugin icon is not a file.";
    case Kind::iconTooLarge: return "Plugin icons can be up to " + sizeText(1572864) + ".";
    case Kind::notInstalled: return "Plugin is not installed.";
    case Kind::packageOutsideManagedFolder: return "Plugin is outside Halvana's managed plugin folder.";
    case Kind::executableChangedAfterInstall: return "Plugin files changed after install. Reinstall it to run this version.";
    case Kind::invalidMarketplaceCatalog: return "The plugin Market catalog is not valid.";
    case Kind::marketplaceEntryUnavailable: return "This plugin is not available.";
    case Kind::marketplaceUpdateNotAvailable: return "No update is available for this plugin.";
    case Kind::missingMarketplaceSigningPublicKey: return "Plugin Market verification is not configured.";
    case Kind::invalidMarketplaceSignature: return "The plugin Market signature is not valid.";
    case Kind::invalidMarketplaceSignatureFile: return "The plugin Market signature file is not valid.";
    case Kind::marketplaceInstallUnavailableInTessaro: return "Halvana Tessaro installs local .halvanaplugin packages only.";
    case Kind::packageDigestMismatch: return "The downloaded plugin package does not match the Market hash.";
    case Kind::archiveDigestMismatch: return "The downloaded plugin archive does not match the Market hash.";
    case Kind::packageChangedSinceConfirmation: return "The plugin package changed after you confirmed it. Open it again to install it.";
    case Kind::archiveExtractionFailed: return "The plugin archive could not be extracted.";
    case Kind::packageNotFoundInArchive: return "The plugin archive does not contain a .halvanaplugin package.";
    }
    return {};
}

// Gives advice only for kinds where the author or user can act on the package. The default label
// means a new kind gets no suggestion until it is listed here, with no compiler warning.
std::optional<std::string> HalvanaJSONPluginPackageError::recoverySuggestion() const
{
    switch (m_kind) {
    case Kind::invalidRelativePath:
    case Kind::pathEscapesPackage: return pathSuggestion;
    case Kind::missingManifest:
    case Kind::manifestTooLarge:
    case Kind::invalidManifest: return manifestSuggestion;
    case Kind::missingExecutable:
    case Kind::executableIsNotFile: return executableSuggestion;
    case Kind::executableIsNotRunnable: return "Run chmod +x on the executable inside the package, then reinstall the plugin.";
    case Kind::packageOutsideManagedFolder:
        return "Reinstall the plugin so Halvana copies it into its managed plugin folder.";
    case Kind::executableChangedAfterInstall: return "Reinstall the plugin to run your latest build.";
    default: return std::nullopt;
    }
}

namespace {

// What the file system said, as a sentence a user can act on.
std::string fileSystemSentence(const std::error_code& code)
{
    // An error number has its errno meaning only in these two categories. In any other category
    // the same number may stand for something else, so such codes go straight to the message text
    // below.
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        switch (code.value()) {
        case ENOSPC:
        // A used-up quota gets the same sentence as a full disk, since for the user the remedy is
        // to free space in both cases.
        case EDQUOT: return "There is not enough free space on the disk.";
        case EROFS: return "The disk is read-only.";
        case EACCES:
        case EPERM: return "Halvana Tessaro is not allowed to change the files there.";
        case ENOENT: return "A file or folder it needs is missing.";
        case EEXIST:
        case ENOTEMPTY: return "Something of the same name is in the way.";
        case EFBIG: return "A file is too large for the disk.";
        case EIO: return "The disk could not be read or written.";
        case ENAMETOOLONG: return "A file name is too long.";
        case ENOTDIR: return "A file stands where a folder should be.";
        case EISDIR: return "A folder stands where a file should be.";
        case ELOOP: return "A symbolic link leads in a circle.";
        default: break;
        }
    }
    // Codes without a sentence of their own use the library's message, shaped to match the others:
    // "text file busy" becomes "Text file busy."
    std::string text = code.message();
    // This early return also guards the access to the first and last character below.
    if (text.empty())
        return "A file operation failed.";
    // toupper is undefined for negative values, and a char holding a non-ASCII byte may be
    // negative, hence the cast to unsigned char first.
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (text.back() != '.')
        text += '.';
    return text;
}

} // namespace

// Makes the sentence available to callers that hold only an error code and no exception; the
// helper itself is local to this source.
std::string fileSystemFailureSentence(const std::error_code& code) { return fileSystemSentence(code); }

// File-system errors are caught before the fallback because their what() usually mixes library
// wording with paths. Any type not tested here is described by its own what().
std::string packageErrorDescription(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const HalvanaJSONPluginPackageError*>(&error))
        return e->errorDescription();
    if (const auto* e = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        return fileSystemSentence(e->code());
    return error.what();
}

// An operation error brings its own detail, which is returned without looking at the other types.
// Exceptions of none of the three types give none.
std::optional<std::string> packageErrorRecoverySuggestion(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const HalvanaJSONPluginOperationError*>(&error))
        return e->detail();
    if (const auto* e = dynamic_cast<const HalvanaJSONPluginPackageError*>(&error))
        return e->recoverySuggestion();
    if (const auto* e = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        // The paths it names, one a line: a sentence never runs into a path.
        std::string paths = e->path1().string();
        // The second path is empty when the failed operation involved one path only. The separator
        // is added only after a first path, so "/a" and "/b" give two lines and a lone "/b" gets
        // no blank line before it.
        if (!e->path2().empty())
            paths += (paths.empty() ? "" : "\n") + e->path2().string();
        if (!paths.empty())
            return paths;
    }
    return std::nullopt;
}


// Keeps the paths on the same line as the sentence, unlike the recovery suggestion: a read-only
// disk with paths "/a" and "/b" gives "The disk is read-only. (/a, /b)".
std::string packageErrorLogText(const std::exception& error)
{
    std::string text = packageErrorDescription(error);
    if (const auto* e = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        std::string paths = e->path1().string();
        if (!e->path2().empty())
            paths += (paths.empty() ? "" : ", ") + e->path2().string();
        // With no path at all the brackets are left out and the sentence stands alone.
        if (!paths.empty())
            text += " (" + paths + ")";
    }
    return text;
}
