#pragma once

#include <QObject>

#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {
class DefaultsStore;
class Scheduler;
} // namespace Platform

class QNetworkAccessManager;

// One trusted pair.
struct ExtensionTrustKey {
    std::string bundleIdentifier;
    std::string teamIdentifier;

    bool operator==(const ExtensionTrustKey&) const = default;
    auto operator<=>(const ExtensionTrustKey&) const = default;
};

struct TrustedExtensionRegistryConfiguration {
    std::string manifestURL;
    std::string signatureURL;
    std::string signingPublicKeyBase64;
    double refreshInterval = 21600;
    // Each request as a whole (Qt's own time-out measures inactivity only).
    double requestDeadline = 12;
    std::size_t maximumManifestBytes = 1024 * 1024;
    std::size_t maximumSignatureBytes = 4096;

    // The settings that name the registry and the built-in pair; none is set
    // in a fresh installation, so the registry stays off.
    static constexpr const char* endpointSettingKey = "HalvanaTessaro.trustedExtensionsEndpoint";
    static constexpr const char* signingKeySettingKey = "HalvanaTessaro.trustedExtensionsSigningPublicKey";
    static constexpr const char* builtInBundleIdentifierSettingKey = "HalvanaTessaro.trustedExtensionsBuiltInBundleIdentifier";
    static constexpr const char* builtInTeamIdentifierSettingKey = "HalvanaTessaro.trustedExtensionsBuiltInTeamIdentifier";

    // The endpoint + "/trusted-extensions.json" and ".sig", the key, 21600 s.
    static TrustedExtensionRegistryConfiguration standard(const Platform::DefaultsStore& settings);
    // The maker's own pair when both settings are present, else nothing.
    static std::set<ExtensionTrustKey> builtInTrustedExtensions(const Platform::DefaultsStore& settings);

    // The key text decoded leniently; present only when it is 32 bytes.
    std::optional<std::string> signingPublicKeyData() const;
    // A usable key and two usable locations.
    bool isRemoteRegistryEnabled() const;
    // https with a host, or http to this machine (a local registry).
    static bool isAcceptableLocation(const std::string& url);

    bool operator==(const TrustedExtensionRegistryConfiguration&) const = default;
};

enum class TrustedExtensionRegistryStatus { verified, revoked };

struct TrustedExtensionRegistryEntry {
    std::string name;
    std::string bundleIdentifier;
    std::string teamIdentifier;
    std::optional<std::string> developer;
    std::optional<std::string> homepage;
    TrustedExtensionRegistryStatus status = TrustedExtensionRegistryStatus::verified;

    bool operator==(const TrustedExtensionRegistryEntry&) const = default;
};

struct TrustedExtensionRegistryManifest {
    std::int64_t version = 0;
    std::optional<std::chrono::system_clock::time_point> generatedAt;
    std::vector<TrustedExtensionRegistryEntry> extensions;

    // Strict: a missing required key, a wrong type, a bad date or homepage,
    // or an unknown status makes the whole manifest invalid. Unknown keys are ignored.
    static std::optional<TrustedExtensionRegistryManifest> decode(std::string_view bytes, std::string* error = nullptr);
    bool operator==(const TrustedExtensionRegistryManifest&) const = default;
};

struct TrustedExtensionRegistryError {
    enum class Kind {
        invalidHTTPStatus,
        remoteRegistryDisabled,
        missingSigningPublicKey,
        invalidSignature,
        invalidSignatureFile,
        invalidManifest, // the decoder's reason in `message`
        staleManifest,   // `code`: the refused version, lower than one accepted before
        bodyTooLarge,    // `code`: the limit in bytes
        timedOut,
        transport, // the network's own text in `message`
        cacheWrite,
    };
    TrustedExtensionRegistryError(Kind kind, std::int64_t code = 0, std::string message = {})
        : kind(kind), code(code), message(std::move(message))
    {
    }
    Kind kind;
    std::int64_t code = 0;
    std::string message;

    // The case name, with the code in parentheses where there is one.
    std::string text() const;
    bool operator==(const TrustedExtensionRegistryError&) const = default;
};

// One GET. `done` runs on the main thread with the body or the error.
class TrustedExtensionRegistryFetcher {
public:
    struct Result {
        std::optional<std::string> body;
        std::optional<TrustedExtensionRegistryError> error;
    };
    virtual ~TrustedExtensionRegistryFetcher() = default;
    virtual void get(const std::string& url, std::size_t maximumBytes, double deadlineSeconds,
                     std::function<void(Result)> done) = 0;
};

// Over QtNetwork: no local cache, no redirect to a less safe scheme, a whole
// deadline and a size cap checked while the body arrives.
class QtTrustedExtensionRegistryFetcher final : public QObject, public TrustedExtensionRegistryFetcher {
    Q_OBJECT
public:
    explicit QtTrustedExtensionRegistryFetcher(QObject* parent = nullptr);
    ~QtTrustedExtensionRegistryFetcher() override;
    void get(const std::string& url, std::size_t maximumBytes, double deadlineSeconds,
             std::function<void(Result)> done) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// The trusted pairs: the built-in list and the signed remote manifest, cached
// on disk. Main thread.
class TrustedExtensionRegistry {
public:
    struct Services {
        TrustedExtensionRegistryConfiguration configuration;
        std::set<ExtensionTrustKey> builtIn;
        std::shared_ptr<TrustedExtensionRegistryFetcher> fetcher;
        // The cache folder; throws when it cannot be located. None: under Application Support.
        std::function<std::filesystem::path()> cacheDirectory;
        std::function<void(const std::string&)> log; // none: standard output
    };

    static constexpr const char* highestVersionKey = "HalvanaTessaro.trustedExtensionsHighestManifestVersion";
    static constexpr const char* cacheFileName = "trusted-extensions-cache.json";
    static constexpr const char* cacheSignatureFileName = "trusted-extensions-cache.json.sig";

    // `defaults` keeps the highest manifest version accepted; `scheduler` is
    // the clock. Both outlive the registry.
    TrustedExtensionRegistry(Services services, Platform::DefaultsStore& defaults, Platform::Scheduler& scheduler);

    const TrustedExtensionRegistryConfiguration& configuration() const { return m_services.configuration; }
    bool isTrusted(const ExtensionTrustKey& key) const;
    bool isRefreshing() const { return m_isRefreshing; }

    // Refreshes when the last attempt is 6 hours old or there was none. `done`
    // gets true when a verified manifest replaced the remote list, written to
    // the cache or not.
    void refreshIfNeeded(std::function<void(bool)> done);
    void refresh(std::function<void(bool)> done);

    // The verified pairs of a manifest less the pairs it revokes.
    static std::set<ExtensionTrustKey> trustedKeys(const TrustedExtensionRegistryManifest& manifest);
    static std::set<ExtensionTrustKey> revokedKeys(const TrustedExtensionRegistryManifest& manifest);

    // Throws TrustedExtensionRegistryError.
    void verifySignature(const std::string& signature, const std::string& data) const;
    std::filesystem::path cacheDirectoryURL() const;
    std::optional<TrustedExtensionRegistryManifest> loadCachedManifest();

private:
    struct Verified {
        TrustedExtensionRegistryManifest manifest;
        std::string manifestData;
        std::string signatureData;
    };
    void fetchVerifiedManifest(std::function<void(std::optional<Verified>, std::optional<TrustedExtensionRegistryError>)> done);
    std::optional<TrustedExtensionRegistryError> writeCache(const Verified& verified) const;
    void adopt(const TrustedExtensionRegistryManifest& manifest);
    std::optional<std::int64_t> highestVersion() const;
    void log(const std::string& line) const;
    Platform::Scheduler& scheduler() const { return m_scheduler; }

    Services m_services;
    Platform::DefaultsStore& m_defaults;
    Platform::Scheduler& m_scheduler;
    std::set<ExtensionTrustKey> m_remote;
    std::set<ExtensionTrustKey> m_revoked;
    std::optional<std::chrono::steady_clock::time_point> m_lastRefreshDate;
    std::optional<std::int64_t> m_highestVersion;
    bool m_isRefreshing = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Decodes a signature body: Base64 text (white space around it allowed) or raw bytes.
std::string trustedExtensionSignatureBytes(const std::string& body);
