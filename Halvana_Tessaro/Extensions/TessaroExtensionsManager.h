#pragma once

#include "Halvana_Tessaro/Extensions/TessaroDiscoveredExtensionList.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionActivityReceiver.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionActivityRecords.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionDisabledSet.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionDiscovery.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionMetadataResolver.h"
#include "Halvana_Tessaro/Extensions/TessaroInstalledExtension.h"
#include "HalvanaKit/Extensions/HalvanaActivityChannel.h"
#include "HalvanaKit/LiveActivity/GeometryTypes.h"
#include "HalvanaKit/LiveActivity/LiveActivitySize.h"
#include "Platform/Interfaces/ScreenInfo.h"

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

namespace Platform {
class DefaultsStore;
class Scheduler;
class SerialQueue;
class SessionBus;
}

// The application's one owner of what it knows about app extensions. Main
// thread only. The façade the application, the settings and the notch call:
// it turns discovery's snapshots into the installed list itself and builds
// the parts that do the other jobs (the settings rows and their disk scan,
// the disabled set, the activity records, the channel's receiver), handing
// each the little it needs of the others.
class TessaroExtensionsManager : public QObject {
    Q_OBJECT

public:
    struct Services {
        std::unique_ptr<TessaroExtensionDiscoveryStrategy> strategy; // none: discovery never starts
        std::function<TessaroExtensionResolvedMetadata(const TessaroExtensionIdentity&)> resolveMetadata;
        // The disk scan; runs in the background and looks at `cancelled`.
        std::function<std::vector<TessaroExtensionBundleCandidate>(const std::function<bool()>& cancelled)> scanBundles;
        TessaroBackgroundRunner background; // none: a detached thread
        TessaroExtensionLog log;            // none: the console
        // The session bus whose activity channel is listened to once
        // discovery starts, on each of its connections; none: no bus.
        Platform::SessionBus* sessionBus = nullptr;
        // Sends a payload text on the channel (replays); none: on `sessionBus`.
        std::function<void(const std::string&)> postPayload;
        // Who is behind a bus sender; none: no bus message is taken.
        std::shared_ptr<Platform::BusPeerSource> busPeers;
        // The lines the user may look for afterwards (the bus lost and back);
        // none: the console and the log file.
        TessaroExtensionLog notice;
    };

    static constexpr std::size_t maximumActivityRecordsPerBundle = TessaroExtensionActivityRecords::maximumPerBundle;
    static constexpr std::size_t maximumActivityRecords = TessaroExtensionActivityRecords::maximum;

    static constexpr const char* disabledExtensionsKey = TessaroExtensionDisabledSet::defaultsKey;
    static constexpr int emptyIdentitySnapshotTolerance = 3;

    // The application's manager: extensions found on disk and in the approval
    // store, activities from the session `bus`, the disabled set in `defaults`
    // (both outlive it). The start-up makes it with the main thread's
    // `scheduler`; discovery works on
    // `discoveryQueue`, which the start-up owns and keeps until the end.
    static std::unique_ptr<TessaroExtensionsManager> makeForDesktop(Platform::DefaultsStore& defaults,
                                                                    Platform::Scheduler& scheduler,
                                                                    Platform::SerialQueue& discoveryQueue,
                                                                    Platform::SessionBus& bus);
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
    void refreshDiscoveredExtensions() { m_discovered.refresh(); }
    void applyManualScanResult(std::uint64_t generation, const std::set<std::string>& knownSet,
                               std::vector<TessaroExtensionBundleCandidate> candidates)
    {
        m_discovered.applyScanResult(generation, knownSet, std::move(candidates));
    }
    const std::vector<TessaroDiscoveredExtension>& discoveredExtensions() const { return m_discovered.rows(); }
    std::uint64_t discoveredExtensionsScanGeneration() const { return m_discovered.scanGeneration(); }
    const std::optional<TessaroExtensionDiscoveryError>& loadingError() const { return m_loadingError; }

    // Published.
    const std::vector<TessaroInstalledExtension>& extensions() const { return m_extensions; }
    void setExtensions(std::vector<TessaroInstalledExtension> extensions);
    const std::set<std::string>& disabledExtensionBundleIdentifiers() const { return m_disabled.identifiers(); }
    void setDisabledExtensionBundleIdentifiers(std::set<std::string> identifiers) { m_disabled.replace(std::move(identifiers)); }
    const TessaroExtensionActivityRecordMap& activeActivityRecords() const { return m_records.all(); }
    void setActiveActivityRecords(TessaroExtensionActivityRecordMap records) { m_records.replace(std::move(records)); }

    // The active records of installed, enabled extensions whose scenes can
    // be shown, in the record order.
    std::vector<TessaroExtensionActivityRecord> visibleActivityRecords() const;
    // The hosting marks an extension whose process is down (crashed, hung,
    // could not start) until it runs again: its records are kept but not
    // shown, so the notch shows nothing rather than an empty scene. A change
    // publishes the records again.
    void setExtensionDown(const std::string& bundleIdentifier, bool isDown);
    // Why the hosting does not start an installed extension (it waits for
    // the user's consent), as its settings row shows it; none: nothing stops it.
    void setStartBlockedReason(const std::string& bundleIdentifier, std::optional<std::string> reason);
    std::optional<std::string> startBlockedReason(const std::string& bundleIdentifier) const;
    // What its settings row says of an extension that keeps stopping (and
    // when it is tried again); none: it does not, or runs again.
    void setRestartNotice(const std::string& bundleIdentifier, std::optional<std::string> notice);
    std::optional<std::string> restartNotice(const std::string& bundleIdentifier) const;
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

    // The intake of the activity channel: one payload text, then one payload.
    // From the session bus the receiver takes a text only when its sender may
    // act for the bundle; an in-process call is trusted.
    void handleActivityPayloadText(const QString& text);
    // A payload from the bus client `sender` (its unique name).
    void handleBusActivityPayload(const std::string& sender, std::string_view text)
    {
        m_receiver.handleBusPayload(sender, text);
    }
    // A payload over the host channel of the scene process launched for `hostedBundle`.
    void handleHostedActivityPayload(const std::string& hostedBundle, std::string_view text)
    {
        m_receiver.handleHostedPayload(hostedBundle, text);
    }
    void handleActivityMessage(const nlohmann::json& payload);
    void applyActivityStateUpdate(const TessaroExtensionActivityKey& key, std::optional<HalvanaActivityBytes> state,
                                  std::optional<std::chrono::system_clock::time_point> stateTime)
    {
        m_records.applyStateUpdate(key, std::move(state), stateTime);
    }

signals:
    void extensionsChanged();
    void discoveredExtensionsChanged();
    void disabledExtensionBundleIdentifiersChanged();
    // Every write of the map, an equal one included.
    void activeActivityRecordsChanged();
    // A replay went out; hosted extensions, which have no session bus, get it from the host.
    void storedActivityStateSent(const QString& bundleIdentifier, const QString& payloadText);
    void startBlockedReasonsChanged();
    void restartNoticesChanged();
    void startRequested(const QString& bundleIdentifier);

private:
    void log(const std::string& line) const;
    void notice(const std::string& line) const;
    // The session bus went away: what it brought goes at once.
    void sessionBusLost();
    void setLoadingError(std::optional<TessaroExtensionDiscoveryError> error);
    void sendStoredActivityState(const TessaroExtensionActivityKey& key, bool isLiquidGlass);
    std::vector<TessaroDiscoveredExtension> approvedRows() const;
    void logExtensionPointDiagnostics();

    bool m_observingSessionBus = false;
    Platform::Scheduler& m_scheduler;
    Services m_services;
    std::optional<TessaroExtensionDiscoveryError> m_loadingError;
    Platform::TaskHandle m_discoveryTask;
    std::optional<std::vector<std::string>> m_lastExtensionSignature;
    int m_emptyIdentitySnapshotCount = 0;
    std::set<std::string> m_refusedBundleIdentifiers; // logged once each
    std::vector<TessaroInstalledExtension> m_extensions;
    TessaroExtensionDisabledSet m_disabled;
    TessaroExtensionActivityRecords m_records;
    TessaroDiscoveredExtensionList m_discovered;
    TessaroExtensionActivityReceiver m_receiver;
    std::set<std::string> m_downExtensions;
    std::map<std::string, std::string> m_startBlockedReasons;
    std::map<std::string, std::string> m_restartNotices;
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
