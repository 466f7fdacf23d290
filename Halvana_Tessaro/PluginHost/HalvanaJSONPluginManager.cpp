/*
 * Keeps the live activities of connected plug-ins and is where their commands are checked,
 * answered and applied. A connection that passes the installed-list gate is admitted to the
 * ledger, which decides each activity command; the reply goes out before the record map changes,
 * whether sent here or earlier by the broker. Lake, asset and permission commands go to their own
 * objects. Records are keyed by connection, stable id and activity, so a closing connection takes
 * only its own. Creating and removing a record must also be told to the ledger, or its answers no
 * longer fit the map.
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginActivityLedger.h"

#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginAssetStore.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginBroker.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginPermissionManager.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/Scheduler.h"

#include <QHashFunctions>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

LiveActivityPriority mapPriority(HalvanaJSONPluginActivityPriority priority)
{
    switch (priority) {
    case HalvanaJSONPluginActivityPriority::low: return LiveActivityPriority::low;
    case HalvanaJSONPluginActivityPriority::high: return LiveActivityPriority::high;
    // Leaves the switch for the return below, which also serves a value that matches no case.
    case HalvanaJSONPluginActivityPriority::normal: break;
    }
    return LiveActivityPriority::normal;
}

LiveActivitySize mapSize(HalvanaJSONPluginActivitySize size)
{
    switch (size) {
    case HalvanaJSONPluginActivitySize::small: return LiveActivitySize::small;
    case HalvanaJSONPluginActivitySize::large: return LiveActivitySize::large;
    case HalvanaJSONPluginActivitySize::normal: break;
    }
    return LiveActivitySize::normal;
}

std::optional<LiveActivitySize> limitSize(HalvanaJSONPluginSizeLimit limit)
{
    switch (limit) {
    case HalvanaJSONPluginSizeLimit::small: return LiveActivitySize::small;
    case HalvanaJSONPluginSizeLimit::normal: return LiveActivitySize::normal;
    case HalvanaJSONPluginSizeLimit::large: return LiveActivitySize::large;
    // No bound at all, which cap() takes as leave the size alone.
    case HalvanaJSONPluginSizeLimit::pluginChoice: break;
    }
    return std::nullopt;
}

// Gives the sizes an order that cap() can compare.
int sizeRank(LiveActivitySize size)
{
    switch (size) {
    case LiveActivitySize::small: return 0;
    case LiveActivitySize::normal: return 1;
    case LiveActivitySize::large: return 2;
    }
    return 1;
}

LiveActivitySize cap(LiveActivitySize size, HalvanaJSONPluginSizeLimit limit)
{
    auto bound = limitSize(limit);
    if (!bound)
        return size;
    // Takes the smaller of the two. Large under a normal limit compares 1 < 2 and becomes normal;
    // small under a normal limit compares 1 < 0 and stays small.
    return sizeRank(*bound) < sizeRank(size) ? *bound : size;
}

// Keeps a scaled panel from vanishing: 0.3 rounds to 0 and is raised to 1.
double roundedAtLeastOne(double value) { return std::max(std::round(value), 1.0); }

} // namespace

const std::string& HalvanaJSONPluginActivityRecord::identifier() const
{
    // Built on first use and kept, so the key must not change afterwards. This const method can
    // write, so two threads must not call it on one record without a lock.
    if (m_identityText.empty())
        m_identityText = key.text();
    return m_identityText;
}

bool HalvanaJSONPluginActivityRecord::operator==(const HalvanaJSONPluginActivityRecord& other) const
{
    // The cached identifier text is left out, since equal records may differ in whether it has
    // been built yet.
    return key == other.key && client == other.client && title == other.title && priority == other.priority
        && size == other.size && surfaces == other.surfaces && updatedAt == other.updatedAt;
}

bool HalvanaJSONPluginActivityRecord::supportsSneakPeek() const { return surfaces.sneakPeek.has_value(); }

bool halvanaJSONPluginRecordPrecedes(const HalvanaJSONPluginActivityRecord& a, const HalvanaJSONPluginActivityRecord& b)
{
    // Higher priority wins whatever the times: raw value 2 updated at second 10 precedes raw value
    // 1 updated at second 50. Between equal priorities the later update comes first, so second 50
    // precedes second 10.
    if (a.priority != b.priority)
        return a.priority.rawValue() > b.priority.rawValue();
    if (a.updatedAt != b.updatedAt)
        return a.updatedAt > b.updatedAt;
    // Settles records with the same priority and time, so that their order doesn't change from one
    // sort to the next.
    return a.identifier() < b.identifier(); // UTF-8 bytes order as code points do
}

HalvanaJSONPluginManager::HalvanaJSONPluginManager(Links links, QObject* parent)
    : QObject(parent), m_links(links), m_ledger(std::make_unique<HalvanaJSONPluginActivityLedger>(m_configurations)),
      m_knownClients(links.settings.knownClients())
{
}

HalvanaJSONPluginManager::~HalvanaJSONPluginManager()
{
    // A save still waiting would be lost with the timer, and with it the clients seen last. The
    // settings store must therefore outlive the manager.
    if (m_knownClientsSave.isActive())
        saveKnownClients();
}

void HalvanaJSONPluginManager::saveKnownClients()
{
    // Called directly, this also stops the waiting save, which would only write the same map
    // again.
    m_knownClientsSave.cancel();
    m_links.settings.saveKnownClients(m_knownClients);
}

void HalvanaJSONPluginManager::recordsDidChange()
{
    // Used for changes that may touch several records, so no single key can describe them.
    m_lastPlainUpdate.reset();
    emit activeActivityRecordsChanged();
}

void HalvanaJSONPluginManager::recordDidChange(const HalvanaJSONPluginActivityKey& key, bool plainUpdate)
{
    // Set before the signal, so a listener can see that just this record's content changed and its
    // order, size and sneak peek support did not. Any other change clears it, or listeners would
    // take the new change for a plain one.
    if (plainUpdate)
        m_lastPlainUpdate = key;
    else
        m_lastPlainUpdate.reset();
    emit activeActivityRecordsChanged();
}

void HalvanaJSONPluginManager::incrementSettingsRevision()
{
    ++m_settingsRevision;
    emit settingsRevisionChanged();
}

std::optional<std::string> HalvanaJSONPluginManager::rejectionReason(const HalvanaJSONPluginClientIdentity& identity) const
{
    return m_links.installed.clientRejectionReason(identity);
}

void HalvanaJSONPluginManager::clientDidConnect(const HalvanaJSONPluginClientContext& client)
{
    // A refused client is neither admitted, counted nor remembered, which is why its later
    // disconnect finds no entry to remove.
    if (auto reason = rejectionReason(client.identity)) {
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] Tessaro rejected client: " + *reason);
        m_links.outbox.disconnect(client.id);
        return;
    }
    m_ledger->admit(client);
    const std::string stableID = client.identity.stableID();
    // A set, as one plug-in can hold several connections under the same stable id.
    m_connectedClientIDsByStableID[stableID].insert(client.id);
    // The connection is counted and the client stored before the signals, so a settings view that
    // refreshes on them sees both.
    m_knownClients.insert_or_assign(stableID, recordJSONPluginKnownClient(client.identity));
    emit knownClientsChanged();
    incrementSettingsRevision();
}

HalvanaJSONPluginKnownClient HalvanaJSONPluginManager::recordJSONPluginKnownClient(const HalvanaJSONPluginClientIdentity& identity)
{
    // The known clients are read once, when the manager is made, and only
    // the manager writes them: the map in memory is the stored one.
    const std::string stableID = identity.stableID();
    const auto& stored = m_knownClients;
    const auto now = m_links.scheduler.wallNow();
    HalvanaJSONPluginKnownClient entry;
    // A returning client keeps the time it was first seen; the fields below are refreshed on each
    // connect.
    if (auto it = stored.find(stableID); it != stored.end()) {
        entry = it->second;
    } else {
        entry.stableID = stableID;
        entry.firstSeenAt = now;
    }
    entry.displayName = identity.displayName();
    entry.signingIdentifier = identity.signingIdentifier;
    entry.teamIdentifier = identity.teamIdentifier;
    entry.executablePath = identity.executablePath;
    entry.isCodeSignatureTrusted = identity.isCodeSignatureTrusted;
    entry.lastSeenAt = now;
    // Saved whole once the connects queued with this one are handled, not once each.
    if (!m_knownClientsSave.isActive())
        m_knownClientsSave.start(Platform::Duration::zero(), [this] { saveKnownClients(); });
    return entry;
}

void HalvanaJSONPluginManager::clientDidDisconnect(const HalvanaJSONPluginClientContext& client)
{
    // Shut out before any clean-up, so the ledger stops counting on this connection before its
    // records go.
    m_ledger->shutOut(client.id);
    const std::string stableID = client.identity.stableID();
    auto it = m_connectedClientIDsByStableID.find(stableID);
    // A connection refused by the gate, or one the manager closed and cleaned
    // up itself, was never counted (or is no longer): only its records can go.
    if (it == m_connectedClientIDsByStableID.end() || !it->second.erase(client.id)) {
        removeConnectionRecords(client.id);
        return;
    }
    // Lake content and images belong to the plug-in, not to one connection. With two connections
    // open, closing the first keeps them and closing the second removes them.
    if (it->second.empty()) {
        // Taken out before the lake goes, so an event caused by closing that lake finds no
        // connection to post to.
        m_connectedClientIDsByStableID.erase(it);
        m_links.lakes.removeLakeContent(stableID);
        m_links.assets.removeImages(stableID);
    }
    incrementSettingsRevision();
    removeConnectionRecords(client.id);
}

void HalvanaJSONPluginManager::removeConnectionRecords(const QUuid& clientID)
{
    // Keys are copied first because removeActivity() erases from the map being walked, and because
    // it goes on using its key after the record has gone.
    std::vector<HalvanaJSONPluginActivityKey> keys;
    for (const auto& [key, record] : m_activeActivityRecords) {
        if (key.clientID == clientID)
            keys.push_back(key);
    }
    for (const auto& key : keys)
        removeActivity(key);
}

// A connection the manager refused and closed itself: the broker does not
// report that close, so its clean-up runs here.
void HalvanaJSONPluginManager::dropConnection(const HalvanaJSONPluginClientContext& client)
{
    m_ledger->shutOut(client.id);
    // Asked for before the records go, so the connection is already on its way out when listeners
    // hear of the removals.
    m_links.outbox.disconnect(client.id);
    const std::string stableID = client.identity.stableID();
    auto it = m_connectedClientIDsByStableID.find(stableID);
    // A connection that was never counted has no share in the plug-in's lake or images, so only
    // its records are removed.
    if (it == m_connectedClientIDsByStableID.end() || !it->second.count(client.id)) {
        removeConnectionRecords(client.id);
        return;
    }
    // A counted connection gets the same clean-up as an ordinary disconnect, including the lake
    // and images if it was the last.
    clientDidDisconnect(client);
}

void HalvanaJSONPluginManager::removeActivities(const std::string& stableID)
{
    // Gathers the activities of all the plug-in's connections. The connections stay open, so the
    // plug-in can create new ones.
    std::vector<HalvanaJSONPluginActivityKey> keys;
    for (const auto& [key, record] : m_activeActivityRecords) {
        if (key.clientIdentityID == stableID)
            keys.push_back(key);
    }
    for (const auto& key : keys)
        removeActivity(key);
    incrementSettingsRevision();
}

void HalvanaJSONPluginManager::applyConfiguration(const std::string& stableID)
{
    bool changed = false;
    for (auto& [key, record] : m_activeActivityRecords) {
        if (key.clientIdentityID != stableID)
            continue;
        const auto configurations = m_links.settings.configurations();
        auto it = configurations.find(stableID);
        // Without a stored configuration there is no limit to apply, so the record keeps its size.
        if (it == configurations.end())
            continue;
        // This can only shrink a record, since the size first asked for isn't kept. A large record
        // limited to small becomes small and stays small when the limit is raised to large, until
        // the plug-in sends a size again.
        const LiveActivitySize capped = cap(record.size, it->second.sizeLimit);
        if (capped != record.size) {
            record.size = capped;
            changed = true;
        }
    }
    // One signal for all resized records, and none when every size already fitted.
    if (changed)
        recordsDidChange();
}

void HalvanaJSONPluginManager::forgetClient(const std::string& stableID)
{
    // Erased from memory too, or the next save of the known clients would write it back. Open
    // connections and their activities are not touched.
    m_knownClients.erase(stableID);
    emit knownClientsChanged();
    m_links.settings.forgetClient(stableID);
    incrementSettingsRevision();
}

HalvanaJSONPluginSettingsItem HalvanaJSONPluginManager::makeSettingsItem(const HalvanaJSONPluginKnownClient& knownClient) const
{
    HalvanaJSONPluginSettingsItem item;
    item.knownClient = knownClient;
    item.configuration = m_links.settings.configuration(knownClient.stableID);
    auto it = m_connectedClientIDsByStableID.find(knownClient.stableID);
    item.isConnected = it != m_connectedClientIDsByStableID.end() && !it->second.empty();
    // Counts across all connections of the plug-in, by the stable id in each record's client.
    item.activeActivityCount = static_cast<int>(std::count_if(
        m_activeActivityRecords.begin(), m_activeActivityRecords.end(),
        [&](const auto& entry) { return entry.second.client.identity.stableID() == knownClient.stableID; }));
    return item;
}

std::optional<HalvanaJSONPluginSettingsItem> HalvanaJSONPluginManager::settingsItem(const std::string& stableID) const
{
    auto it = m_knownClients.find(stableID);
    if (it == m_knownClients.end())
        return std::nullopt;
    return makeSettingsItem(it->second);
}

HalvanaJSONPluginResponse HalvanaJSONPluginManager::response(const HalvanaJSONPluginCommand& command,
                                                             std::optional<std::string> activityID,
                                                             std::optional<std::string> error) const
{
    HalvanaJSONPluginResponse response;
    response.schemaVersion = HalvanaJSONPluginProtocol::schemaVersion;
    response.type = HalvanaJSONPluginOutboundType::response;
    response.requestID = command.requestID;
    response.activityID = std::move(activityID);
    // An error that is present makes the answer not ok, even if its text is empty.
    response.ok = !error.has_value();
    response.error = std::move(error);
    return response;
}

void HalvanaJSONPluginManager::reply(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client,
                                     std::optional<std::string> activityID, std::optional<std::string> error)
{
    sendResponse(response(command, std::move(activityID), std::move(error)), client);
}

std::optional<HalvanaJSONPluginResponse> HalvanaJSONPluginManager::answerEarly(const HalvanaJSONPluginCommand& command,
                                                                              const HalvanaJSONPluginClientContext& client)
{
    auto answer = m_ledger->answerEarly(command, client);
    // None means no reply was made, so the command still has to go through handleCommand().
    if (!answer)
        return std::nullopt;
    // What the ledger answered becomes the error field, so an answer without an error is reported
    // as ok.
    return response(command, command.activityID, std::move(*answer));
}

// The reply went out from the broker; the change it promised is made here,
// in the order of the frames.
void HalvanaJSONPluginManager::applyAnswered(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client)
{
    // The three activity commands are applied without a second reply. Any other type takes the
    // full way through handleCommand(), which replies itself.
    switch (command.type) {
    case HalvanaJSONPluginCommandType::create: createActivity(command, client); return;
    case HalvanaJSONPluginCommandType::update: updateActivity(command, client); return;
    case HalvanaJSONPluginCommandType::dismiss: dismissActivity(command, client); return;
    default: handleCommand(command, client); return;
    }
}

void HalvanaJSONPluginManager::installedPluginsDidChange()
{
    // The predicate is true for an identity that the current installed list still accepts.
    m_ledger->reconsider([this](const HalvanaJSONPluginClientIdentity& identity) { return !rejectionReason(identity); });
}

void HalvanaJSONPluginManager::answerActivityCommand(const HalvanaJSONPluginCommand& command,
                                                     const HalvanaJSONPluginClientContext& client)
{
    // Decided: the reply goes before the notch and its views react to the change.
    auto error = m_ledger->answer(command, client);
    // Read before error is moved into the reply, after which its content can't be relied on.
    const bool ok = !error;
    reply(command, client, command.activityID, std::move(error));
    if (ok)
        applyAnswered(command, client);
}

void HalvanaJSONPluginManager::handleCommand(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client)
{
    // Asked again for each command handled here, because the plug-in may have been disabled or
    // removed since it connected.
    if (auto reason = rejectionReason(client.identity)) {
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] Tessaro rejected command from client=" + client.identity.displayName()
                                  + ": " + *reason);
        // The reason is posted before the connection is dropped, otherwise the client would be cut
        // off without an answer.
        reply(command, client, command.activityID, *reason);
        dropConnection(client);
        return;
    }
    // Unlike a refusal by the gate, this leaves the connection open, so later commands can succeed
    // once the client is trusted.
    if (!m_configurations.trusts(client.identity)) {
        reply(command, client, command.activityID, std::string("Client is not trusted."));
        return;
    }
    // Past the gate: the broker may answer what comes next of this client itself.
    m_ledger->admit(client);
    switch (command.type) {
    case HalvanaJSONPluginCommandType::create:
    case HalvanaJSONPluginCommandType::update:
    case HalvanaJSONPluginCommandType::dismiss: answerActivityCommand(command, client); return;
    case HalvanaJSONPluginCommandType::requestPermission:
    case HalvanaJSONPluginCommandType::permissionStatus:
    case HalvanaJSONPluginCommandType::getLocation:
        // No reply is made here; answering is left to the permission manager.
        m_links.permissions.handlePermissionCommand(command, client);
        return;
    case HalvanaJSONPluginCommandType::lake:
        // The lake is stored, and its signal sent, while the arguments are evaluated, so here the
        // change comes before the reply, the reverse of activity commands.
        reply(command, client, std::nullopt, m_links.lakes.handleLake(command.lake, client));
        return;
    case HalvanaJSONPluginCommandType::lakePatch:
        reply(command, client, std::nullopt, m_links.lakes.handleLakePatch(command.components, client));
        return;
    case HalvanaJSONPluginCommandType::asset: {
        if (!command.asset) {
            reply(command, client, std::nullopt, std::string("asset command requires asset."));
            return;
        }
        reply(command, client, std::nullopt, m_links.assets.storeAsset(*command.asset, client.identity.stableID()));
        return;
    }
    case HalvanaJSONPluginCommandType::closeLake:
        m_links.lakes.handleCloseLake(client);
        // Always ok, also when the plug-in's lake wasn't open.
        reply(command, client, std::nullopt, std::nullopt);
        return;
    }
    // Reached only by a type that none of the cases names, so such a client still gets an answer.
    reply(command, client, command.activityID, std::string("Unsupported command type."));
}

// The ledger accepted it: it names an activity and a compact view, within the client's bound.
void HalvanaJSONPluginManager::createActivity(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client)
{
    const std::string stableID = client.identity.stableID();
    HalvanaJSONPluginActivityKey key{client.id, stableID, *command.activityID};
    const HalvanaJSONPluginActivityRecord* previous = nullptr;
    // Creating an activity that exists replaces it. A title, priority or size missing from the
    // command is taken from the old record; the pointer is read only before the map entry is
    // overwritten.
    if (auto it = m_activeActivityRecords.find(key); it != m_activeActivityRecords.end())
        previous = &it->second;

    HalvanaJSONPluginActivityRecord record;
    record.key = key;
    record.client = client;
    record.title = command.title ? command.title : (previous ? previous->title : std::nullopt);
    record.priority = command.priority ? mapPriority(*command.priority)
                                       : (previous ? previous->priority : LiveActivityPriority(LiveActivityPriority::normal));
    const LiveActivitySize requested = command.size ? mapSize(*command.size)
                                                    : (previous ? previous->size : LiveActivitySize(LiveActivitySize::normal));
    // An inherited size is capped again too, so a limit set since the last create takes effect
    // here.
    record.size = applySizeLimit(requested, stableID);
    // Replaced as a whole: a sneak peek the old record had is gone unless this command brings it
    // again. An update merges instead.
    record.surfaces = *command.surfaces;
    record.updatedAt = m_links.scheduler.wallNow();
    m_activeActivityRecords.insert_or_assign(key, std::move(record));
    // Also when the record went between the answer and now.
    m_ledger->recordDidChange(key, true);
    recordDidChange(key);
    // Comes after the record is in the map, where the notch can find it by its key.
    presentSneakPeekIfRequested(command, key);
}

// The ledger found the activity; a record removed since (by the user, the
// settings) stays removed, as if the update had come just before.
void HalvanaJSONPluginManager::updateActivity(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client)
{
    const std::string stableID = client.identity.stableID();
    HalvanaJSONPluginActivityKey key{client.id, stableID, *command.activityID};
    auto it = m_activeActivityRecords.find(key);
    if (it == m_activeActivityRecords.end())
        return;
    HalvanaJSONPluginActivityRecord& record = it->second;
    // The old values are kept to tell, at the end, whether this was a plain update.
    const LiveActivityPriority priority = record.priority;
    const LiveActivitySize size = record.size;
    const bool sneakPeek = record.supportsSneakPeek();
    if (command.title)
        record.title = command.title;
    if (command.priority)
        record.priority = mapPriority(*command.priority);
    if (command.size)
        record.size = applySizeLimit(mapSize(*command.size), stableID);
    // Each surface sent replaces its counterpart and the rest stay, so an update can add or change
    // a surface but not remove one. Removing takes a new create.
    if (command.surfaces) {
        if (command.surfaces->compactLiveActivity)
            record.surfaces.compactLiveActivity = command.surfaces->compactLiveActivity;
        if (command.surfaces->sneakPeek)
            record.surfaces.sneakPeek = command.surfaces->sneakPeek;
        if (command.surfaces->extraLiveActivity)
            record.surfaces.extraLiveActivity = command.surfaces->extraLiveActivity;
    }
    record.updatedAt = m_links.scheduler.wallNow();
    // Compares the results, not what was sent. A new title alone is plain; so is asking for large
    // under a normal limit when the record is already normal, since the cap gives normal again.
    recordDidChange(key, record.priority == priority && record.size == size && record.supportsSneakPeek() == sneakPeek);
    presentSneakPeekIfRequested(command, key);
}

void HalvanaJSONPluginManager::dismissActivity(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client)
{
    // Without an activity id all activities of this connection go; those on other connections of
    // the same plug-in stay.
    if (command.activityID)
        removeActivity({client.id, client.identity.stableID(), *command.activityID});
    else
        removeConnectionRecords(client.id);
}

void HalvanaJSONPluginManager::removeActivity(const HalvanaJSONPluginActivityKey& key)
{
    const bool wasActive = m_activeActivityKey && *m_activeActivityKey == key;
    // Told even when the map holds no such record, so that the ledger drops an activity it may
    // still count.
    m_ledger->recordDidChange(key, false);
    if (m_activeActivityRecords.erase(key))
        recordDidChange(key);
    if (wasActive) {
        // Cleared only after the record is gone, so a listener of this signal finds neither an
        // active key nor its record.
        m_activeActivityKey.reset();
        emit activeActivityChanged();
    }
}

LiveActivitySize HalvanaJSONPluginManager::applySizeLimit(LiveActivitySize size, const std::string& stableID) const
{
    // The kept copy, parsed again only after a write to the defaults.
    return cap(size, m_configurations.configuration(stableID).sizeLimit);
}

void HalvanaJSONPluginManager::presentSneakPeekIfRequested(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginActivityKey& key)
{
    if (!command.presentSneakPeek)
        return;
    QPointer<HalvanaJSONPluginManager> self(this);
    const double seconds = *command.presentSneakPeek;
    // Posted so that the change is finished and signalled before the notch is asked. The key is
    // captured by value because the caller's may be gone by then.
    m_links.scheduler.post([self, key, seconds] {
        if (!self)
            return;
        const bool shown = self->m_links.notch.presentJSONPluginSneakPeek(key, seconds);
        // The notch call runs other code, so the guarded pointer is asked again before logging.
        if (!shown && self)
            HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] presentSneakPeek skipped for " + key.activityIdentifier
                                      + ": activity isn't visible");
    });
}

void HalvanaJSONPluginManager::sendResponse(const HalvanaJSONPluginResponse& response, const HalvanaJSONPluginClientContext& client)
{
    m_links.outbox.post(response, client.id);
}

bool HalvanaJSONPluginManager::activateActivity(const HalvanaJSONPluginActivityKey& key)
{
    // Only an activity with a record can become active; for an unknown key the current one stays.
    if (!m_activeActivityRecords.count(key))
        return false;
    m_activeActivityKey = key;
    // A new id for each activation, even of the same key, lets views tell a second showing from
    // the first.
    m_activeActivityPresentationID = QUuid::createUuid();
    emit activeActivityChanged();
    return true;
}

void HalvanaJSONPluginManager::sendAction(const HalvanaJSONPluginActivityKey& key, const std::string& actionID,
                                          const std::optional<std::string>& componentID, const std::optional<std::string>& surface)
{
    auto it = m_activeActivityRecords.find(key);
    // A tap can arrive after its activity was removed, and then there is no one to send it to.
    if (it == m_activeActivityRecords.end())
        return;
    const HalvanaJSONPluginActivityRecord& record = it->second;
    const auto configurations = m_links.settings.configurations();
    // As with lake actions, a plug-in without a stored configuration may receive callbacks.
    if (auto c = configurations.find(record.client.identity.stableID()); c != configurations.end() && !c->second.allowsActionCallbacks)
        return;
    HalvanaJSONPluginActionCallback callback;
    callback.schemaVersion = HalvanaJSONPluginProtocol::schemaVersion;
    callback.type = HalvanaJSONPluginOutboundType::action;
    callback.activityID = record.key.activityIdentifier;
    callback.actionID = actionID;
    callback.componentID = componentID;
    callback.surface = surface;
    // Goes only to the connection that owns the activity, whereas lake actions go to all
    // connections of the plug-in.
    m_links.outbox.post(callback, record.client.id);
}

double currentLiveActivityPanelRadius(LiveActivitySize size, const HalvanaJSONPluginNotchHost* notch)
{
    if (notch)
        return notch->liveActivityPanelRadius(notch->isPillMode(), size);
    // Without a notch the size plays no part: one default radius serves all.
    return LiveActivitySize::panelRadius();
}

QSizeF currentLiveActivityPanelSize(LiveActivitySize size, const HalvanaJSONPluginNotchHost* notch)
{
    if (!notch) {
        const Halvana::Size fallback = size.defaultTotalSize();
        return QSizeF(fallback.width, fallback.height);
    }
    QSizeF panel = notch->liveActivityPanelSize(size);
    // A pill is narrower and lower than the notch panel: 300 by 50 becomes 180 by 40. Both sides
    // are rounded to whole numbers and stay at least 1.
    if (notch->isPillMode())
        panel = QSizeF(roundedAtLeastOne(panel.width() * 0.6), roundedAtLeastOne(panel.height() * 0.8));
    return panel;
}

QSizeF currentSneakPeekPanelSize(LiveActivitySize size, const HalvanaJSONPluginNotchHost* notch)
{
    QSizeF panel = currentLiveActivityPanelSize(size, notch);
    // Widens the pill that was already narrowed: a 300 wide panel came back as 180 and becomes 270
    // here. Without pill mode the width stays as it is.
    if (notch && notch->isPillMode())
        panel.setWidth(roundedAtLeastOne(panel.width() * 1.5));
    // Added after the pill scaling, so the sneak peek's content keeps its full height in either
    // mode.
    panel.setHeight(panel.height() + SneakPeekGeometry::defaultContentHeight);
    return panel;
}

