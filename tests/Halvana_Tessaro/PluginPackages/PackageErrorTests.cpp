/*
 * Pins the texts people read when a package operation fails, and the advice that goes with them.
 * Package errors carry their own description and, for some kinds, a suggestion; file system errors
 * go through two free functions that turn an error code into a sentence and hand over the paths
 * apart. The expected descriptions are compared whole, so a changed word or full stop has to be
 * changed here as well.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

using Error = HalvanaJSONPluginPackageError;
using Kind = Error::Kind;

TEST(PackageError, DescriptionsWithPayloads)
{
    struct Case {
        Error error;
        std::string description;
    };
    // Errors with a payload come from named factories, the others from their Kind alone. The
    // plug-in limit is listed with 1 and with 2 because the count picks a different sentence, not
    // just a plural.
    const Case cases[] = {
        {Error::unsupportedSchemaVersion(-1), "Plugin schema version -1 is not supported."},
        {Error::invalidSettings(""), "Plugin settings are invalid: "},
        {Error::invalidRelativePath("../x"), "Plugin path is invalid: ../x"},
        {Error::invalidHTTPStatus(404), "Plugin Market request failed with HTTP 404."},
        {Error::marketplaceIdentifierMismatch("a.b", "c.d"), "Market expected plugin a.b, but the package contains c.d."},
        {Error::marketplaceVersionMismatch("1.0", "2.0"), "Market expected version 1.0, but the package contains 2.0."},
        {Error::pluginLimitReached(1),
         "Halvana Tessaro can install only 1 plugin. Uninstall the current plugin before installing another."},
        {Error::pluginLimitReached(2), "Halvana can install up to 2 plugins."},
        {Error(Kind::packageTooLarge), "Plugin folders can be up to 20 MB after extraction."},
        {Error(Kind::archiveTooLarge), "Plugin archives can be up to 7 MB."},
        {Error(Kind::iconTooLarge), "Plugin icons can be up to 1.5 MB."},
        {Error(Kind::packageNotFoundInArchive), "The plugin archive does not contain a .halvanaplugin package."},
        {Error(Kind::packageChangedSinceConfirmation),
         "The plugin package changed after you confirmed it. Open it again to install it."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), c.description);
        // Code that catches a plain std::exception sees only what(), so it has to give the same
        // sentence.
        EXPECT_EQ(std::string(c.error.what()), c.description);
    }
}

TEST(PackageError, RecoverySuggestionsOnlyWhereTheCatalogueHasThem)
{
    // Counts kinds instead of naming them: 1 + 1 + 3 + 3 + 1 + 1 = 10, in the order of the list
    // below. One kind gaining or losing its suggestion changes the sum.
    int withSuggestion = 0;
    // Relies on the kinds being numbered from 0 without gaps. A new kind counted by caseCount is
    // then covered at once by the check for an empty description.
    for (int i = 0; i < Error::caseCount; ++i) {
        const Error error(static_cast<Kind>(i));
        EXPECT_FALSE(error.errorDescription().empty()) << i;
        if (error.recoverySuggestion())
            ++withSuggestion;
    }
    // invalidRelativePath, pathEscapesPackage, the three manifest cases, the
    // three executable cases, packageOutsideManagedFolder, executableChangedAfterInstall.
    EXPECT_EQ(withSuggestion, 10);
    EXPECT_EQ(Error(Kind::executableIsNotRunnable).recoverySuggestion(),
              "Run chmod +x on the executable inside the package, then reinstall the plugin.");
    EXPECT_EQ(Error(Kind::invalidManifest).recoverySuggestion(), "Add a valid plugin.json at the root of the package.");
    EXPECT_FALSE(Error(Kind::notInstalled).recoverySuggestion());
}

// What the file system refused reaches an alert or a plug-in's row as a
// sentence about its cause, the paths on lines of their own, never as the
// library's "filesystem error: …: … [path]".
TEST(PackageError, FileSystemErrorsAreSentencesWithThePathsApart)
{
    namespace fs = std::filesystem;
    // The suggestion is the paths, one per line: two for the rename, none when the error was built
    // without a path. The rename uses the system category and the others the generic one, so the
    // lookup has to work for both. A cause without a sentence of its own, here EXDEV, falls back
    // to the system's message with a full stop added.
    struct Case {
        const char* name;
        fs::filesystem_error error;
        std::string description;
        std::optional<std::string> suggestion;
    } cases[] = {
        {"a full disk", fs::filesystem_error("copy", "/data/p/run", std::error_code(ENOSPC, std::generic_category())),
         "There is not enough free space on the disk.", "/data/p/run"},
        {"a read-only disk", fs::filesystem_error("create_directories", "/ro/JSON", std::error_code(EROFS, std::generic_category())),
         "The disk is read-only.", "/ro/JSON"},
        {"no permission", fs::filesystem_error("rename", "/a", "/b", std::error_code(EACCES, std::system_category())),
         "Halvana Tessaro is not allowed to change the files there.", "/a\n/b"},
        {"no path", fs::filesystem_error("no private temporary folder", std::error_code(EACCES, std::generic_category())),
         "Halvana Tessaro is not allowed to change the files there.", std::nullopt},
        {"another cause", fs::filesystem_error("x", "/p", std::error_code(EXDEV, std::generic_category())),
         "Invalid cross-device link.", "/p"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(packageErrorDescription(c.error), c.description) << c.name;
        EXPECT_EQ(packageErrorRecoverySuggestion(c.error), c.suggestion) << c.name;
        EXPECT_EQ(packageErrorDescription(c.error).find("filesystem error"), std::string::npos) << c.name;
    }
    // Package errors and others keep their own texts.
    EXPECT_EQ(packageErrorDescription(Error(Kind::notInstalled)), "Plugin is not installed.");
    EXPECT_EQ(packageErrorDescription(std::runtime_error("As it is.")), "As it is.");
}
