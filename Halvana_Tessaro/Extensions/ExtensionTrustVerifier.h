#pragma once

#include "Halvana_Tessaro/Extensions/TessaroExtensionDiscovery.h"
#include "Halvana_Tessaro/Extensions/TrustedExtensionRegistry.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

struct TessaroInstalledExtension;
struct TessaroDiscoveredExtension;

namespace Platform {
class Scheduler;
}

// What can be verified: the caller's identity of the item and its bundle identifier.
struct ExtensionTrustVerifiable {
    std::string id;
    std::string bundleIdentifier;

    static ExtensionTrustVerifiable of(const TessaroInstalledExtension& extension);
    static ExtensionTrustVerifiable of(const TessaroDiscoveredExtension& extension);
    bool operator==(const ExtensionTrustVerifiable&) const = default;
};

struct ExtensionSigningDetails {
    std::string bundleURL; // as found, links not resolved
    std::optional<std::string> signingIdentifier;
    std::string teamIdentifier; // never empty

    bool operator==(const ExtensionSigningDetails&) const = default;
};

// Why an extension is not verified; also the failure of reading a signature.
struct ExtensionTrustReason {
    enum class Kind {
        bundleNotFound,
        duplicateBundles,
        invalidSignature,
        missingSigningIdentifier,
        missingTeamIdentifier,
        signingIdentifierMismatch,
        untrustedDeveloper,
    };
    Kind kind = Kind::bundleNotFound;
    std::string bundleIdentifier;           // bundleNotFound, duplicateBundles
    std::vector<std::string> paths;         // duplicateBundles, ascending
    std::string path;                       // the others
    std::string message;                    // invalidSignature
    std::string expected, actual;           // signingIdentifierMismatch
    std::string teamIdentifier;             // untrustedDeveloper
    std::optional<std::string> signingIdentifier; // untrustedDeveloper

    static ExtensionTrustReason bundleNotFound(std::string bundleIdentifier);
    static ExtensionTrustReason duplicateBundles(std::string bundleIdentifier, std::vector<std::string> paths);
    static ExtensionTrustReason invalidSignature(std::string path, std::string message);
    static ExtensionTrustReason missingSigningIdentifier(std::string path);
    static ExtensionTrustReason missingTeamIdentifier(std::string path);
    static ExtensionTrustReason signingIdentifierMismatch(std::string expected, std::string actual, std::string path);
    static ExtensionTrustReason untrustedDeveloper(std::string teamIdentifier, std::optional<std::string> signingIdentifier,
                                                   std::string path);
    bool operator==(const ExtensionTrustReason&) const = default;
};

struct ExtensionTrustStatus {
    std::variant<ExtensionSigningDetails, ExtensionTrustReason> value;

    static ExtensionTrustStatus verified(ExtensionSigningDetails details) { return {std::move(details)}; }
    static ExtensionTrustStatus unverified(ExtensionTrustReason reason) { return {std::move(reason)}; }
    bool isVerified() const { return std::holds_alternative<ExtensionSigningDetails>(value); }
    const ExtensionSigningDetails* details() const { return std::get_if<ExtensionSigningDetails>(&value); }
    const ExtensionTrustReason* reason() const { return std::get_if<ExtensionTrustReason>(&value); }
    // The one-line text the settings show.
    std::string detailText() const;
    bool operator==(const ExtensionTrustStatus&) const = default;
};

using ExtensionSigningResult = std::variant<ExtensionSigningDetails, ExtensionTrustReason>;

// Reads who signed a bundle. Blocks on the disk: called off the main thread.
class ExtensionSignatureReader {
public:
    virtual ~ExtensionSignatureReader() = default;
    virtual ExtensionSigningResult signingDetails(const std::string& bundlePath) = 0;
    // Changes whenever any file of the bundle changes; stats only.
    virtual std::string fileIdentity(const std::string& bundlePath) = 0;
};

// Code signatures have no counterpart here; a bundle's seal stands in for
// one. An unsealed or altered bundle has no signature.
class ExtensionSealSignatureReader final : public ExtensionSignatureReader {
public:
    ExtensionSigningResult signingDetails(const std::string& bundlePath) override;
    std::string fileIdentity(const std::string& bundlePath) override;
};

// The search for extension bundles on disk, below the extension folders.
namespace ExtensionTrustBundleSearch {
// In each root, two folder levels deep: "<Name>.appex" folders and those in
// the "Contents/PlugIns" and "Contents/Extensions" folders of "<Name>.app"
// bundles, neither searched further; hidden items skipped. Unique by their
// resolved path (the first met is kept), sorted by path text.
std::vector<std::string> extensionBundleCandidates(const std::vector<std::string>& roots);
std::vector<std::string> uniqueSortedURLs(const std::vector<std::string>& locations);
// Bundle identifier (from Contents/Info.plist; empty when unreadable) to its locations.
std::map<std::string, std::vector<std::string>> groupByBundleIdentifier(const std::vector<std::string>& locations);
} // namespace ExtensionTrustBundleSearch

// Works out, caches and publishes each extension's trust status. The bundle
// search and the signature checks run in the background; a status is kept
// while the files of its bundle stay as they were. Main thread.
class ExtensionTrustVerifier : public QObject {
    Q_OBJECT
    // Grows with every change of the statuses, so bindings that read
    // detailText() together with it are evaluated again.
    Q_PROPERTY(int revision READ revision NOTIFY statusesChanged)

public:
    struct Services {
        std::function<std::vector<std::string>()> roots;
        std::shared_ptr<ExtensionSignatureReader> reader;
        TessaroBackgroundRunner background; // none: a detached thread
    };

    // Cached statuses are checked against the disk again at most this often.
    static constexpr double revalidationInterval = 2.0;

    // The registry and the clock outlive the verifier.
    ExtensionTrustVerifier(TrustedExtensionRegistry& registry, Platform::Scheduler& scheduler, Services services,
                           QObject* parent = nullptr);
    ~ExtensionTrustVerifier() override;

    // The cached status, or none while it is being worked out
    // (statusesChanged follows).
    std::optional<ExtensionTrustStatus> trustStatus(const ExtensionTrustVerifiable& item);
    // Asks the registry to refresh when due; on a completed refresh forgets
    // every status. `done` gets whether it did. Either way the cached
    // statuses are checked against the disk again.
    void refreshTrustedRegistry(std::function<void(bool)> done = {});
    // Checks every cached status's bundle in the background; statuses whose
    // bundle changed, appeared or went are worked out again.
    void revalidate();
    // Forgets every status and the bundle search: the next ones are worked
    // out again from the disk. Publishes nothing by itself.
    void forgetStatuses();

    // For the settings rows: the status's text, empty while it is worked out.
    Q_INVOKABLE QString detailText(const QString& id, const QString& bundleIdentifier);
    Q_INVOKABLE bool isVerified(const QString& id, const QString& bundleIdentifier);
    int revision() const { return m_revision; }

signals:
    void statusesChanged();

private:
    // What the disk said about one bundle identifier.
    struct Probe {
        std::vector<std::string> locations;
        std::optional<ExtensionSigningResult> signing; // with exactly one location
        std::string fileIdentity;
        bool operator==(const Probe&) const = default;
    };
    struct Entry {
        ExtensionTrustVerifiable item;
        Probe probe;
        ExtensionTrustStatus status;
    };
    using ProbeMap = std::map<std::string, Probe>; // by bundle identifier

    static std::string cacheKey(const ExtensionTrustVerifiable& item) { return item.id + "|" + item.bundleIdentifier; }
    static ProbeMap probe(const std::vector<std::string>& roots, ExtensionSignatureReader& reader,
                          const std::set<std::string>& bundleIdentifiers, const std::map<std::string, Probe>* known);
    ExtensionTrustStatus decide(const std::string& bundleIdentifier, const Probe& probe) const;
    void publish();
    void forget();
    void scheduleFlush();
    void flush();
    void run(std::set<std::string> bundleIdentifiers, std::map<std::string, Probe> known, bool isRevalidation);
    void apply(std::uint64_t generation, const ProbeMap& probes, bool isRevalidation);
    Platform::Scheduler& scheduler() const { return m_scheduler; }

    TrustedExtensionRegistry& m_registry;
    Platform::Scheduler& m_scheduler;
    Services m_services;
    std::map<std::string, Entry> m_cache;
    std::map<std::string, ExtensionTrustVerifiable> m_pending; // asked for, not yet known
    std::set<std::string> m_queued; // keys of m_pending not yet handed to the background
    bool m_flushScheduled = false;
    bool m_revalidating = false;
    std::optional<std::chrono::steady_clock::time_point> m_lastRevalidation;
    std::uint64_t m_generation = 0;
    int m_revision = 0;
};
