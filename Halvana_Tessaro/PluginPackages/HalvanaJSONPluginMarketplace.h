#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Platform {
class DefaultsStore;
}

// The signed marketplace catalogue, read from its local cache only.

enum class HalvanaJSONPluginMarketplaceStatus { available, hidden, revoked };

struct HalvanaJSONPluginMarketplaceDeveloper {
    std::string name;
    std::optional<std::string> profileURL;
    std::optional<std::string> avatarURL;
    bool operator==(const HalvanaJSONPluginMarketplaceDeveloper&) const = default;
};

struct HalvanaJSONPluginMarketplaceEntry {
    std::string identifier;
    std::string name;
    std::string version;
    std::optional<std::string> developerName;
    std::optional<std::vector<HalvanaJSONPluginMarketplaceDeveloper>> developers;
    std::optional<std::string> description;
    std::optional<std::string> category;
    std::optional<std::string> iconURL;
    std::string packageURL;
    std::string packageSHA256;
    std::optional<std::string> archiveSHA256;
    std::optional<std::string> releaseNotesURL;
    std::optional<std::string> developerProfileURL;
    std::optional<std::string> websiteURL;
    std::optional<std::string> supportURL;
    std::optional<std::vector<std::string>> screenshotURLs;
    std::optional<std::string> videoURL;
    std::optional<std::int64_t> downloadCount;
    std::optional<double> rating;
    std::optional<bool> featured;
    std::optional<std::string> badge;
    HalvanaJSONPluginMarketplaceStatus status = HalvanaJSONPluginMarketplaceStatus::available;
    bool operator==(const HalvanaJSONPluginMarketplaceEntry&) const = default;
};

struct HalvanaJSONPluginMarketplaceManifest {
    std::int64_t version = 0;
    std::optional<std::chrono::system_clock::time_point> generatedAt;
    std::vector<HalvanaJSONPluginMarketplaceEntry> plugins;
    bool operator==(const HalvanaJSONPluginMarketplaceManifest&) const = default;

    // Shape, types, URLs and the date form; none (with the reason) otherwise.
    static std::optional<HalvanaJSONPluginMarketplaceManifest> decode(std::string_view bytes, std::string* reason = nullptr);
};

struct HalvanaJSONPluginMarketplaceConfiguration {
    std::string manifestURL;
    std::string signatureURL;
    std::string signingPublicKeyBase64;
    double refreshInterval = 21600;

    // The built-in configuration; the host and the key come from the build
    // (HALVANA_MARKETPLACE_HOST, HALVANA_MARKETPLACE_PUBLIC_KEY), a key set in
    // `defaults` (signingKeySettingKey) takes the built-in one's place.
    static HalvanaJSONPluginMarketplaceConfiguration defaultConfiguration(const Platform::DefaultsStore& defaults);
    // The key decoded from Base64 (foreign characters skipped) when it gives 32 bytes.
    std::optional<std::string> signingPublicKeyData() const;
    bool isVerificationConfigured() const { return signingPublicKeyData().has_value(); }
    bool operator==(const HalvanaJSONPluginMarketplaceConfiguration&) const = default;
};

// Usable entries only (available, not retired, identifier pattern, version
// 1...40 characters, digests of 64 hex digits), in catalogue order, unchanged.
std::vector<HalvanaJSONPluginMarketplaceEntry> sanitizedMarketplaceEntries(const std::vector<HalvanaJSONPluginMarketplaceEntry>& entries);

// The catalogue as last fetched: read from its local cache, its signature
// checked with the configuration's key, its entries sanitized.
class HalvanaJSONPluginMarketplaceCache {
public:
    explicit HalvanaJSONPluginMarketplaceCache(HalvanaJSONPluginMarketplaceConfiguration configuration)
        : m_configuration(std::move(configuration))
    {
    }

    const HalvanaJSONPluginMarketplaceConfiguration& configuration() const { return m_configuration; }
    // None without a key, without both cache files, or when either fails its check (logged).
    std::optional<HalvanaJSONPluginMarketplaceManifest> load() const;
    // Throws HalvanaJSONPluginPackageError or std::runtime_error.
    void verifySignature(const std::string& signature, const std::string& catalogue) const;
    static HalvanaJSONPluginMarketplaceManifest decodeCatalogue(const std::string& catalogue);

private:
    HalvanaJSONPluginMarketplaceConfiguration m_configuration;
};
