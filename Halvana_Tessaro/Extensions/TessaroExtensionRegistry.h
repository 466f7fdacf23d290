#pragma once

#include "Halvana_Tessaro/Extensions/TessaroExtensionDiscovery.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionMetadataResolver.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// One bundle the user (or a developer folder) approved.
struct TessaroExtensionApproval {
    std::string bundleIdentifier;
    std::string path; // canonical bundle folder
    std::string registrationIdentifier;
    double approvedAt = 0; // seconds since 1970

    bool operator==(const TessaroExtensionApproval&) const = default;
};

// The system's extension registry on this platform: a JSON file of approved
// bundles under Application Support. Thread-safe, also across the
// process's stores of one file.
class TessaroExtensionApprovalStore {
public:
    explicit TessaroExtensionApprovalStore(std::string filePath);
    // "<Application Support>/Halvana Tessaro/ExtensionApprovals.json".
    static std::string defaultPath();

    // A missing or malformed file reads as no approvals.
    std::vector<TessaroExtensionApproval> load() const;
    // Approves a bundle found on disk (again: a new registration); false when
    // it cannot be written.
    bool approve(const TessaroExtensionBundleCandidate& candidate, double now);
    // Withdraws the approval of the bundle at `path`; a bundle in a developer
    // folder is then no longer approved on sight. False when it cannot be written.
    bool withdraw(const std::string& path);
    // The canonical bundle folders whose approval the user withdrew.
    std::set<std::string> withdrawnPaths() const;
    // The listing lines the metadata resolver parses, one per approval.
    std::vector<std::string> plugInKitLines() const;
    const std::string& filePath() const { return m_path; }

private:
    bool save(const std::vector<TessaroExtensionApproval>& approvals, const std::set<std::string>& withdrawn);
    std::vector<TessaroExtensionApproval> readApprovals() const;
    std::set<std::string> readWithdrawn() const;

    std::string m_path;
};

// The registry's monitor: the approved bundles that are present, bundles in
// developer folders approved on first sight, and the metadata of every
// bundle read off the main thread and kept by file identity.
class TessaroRegistryExtensionMonitor final : public TessaroExtensionMonitor {
public:
    TessaroRegistryExtensionMonitor(std::shared_ptr<TessaroExtensionApprovalStore> store,
                                    std::function<std::vector<std::string>()> roots,
                                    std::function<std::vector<std::string>()> developerFolders, TessaroExtensionLog log);

    std::optional<TessaroExtensionMonitorState> state() override;
    std::optional<std::vector<TessaroExtensionIdentity>> matchingIdentities() override;
    // The approvals' folder, each root and the folders below it that a scan
    // lists, and the approved bundles with their "Contents" folders.
    std::vector<std::string> watchedPaths() override;

    // The metadata of an identity as the last state() or
    // matchingIdentities() read it (on the discovery queue, the Info.plist
    // read again only when its file identity changed); reads no file itself.
    // Empty for an identity the monitor has not reported.
    TessaroExtensionResolvedMetadata resolveMetadata(const TessaroExtensionIdentity& identity);

private:
    struct Cached {
        std::string fileIdentity;
        std::optional<TessaroExtensionBundleCandidate> candidate;
    };
    std::optional<TessaroExtensionBundleCandidate> candidateAt(const std::string& path);
    // `unapproved`: bundles found but never approved; `disabled`: those whose approval was withdrawn.
    std::vector<TessaroExtensionIdentity> identities(int* unapproved, int* disabled);
    static std::string resolvedKey(const TessaroExtensionIdentity& identity);
    TessaroExtensionResolvedMetadata resolveFromDisk(const TessaroExtensionIdentity& identity,
                                                     const std::vector<TessaroExtensionMetadataResolver::PlugInKitEntry>& entries);

    std::shared_ptr<TessaroExtensionApprovalStore> m_store;
    std::function<std::vector<std::string>()> m_roots;
    std::function<std::vector<std::string>()> m_developerFolders;
    TessaroExtensionLog m_log;
    std::mutex m_mutex;
    std::map<std::string, Cached> m_cache;
    std::map<std::string, TessaroExtensionResolvedMetadata> m_resolved;
    std::vector<std::string> m_watchedPaths;
    std::set<std::string> m_loggedRefusals; // each refused bundle is logged once
};
