#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageError.h"

#include <gtest/gtest.h>

using Error = HalvanaJSONPluginPackageError;
using Kind = Error::Kind;

TEST(PackageError, DescriptionsWithPayloads)
{
    struct Case {
        Error error;
        std::string description;
    };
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
        EXPECT_EQ(std::string(c.error.what()), c.description);
    }
}

TEST(PackageError, RecoverySuggestionsOnlyWhereTheCatalogueHasThem)
{
    int withSuggestion = 0;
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
