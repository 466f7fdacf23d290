#pragma once

#include "Halvana_Tessaro/Extensions/TessaroExtensionActivitySenders.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionDiscovery.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionMetadataResolver.h"
#include "HalvanaKit/Extensions/HalvanaActivityChannel.h"
#include "HalvanaKit/Extensions/HalvanaExtensionDeclaration.h"
#include "HalvanaKit/LiveActivity/GeometryTypes.h"
#include "HalvanaKit/LiveActivity/LiveActivityPriority.h"
#include "HalvanaKit/LiveActivity/LiveActivitySize.h"
#include "Platform/Interfaces/ScreenInfo.h"

#include <QDBusContext>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Names one live activity of one extension.
struct TessaroExtensionActivityKey {
    std::string bundleIdentifier;
    std::string activityIdentifier; // normalised, never empty

    // bundleIdentifier + "#" + activityIdentifier
    std::string id() const { return bundleIdentifier + "#" + activityIdentifier; }
    bool operator==(const TessaroExtensionActivityKey&) const = default;
    auto operator<=>(const TessaroExtensionActivityKey&) const = default;
};

template <>
struct std::hash<TessaroExtensionActivityKey> {
    std::size_t operator()(const TessaroExtensionActivityKey& key) const noexcept;
};

// One live activity an extension reports.
struct TessaroExtensionActivityRecord {
    TessaroExtensionActivityKey key;
    LiveActivityPriority priority = LiveActivityPriority::normal;
    bool supportsSneakPeek = false;
    LiveActivitySize size = LiveActivitySize::normal;
    std::chrono::system_clock::time_point updatedAt;
    std::optional<std::string> title = {};
    // The extension's state, opaque to the application.
    std::optional<HalvanaActivityBytes> encodedState = {};
    std::optional<std::chrono::system_clock::time_point> stateUpdatedAt = {};

    bool operator==(const TessaroExtensionActivityRecord&) const = default;
};

using TessaroExtensionActivityRecordMap = std::map<TessaroExtensionActivityKey, TessaroExtensionActivityRecord>;

struct TessaroExtensionActivityMessage;

namespace Platform {
class DefaultsStore;
class Scheduler;
class SerialQueue;
}

// One discovered extension the application can host.
struct TessaroInstalledExtension {
    std::string bundleIdentifier;
    std::string localizedName = {};
    std::string identifier = {}; // the registration's identifier
    bool supportsSettings = false;
    std::optional<std::string> iconSourcePath = {};
    HalvanaExtensionMetadata metadata = {};
    std::size_t identityHash = 0;
    std::string bundlePath = {}; // the bundle folder the scenes are started from

    // The metadata's display name, else the registry's localized name.
    const std::string& name() const { return metadata.displayName ? *metadata.displayName : localizedName; }
    bool operator==(const TessaroInstalledExtension&) const = default;
};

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
bool installedExtensionPrecedes(const TessaroInstalledExtension& a, const TessaroInstalledExtension& b);
bool discoveredExtensionPrecedes(const TessaroDiscoveredExtension& a, const TessaroDiscoveredExtension& b);
// The six fields joined by "|", an absent one as the empty text.
std::string metadataSummary(const HalvanaExtensionMetadata& metadata);
std::string extensionSignatureEntry(const TessaroInstalledExtension& extension);

// The record order: higher priority first, then the later update, then the
// key text (bundle identifier "#" activity identifier) by code points of the
// composed texts.
bool extensionActivityRecordPrecedes(const TessaroExtensionActivityRecord& a, const TessaroExtensionActivityRecord& b);

// The application's one owner of what it knows about app extensions. Main
// thread only.
class TessaroExtensionsManager : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    struct Services {
        std::unique_ptr<TessaroExtensionDiscoveryStrategy> strategy; // none: discovery never starts
        std::function<TessaroExtensionResolvedMetadata(const TessaroExtensionIdentity&)> resolveMetadata;
        // The disk scan; runs in the background and looks at `cancelled`.
        std::function<std::vector<TessaroExtensionBundleCandidate>(const std::function<bool()>& cancelled)> scanBundles;
        TessaroBackgroundRunner background; // none: a detached thread
        TessaroExtensionLog log;            // none: the console
        // Listen to the activity channel on the session bus once discovery starts.
        bool observeSessionBus = false;
        // Sends a payload text on the channel (replays); none: the session bus.
        std::function<void(const std::string&)> postPayload;
        // Who is behind a bus sender; none: no bus message is taken.
        std::shared_ptr<Platform::BusPeers> busPeers;
    };

    // Any session-bus client can post: new keys are capped per bundle and in
    // total, while existing keys still update.
    static constexpr std::size_t maximumActivityRecordsPerBundle = 16;
    static constexpr std::size_t maximumActivityRecords = 128;

    static constexpr const char* disabledExtensionsKey = "halvanaTessaroDisabledExtensionBundleIdentifiers";
    static constexpr int emptyIdentitySnapshotTolerance = 3;

    // The application's manager: extensions found on disk and in the approval
    // store, activities from the session bus, the disabled set in `defaults`
    // (which outlives it). The start-up makes it with the main thread's
    // `scheduler`; discovery works on
    // `discoveryQueue`, which the start-up owns and keeps until the end.
    static std::unique_ptr<TessaroExtensionsManager> makeForDesktop(Platform::DefaultsStore& defaults,
                                                                    Platform::Scheduler& scheduler,
                                                                    Platform::SerialQueue& discoveryQueue);
    // The disabled set is kept in `defaults`; activity times come from
    // `scheduler`. Both outlive the manager.
    TessaroExtensionsManager(Platform::DefaultsStore& defaults, Platform::Scheduler& scheduler, QObject* parent = nullptr);
    TessaroExtensionsManager(Platform::DefaultsStore& defaults, Platform::Scheduler& scheduler, Services services,
                             QObject* parent = nullptr);
    ~TessaroExtensionsManager() override;

    // Installs the activity observer once and starts discovery unless one runs.
    void startDiscovery();
    // Stops discovery and the manual scan, forgets the signature, starts again.
    void restartDiscovery();
    void applyIdentitySnapshot(const std::vector<TessaroExtensionIdentity>& identities);
    void handleDiscoveryFailure(const TessaroExtensionDiscoveryError& error);
    void setExtensionEnabled(bool isEnabled, const std::string& bundleIdentifier);
    // Keeps only the records of installed, enabled extensions.
    void pruneActivityRecords();
    std::vector<TessaroInstalledExtension> enabledExtensions() const;

    // The settings rows: the installed extensions at once, then a disk scan
    // adds the bundles discovery did not report. Only the newest scan applies.
    void refreshDiscoveredExtensions();
    void startManualScan(std::set<std::string> knownSet);
    void applyManualScanResult(std::uint64_t generation, const std::set<std::string>& knownSet,
                               std::vector<TessaroExtensionBundleCandidate> candidates);
    const std::vector<TessaroDiscoveredExtension>& discoveredExtensions() const { return m_discoveredExtensions; }
    std::uint64_t discoveredExtensionsScanGeneration() const { return m_scanGeneration; }
    const std::optional<TessaroExtensionDiscoveryError>& loadingError() const { return m_loadingError; }

    // Published.
    const std::vector<TessaroInstalledExtension>& extensions() const { return m_extensions; }
    void setExtensions(std::vector<TessaroInstalledExtension> extensions);
    const std::set<std::string>& disabledExtensionBundleIdentifiers() const { return m_disabledExtensionBundleIdentifiers; }
    void setDisabledExtensionBundleIdentifiers(std::set<std::string> identifiers);
    const TessaroExtensionActivityRecordMap& activeActivityRecords() const { return m_activeActivityRecords; }
    void setActiveActivityRecords(TessaroExtensionActivityRecordMap records);

    // The active records of installed, enabled extensions whose scenes can
    // be shown, in the record order.
    std::vector<TessaroExtensionActivityRecord> visibleActivityRecords() const;
    // The hosting marks an extension whose process is down (crashed, hung,
    // could not start) until it runs again: its records are kept but not
    // shown, so the notch shows nothing rather than an empty scene. A change
    // publishes the records again.
    void setExtensionDown(const std::string& bundleIdentifier, bool isDown);
    bool isExtensionDown(const std::string& bundleIdentifier) const { return m_downExtensions.count(bundleIdentifier) > 0; }
    // Why the hosting does not start an installed extension (it waits for
    // the user's consent), as its settings row shows it; none: nothing stops it.
    void setStartBlockedReason(const std::string& bundleIdentifier, std::optional<std::string> reason);
    std::optional<std::string> startBlockedReason(const std::string& bundleIdentifier) const;
    // The user asks for a blocked extension from its row: the hosting asks again.
    void requestStart(const std::string& bundleIdentifier) { emit startRequested(QString::fromStdString(bundleIdentifier)); }
    // The first installed extension with that bundle identifier.
    std::optional<TessaroInstalledExtension> installedExtension(const std::string& bundleIdentifier) const;
    // Opens the extension's settings window through the presenter, or refuses
    // (disabled, not hostable, no settings) with a line and a beep.
    bool openSettings(const std::string& bundleIdentifier);
    void setSettingsWindowPresenter(std::function<void(const TessaroInstalledExtension&)> presenter)
    {
        m_settingsWindowPresenter = std::move(presenter);
    }
    // Sends the record's stored state back to its extension, at once and again 0.12 s later.
    void replayActivityState(const TessaroExtensionActivityKey& key, bool isLiquidGlass);
    void sendStoredActivityState(const TessaroExtensionActivityKey& key, bool isLiquidGlass);

    // The intake of the activity channel: one payload text, then one payload.
    // From the session bus the text is taken only when its sender may act for
    // the bundle (handleBusActivityPayload); an in-process call is trusted.
    Q_INVOKABLE void handleActivityPayloadText(const QString& text);
    // A payload from the bus client `sender` (its unique name).
    void handleBusActivityPayload(const std::string& sender, std::string_view text);
    // A payload over the host channel of the scene process launched for `hostedBundle`.
    void handleHostedActivityPayload(const std::string& hostedBundle, std::string_view text);
    // What a sender's message for `bundleIdentifier` meets.
    // `onlyTakesAway`: the message closes an activity and shows nothing.
    TessaroActivitySenderVerdict busSenderVerdict(const std::string& bundleIdentifier, const std::string& sender,
                                                  bool onlyTakesAway = false) const;
    TessaroActivitySenderVerdict hostedSenderVerdict(const std::string& bundleIdentifier,
                                                     const std::string& hostedBundle) const;
    void handleActivityMessage(const nlohmann::json& payload);
    void applyActivityStateUpdate(const TessaroExtensionActivityKey& key, std::optional<HalvanaActivityBytes> state,
                                  std::optional<std::chrono::system_clock::time_point> stateTime);

signals:
    void extensionsChanged();
    void discoveredExtensionsChanged();
    void disabledExtensionBundleIdentifiersChanged();
    // Every write of the map, an equal one included.
    void activeActivityRecordsChanged();
    // A replay went out; hosted extensions, which have no session bus, get it from the host.
    void storedActivityStateSent(const QString& bundleIdentifier, const QString& payloadText);
    void startBlockedReasonsChanged();
    void startRequested(const QString& bundleIdentifier);

private:
    void log(const std::string& line) const;
    void setLoadingError(std::optional<TessaroExtensionDiscoveryError> error);
    std::vector<TessaroDiscoveredExtension> approvedRows() const;
    void publishDiscoveredExtensions(std::vector<TessaroDiscoveredExtension> approved,
                                     std::vector<TessaroDiscoveredExtension> scanned);
    void storeDisabledSet();
    void logExtensionPointDiagnostics();
    // Parses `text` and applies it when `verdict` of its bundle accepts it.
    void handleCheckedPayload(std::string_view text, const std::string& from,
                              const std::function<TessaroActivitySenderVerdict(const TessaroExtensionActivityMessage&)>& verdict);

    bool m_observingSessionBus = false;
    Platform::DefaultsStore& m_defaults;
    Platform::Scheduler& m_scheduler;
    Services m_services;
    std::vector<TessaroDiscoveredExtension> m_discoveredExtensions;
    std::optional<TessaroExtensionDiscoveryError> m_loadingError;
    Platform::TaskHandle m_discoveryTask;
    Platform::TaskHandle m_scanTask;
    std::uint64_t m_scanGeneration = 0;
    std::optional<std::vector<std::string>> m_lastExtensionSignature;
    int m_emptyIdentitySnapshotCount = 0;
    std::set<std::string> m_refusedBundleIdentifiers; // logged once each
    TessaroExtensionActivitySenders m_senders;
    std::set<std::string> m_refusedSenders; // sender and bundle, logged once each (bounded)
    std::vector<TessaroInstalledExtension> m_extensions;
    std::set<std::string> m_disabledExtensionBundleIdentifiers;
    TessaroExtensionActivityRecordMap m_activeActivityRecords;
    std::set<std::string> m_downExtensions;
    std::map<std::string, std::string> m_startBlockedReasons;
    std::function<void(const TessaroInstalledExtension&)> m_settingsWindowPresenter;
};

// The corner radius of an extension activity's compact panel on the screen
// (`compactOnExternalDisplay`: the pill decision).
double extensionActivityPanelRadius(LiveActivitySize size, const std::optional<Platform::ScreenInfo>& screen,
                                    bool compactOnExternalDisplay);
// The bottom radius of its sneak peek: the panel radius + 10.
double extensionActivityOuterRadius(LiveActivitySize size, const std::optional<Platform::ScreenInfo>& screen,
                                    bool compactOnExternalDisplay);
// The size of its sneak-peek panel.
Halvana::Size extensionActivityPanelSize(LiveActivitySize size, const std::optional<Platform::ScreenInfo>& screen,
                                         bool compactOnExternalDisplay);

// `halvana-tessaro --list-extensions`: prints the registry's lines of the
// approved extensions, for developers.
int tessaroListExtensions(int argc, char** argv);
