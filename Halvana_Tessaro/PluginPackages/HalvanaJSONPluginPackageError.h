#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <system_error>

// The one error type of the plug-in package side, with its fixed texts.
class HalvanaJSONPluginPackageError : public std::exception {
public:
    enum class Kind {
        unsupportedSchemaVersion, // number
        invalidRelativePath, // text
        pathEscapesPackage, // text
        invalidSettings, // text
        invalidPermissions, // text
        invalidLake, // text
        invalidHTTPStatus, // number
        marketplaceIdentifierMismatch, // expected, actual
        marketplaceVersionMismatch, // expected, actual
        pluginLimitReached, // number
        invalidPackageExtension,
        missingManifest,
        manifestTooLarge,
        invalidManifest,
        invalidIdentifier,
        invalidName,
        invalidVersion,
        packageTooLarge,
        archiveTooLarge,
        missingExecutable,
        executableIsNotFile,
        executableIsNotRunnable,
        iconIsNotFile,
        iconTooLarge,
        notInstalled,
        packageOutsideManagedFolder,
        executableChangedAfterInstall,
        invalidMarketplaceCatalog,
        marketplaceEntryUnavailable,
        marketplaceUpdateNotAvailable,
        missingMarketplaceSigningPublicKey,
        invalidMarketplaceSignature,
        invalidMarketplaceSignatureFile,
        marketplaceInstallUnavailableInTessaro,
        packageDigestMismatch,
        archiveDigestMismatch,
        archiveExtractionFailed,
        packageNotFoundInArchive,
        packageChangedSinceConfirmation,
    };
    static constexpr int caseCount = 39;

    // Cases without payload.
    explicit HalvanaJSONPluginPackageError(Kind kind);
    static HalvanaJSONPluginPackageError unsupportedSchemaVersion(std::int64_t version);
    static HalvanaJSONPluginPackageError invalidRelativePath(std::string path);
    static HalvanaJSONPluginPackageError pathEscapesPackage(std::string path);
    static HalvanaJSONPluginPackageError invalidSettings(std::string reason);
    static HalvanaJSONPluginPackageError invalidPermissions(std::string reason);
    static HalvanaJSONPluginPackageError invalidLake(std::string reason);
    // The manifest reader's reason (the key, or the line and column) follows the fixed text.
    static HalvanaJSONPluginPackageError invalidManifest(std::string reason);
    // The path tried and the manifest's "executable" it was made from.
    static HalvanaJSONPluginPackageError missingExecutable(std::string tried, std::string named);
    static HalvanaJSONPluginPackageError invalidHTTPStatus(std::int64_t status);
    static HalvanaJSONPluginPackageError marketplaceIdentifierMismatch(std::string expected, std::string actual);
    static HalvanaJSONPluginPackageError marketplaceVersionMismatch(std::string expected, std::string actual);
    static HalvanaJSONPluginPackageError pluginLimitReached(std::int64_t limit);

    Kind kind() const { return m_kind; }
    std::int64_t number() const { return m_number; }
    const std::string& text() const { return m_text; }
    const std::string& expected() const { return m_text; }
    const std::string& actual() const { return m_actual; }

    std::string errorDescription() const;
    std::optional<std::string> recoverySuggestion() const;
    std::string localizedDescription() const { return errorDescription(); }
    const char* what() const noexcept override { return m_description.c_str(); }

    bool operator==(const HalvanaJSONPluginPackageError& other) const
    {
        return m_kind == other.m_kind && m_number == other.m_number && m_text == other.m_text && m_actual == other.m_actual;
    }

    // A byte count as "20 MB" or "1.5 MB".
    static std::string sizeText(std::int64_t bytes);

private:
    HalvanaJSONPluginPackageError(Kind kind, std::int64_t number, std::string text, std::string actual);
    Kind m_kind;
    std::int64_t m_number = 0;
    std::string m_text;
    std::string m_actual;
    std::string m_description;
};

// A change the package side could not store (a full disk, a read-only
// settings folder): what was stored stays.
class HalvanaJSONPluginSaveError : public std::exception {
public:
    const char* what() const noexcept override
    {
        return "Halvana Tessaro could not save the change. Check that the disk has free space and that your settings folder can be written, then try again.";
    }
};

// What an install or uninstall could not do, told in the user's terms: the
// sentence and, apart, the user's folder or package it concerns.
class HalvanaJSONPluginOperationError : public std::exception {
public:
    HalvanaJSONPluginOperationError(std::string description, std::optional<std::string> detail)
        : m_description(std::move(description)), m_detail(std::move(detail))
    {
    }
    const char* what() const noexcept override { return m_description.c_str(); }
    const std::optional<std::string>& detail() const { return m_detail; }

private:
    std::string m_description;
    std::optional<std::string> m_detail;
};

// The cause of a file-system failure as a sentence ("The disk is read-only.").
std::string fileSystemFailureSentence(const std::error_code& code);

// The description of any error the package side reports, and the recovery
// suggestion when it is a package error that has one. A file-system error is
// told as a sentence about its cause, with the paths it names (one a line)
// as its suggestion.
std::string packageErrorDescription(const std::exception& error);
std::optional<std::string> packageErrorRecoverySuggestion(const std::exception& error);
// The description as a log line holds it: with the paths a file system error
// names, which its alert shows under the sentence ("... (/path/icon.png)").
std::string packageErrorLogText(const std::exception& error);
