#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginActivityKey.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientIdentity.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientLimits.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginConfigurationCache.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginImports.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginMessaging.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Platform/Dispatch/OwnedTask.h"

#include <QObject>
#include <QSizeF>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class HalvanaJSONPluginActivityLedger;
class HalvanaJSONPluginAssetStore;
class HalvanaJSONPluginInstalledPluginSource;
class HalvanaJSONPluginLakeManager;
class HalvanaJSONPluginNotchHost;
class HalvanaJSONPluginPermissionManager;

struct HalvanaJSONPluginActivityRecord {
    HalvanaJSONPluginActivityKey key;
    HalvanaJSONPluginClientContext client;
    std::optional<std::string> title;
    LiveActivityPriority priority = LiveActivityPriority::normal;
    LiveActivitySize size = LiveActivitySize::normal;
    HalvanaJSONPluginSurfaces surfaces;
    std::chrono::system_clock::time_point updatedAt;

    bool operator==(const HalvanaJSONPluginActivityRecord& other) const;

    // key.text(), made once per record (the key never changes once read).
    const std::string& identifier() const;

private:
    mutable std::string m_identityText;
public:
    bool supportsSneakPeek() const;
};

// The order of plug-in records wherever they are ranked (the notch's source
// and capsule): higher priority first, then the later update, then the
// identity text. A total order over distinct records.
bool halvanaJSONPluginRecordPrecedes(const HalvanaJSONPluginActivityRecord& a, const HalvanaJSONPluginActivityRecord& b);

// One row of the plug-in lists of the settings pages.
struct HalvanaJSONPluginSettingsItem {
    HalvanaJSONPluginKnownClient knownClient;
    HalvanaJSONPluginConfiguration configuration;
    bool isConnected = false;
    int activeActivityCount = 0;

    bool operator==(const HalvanaJSONPluginSettingsItem&) const = default;
};

// The single owner of what the application knows about plug-in clients and
// their live activities. Main thread only.
class HalvanaJSONPluginManager : public QObject, public HalvanaJSONPluginInbox {
    Q_OBJECT
    Q_PROPERTY(int settingsRevision READ settingsRevision NOTIFY settingsRevisionChanged)
    Q_PROPERTY(QUuid activeActivityPresentationID READ activeActivityPresentationID NOTIFY activeActivityChanged)

public:
    // What the manager speaks to; every one is there for the manager's life.
    struct Links {
        HalvanaJSONPluginOutbox& outbox;
        HalvanaJSONPluginLakeManager& lakes;
        HalvanaJSONPluginAssetStore& assets;
        HalvanaJSONPluginPermissionManager& permissions;
        HalvanaJSONPluginInstalledPluginSource& installed;
        HalvanaJSONPluginNotchHost& notch;
        HalvanaJSONPluginSettingsStore& settings;
        // The main thread's: record times and deferred work.
        Platform::Scheduler& scheduler;
    };

    static constexpr std::size_t maxActivitiesPerClient = HalvanaJSONPluginClientLimits::maxActivities;
    static constexpr const char* tooManyActivitiesText = HalvanaJSONPluginClientLimits::tooManyActivitiesText;

    // Only stores the links: they may still be under construction.
    explicit HalvanaJSONPluginManager(Links links, QObject* parent = nullptr);
    // Writes known clients not saved yet.
    ~HalvanaJSONPluginManager() override;

    // The main thread's, as the runtime handed it; the lakes defer their work to it too.
    Platform::Scheduler& scheduler() const { return m_links.scheduler; }

    // Published state.
    const std::optional<HalvanaJSONPluginActivityKey>& activeActivityKey() const { return m_activeActivityKey; }
    QUuid activeActivityPresentationID() const { return m_activeActivityPresentationID; }
    const std::unordered_map<HalvanaJSONPluginActivityKey, HalvanaJSONPluginActivityRecord>& activeActivityRecords() const
    {
        return m_activeActivityRecords;
    }
    // The record the last change of the records updated in place without
    // moving it in the order of ranks: its priority, size and sneak-peek
    // surface kept. None: the change was any other (a create, a removal, a
    // rank changed, the settings). Read when activeActivityRecordsChanged comes.
    const std::optional<HalvanaJSONPluginActivityKey>& lastPlainUpdate() const { return m_lastPlainUpdate; }
    const HalvanaJSONPluginKnownClientMap& knownClients() const { return m_knownClients; }
    int settingsRevision() const { return m_settingsRevision; }
    void incrementSettingsRevision();
    const std::map<std::string, std::set<QUuid>>& connectedClientIDsByStableID() const
    {
        return m_connectedClientIDsByStableID;
    }

    // From the broker (posted to the main queue).
    void clientDidConnect(const HalvanaJSONPluginClientContext& client) override;
    void clientDidDisconnect(const HalvanaJSONPluginClientContext& client) override;
    void handleCommand(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client) override;
    // Any thread (the broker's): a create, update or dismiss answered from the ledger.
    std::optional<HalvanaJSONPluginResponse> answerEarly(const HalvanaJSONPluginCommand& command,
                                                         const HalvanaJSONPluginClientContext& client) override;
    void applyAnswered(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client) override;
    // The installed list changed: the gate is asked again for every connection.
    void installedPluginsDidChange();

    // Settings pages and package manager.
    void removeActivities(const std::string& stableID);
    void applyConfiguration(const std::string& stableID);
    void forgetClient(const std::string& stableID);
    HalvanaJSONPluginSettingsItem makeSettingsItem(const HalvanaJSONPluginKnownClient& knownClient) const;
    std::optional<HalvanaJSONPluginSettingsItem> settingsItem(const std::string& stableID) const;

    // Records.
    void removeActivity(const HalvanaJSONPluginActivityKey& key);
    LiveActivitySize applySizeLimit(LiveActivitySize size, const std::string& stableID) const;
    bool activateActivity(const HalvanaJSONPluginActivityKey& key);

    // Replies and action callbacks go to the broker's queue.
    void sendResponse(const HalvanaJSONPluginResponse& response, const HalvanaJSONPluginClientContext& client);
    // Surface: "compactLiveActivity", "sneakPeek" or "extraLiveActivity".
    void sendAction(const HalvanaJSONPluginActivityKey& key, const std::string& actionID,
                    const std::optional<std::string>& componentID, const std::optional<std::string>& surface);

signals:
    void activeActivityRecordsChanged();
    void activeActivityChanged();
    void knownClientsChanged();
    void settingsRevisionChanged();

private:
    // Answered (here or by the broker) before the change is made.
    void answerActivityCommand(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client);
    void createActivity(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client);
    void updateActivity(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client);
    void dismissActivity(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client);
    HalvanaJSONPluginResponse response(const HalvanaJSONPluginCommand& command, std::optional<std::string> activityID,
                                       std::optional<std::string> error) const;
    void presentSneakPeekIfRequested(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginActivityKey& key);
    HalvanaJSONPluginKnownClient recordJSONPluginKnownClient(const HalvanaJSONPluginClientIdentity& identity);
    void saveKnownClients();
    void reply(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client,
               std::optional<std::string> activityID, std::optional<std::string> error);
    std::optional<std::string> rejectionReason(const HalvanaJSONPluginClientIdentity& identity) const;
    void dropConnection(const HalvanaJSONPluginClientContext& client);
    void removeConnectionRecords(const QUuid& clientID);

    void recordsDidChange();
    void recordDidChange(const HalvanaJSONPluginActivityKey& key, bool plainUpdate = false);

    Links m_links;
    HalvanaJSONPluginConfigurationCache m_configurations{m_links.settings};
    // What the broker answers activity commands from; kept in step with the records.
    std::unique_ptr<HalvanaJSONPluginActivityLedger> m_ledger;
    std::optional<HalvanaJSONPluginActivityKey> m_activeActivityKey;
    QUuid m_activeActivityPresentationID = QUuid::createUuid();
    std::unordered_map<HalvanaJSONPluginActivityKey, HalvanaJSONPluginActivityRecord> m_activeActivityRecords;
    HalvanaJSONPluginKnownClientMap m_knownClients;
    // One save after a burst of connects, at the next turn of the loop.
    Platform::OwnedTask m_knownClientsSave{m_links.scheduler};
    int m_settingsRevision = 0;
    std::map<std::string, std::set<QUuid>> m_connectedClientIDsByStableID;
    std::optional<HalvanaJSONPluginActivityKey> m_lastPlainUpdate;
};

// A live activity's panel on the notch's target screen (pill on external
// displays); none: no target screen.
double currentLiveActivityPanelRadius(LiveActivitySize size, const HalvanaJSONPluginNotchHost* notch);
QSizeF currentLiveActivityPanelSize(LiveActivitySize size, const HalvanaJSONPluginNotchHost* notch);
QSizeF currentSneakPeekPanelSize(LiveActivitySize size, const HalvanaJSONPluginNotchHost* notch);
