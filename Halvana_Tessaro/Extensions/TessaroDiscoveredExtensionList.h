#pragma once

#include "Halvana_Tessaro/Extensions/TessaroExtensionDiscovery.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionMetadataResolver.h"
#include "HalvanaKit/Extensions/HalvanaExtensionDeclaration.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Platform {
class Scheduler;
}

// One row of the extension list in the settings.
struct TessaroDiscoveredExtension {
    std::string id; // the bundle identifier
    std::string bundleIdentifier;
    std::string localizedName;
    bool isApproved = false; // false: found only by the manual scan
    bool supportsSettings = false;
    std::optional<std::string> iconSourcePath;
    HalvanaExtensionMetadata metadata;

    bool operator==(const TessaroDiscoveredExtension&) const = default;
};

// Names and bundle identifiers by composed code points.
bool discoveredExtensionPrecedes(const TessaroDiscoveredExtension& a, const TessaroDiscoveredExtension& b);

// The settings rows: the installed extensions at once, then a disk scan in
// the background adds the bundles discovery did not report. Only the newest
// scan applies. Main thread.
class TessaroDiscoveredExtensionList {
public:
    using ScanBundles = std::function<std::vector<TessaroExtensionBundleCandidate>(const std::function<bool()>& cancelled)>;
    struct Services {
        // The rows of the installed extensions, as they are now.
        std::function<std::vector<TessaroDiscoveredExtension>()> approvedRows;
        // For the log line of each row.
        std::function<bool(const std::string& bundleIdentifier)> isDisabled;
        ScanBundles scanBundles;            // none: no scan ever applies
        TessaroBackgroundRunner background; // none: a detached thread
        TessaroExtensionLog log;
        std::function<void()> didChange; // after each published list
    };

    // `scheduler`: the main thread's; it outlives the list.
    TessaroDiscoveredExtensionList(Platform::Scheduler& scheduler, Services services);
    ~TessaroDiscoveredExtensionList();
    TessaroDiscoveredExtensionList(const TessaroDiscoveredExtensionList&) = delete;
    TessaroDiscoveredExtensionList& operator=(const TessaroDiscoveredExtensionList&) = delete;

    const std::vector<TessaroDiscoveredExtension>& rows() const { return m_rows; }
    std::uint64_t scanGeneration() const { return m_scanGeneration; }

    // Publishes the installed rows and starts a scan for the others.
    void refresh();
    void applyScanResult(std::uint64_t generation, const std::set<std::string>& knownSet,
                         std::vector<TessaroExtensionBundleCandidate> candidates);
    // Stops the running scan; whatever it finds no longer applies.
    void cancelScan();

private:
    void startScan(std::set<std::string> knownSet);
    void publish(std::vector<TessaroDiscoveredExtension> approved, std::vector<TessaroDiscoveredExtension> scanned);

    Platform::Scheduler& m_scheduler;
    Services m_services;
    std::vector<TessaroDiscoveredExtension> m_rows;
    Platform::TaskHandle m_scanTask;
    std::uint64_t m_scanGeneration = 0;
    // The posted result looks here: the list may be gone by then.
    std::shared_ptr<TessaroDiscoveredExtensionList*> m_self = std::make_shared<TessaroDiscoveredExtensionList*>(this);
};
