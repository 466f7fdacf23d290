/*
 * Stores the latest lake surface of each plug-in, shows one plug-in lake at a time through the
 * notch host and tells the plug-in's connections about opening, closing and taps. A command's
 * client is matched to an installed record by stable id, and content is then keyed by the bare
 * identifier. What may open is worked out afresh by lakePlugins() from the installed list and the
 * stored configurations. The presented lake stays recorded after the notch closes, so code here
 * also asks the notch before taking it as shown. Settings and list changes post a check that
 * closes a lake no longer available.
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"

#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginAssetStore.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginBroker.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Imaging/ImageDecoding.h"

#include <QCollator>
#include <QFile>
#include <QPointer>

#include <algorithm>
#include <filesystem>

namespace {
// Sent both to a client that matches no installed plug-in and to a plug-in whose record has no
// lake size.
const char* const noLakeText = "This plugin has no lake. Declare \"lake\" in plugin.json and reinstall.";

// Turns a bare identifier into the stable id used by connections and configurations, so "clock"
// gives "plugin.clock". Comparing a bare identifier with a stable id never matches.
std::string prefixed(const std::string& identifier) { return "plugin." + identifier; }
} // namespace

HalvanaJSONPluginLakeGeometry halvanaJSONPluginLakeGeometry(HalvanaJSONPluginLakeSize size)
{
    using namespace TessaroDesignSizes;
    const auto geometry = [](const LakeSize& s) { return HalvanaJSONPluginLakeGeometry{s.width, s.height, s.bottomRadius}; };
    switch (size) {
    case HalvanaJSONPluginLakeSize::small: return geometry(pluginLakeSmall);
    case HalvanaJSONPluginLakeSize::normal: return geometry(pluginLakeNormal);
    case HalvanaJSONPluginLakeSize::big: return geometry(pluginLakeBig);
    case HalvanaJSONPluginLakeSize::notification: return geometry(pluginLakeNotification);
    }
    // Reached only when the size matches none of the cases above.
    return geometry(pluginLakeNormal);
}

HalvanaJSONPluginLakeManager::HalvanaJSONPluginLakeManager(HalvanaJSONPluginManager& manager, HalvanaJSONPluginOutbox& outbox,
                                                           HalvanaJSONPluginInstalledPluginSource& installed,
                                                           HalvanaJSONPluginNotchHost& notch,
                                                           const HalvanaJSONPluginSettingsStore& settings, QObject* parent)
    : QObject(parent), m_manager(manager), m_outbox(outbox), m_installed(installed), m_notch(notch), m_settings(settings)
{
    // The manager raises the revision on connects and disconnects too, so the check has to do
    // nothing when the shown lake is still available.
    connect(&m_manager, &HalvanaJSONPluginManager::settingsRevisionChanged, this,
            &HalvanaJSONPluginLakeManager::scheduleAvailabilityCheck);
    scheduleAvailabilityCheck();
}

const HalvanaJSONPluginLakeSurface* HalvanaJSONPluginLakeManager::content(const std::string& pluginIdentifier) const
{
    // The pointer aims into m_contents. Changes to other plug-ins leave it valid and a newer
    // surface is assigned in place, but it dangles once this plug-in's entry is erased, so don't
    // keep it across events.
    auto it = m_contents.find(pluginIdentifier);
    return it == m_contents.end() ? nullptr : &it->second;
}

std::vector<HalvanaJSONPluginInstalledPluginInfo> HalvanaJSONPluginLakeManager::installedPlugins() const
{
    return m_installed.installedPluginInfos();
}

std::optional<HalvanaJSONPluginInstalledPluginInfo> HalvanaJSONPluginLakeManager::clientPlugin(const HalvanaJSONPluginClientContext& client) const
{
    // A connection that names no installed plug-in can own no lake, whatever its stable id says.
    if (!client.identity.installedPluginIdentifier)
        return std::nullopt;
    const std::string stableID = client.identity.stableID();
    for (const auto& plugin : installedPlugins()) {
        if (prefixed(plugin.identifier) == stableID)
            return plugin;
    }
    return std::nullopt;
}

std::vector<HalvanaJSONPluginInstalledPluginInfo> HalvanaJSONPluginLakeManager::lakePlugins() const
{
    const auto configurations = m_settings.configurations();
    std::vector<HalvanaJSONPluginInstalledPluginInfo> result;
    for (const auto& plugin : installedPlugins()) {
        if (!plugin.hasLake() || !plugin.isEnabled)
            continue;
        // Both switches must be on: the record's own flag above and the one in the configuration.
        // A plug-in without a stored configuration counts as enabled.
        auto it = configurations.find(prefixed(plugin.identifier));
        if (it != configurations.end() && !it->second.isEnabled)
            continue;
        result.push_back(plugin);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that differ only in case, such as "Clock" and "clock", compare equal, and the stable
    // sort then keeps them in installed order.
    std::stable_sort(result.begin(), result.end(), [&](const auto& a, const auto& b) {
        return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
    return result;
}

std::optional<std::string> HalvanaJSONPluginLakeManager::handleLake(const std::optional<HalvanaJSONPluginLakeSurface>& lake,
                                                                    const HalvanaJSONPluginClientContext& client)
{
    if (!lake)
        return std::string("Lake command requires lake.");
    auto plugin = clientPlugin(client);
    if (!plugin || !plugin->hasLake())
        return std::string(noLakeText);
    // Replaces the whole surface and doesn't open the lake; a lake already on screen learns of it
    // through contentsChanged().
    m_contents.insert_or_assign(plugin->identifier, *lake);
    emit contentsChanged();
    return std::nullopt;
}

std::optional<std::string> HalvanaJSONPluginLakeManager::handleLakePatch(
    const std::optional<std::vector<HalvanaJSONPluginComponent>>& components, const HalvanaJSONPluginClientContext& client)
{
    if (!components)
        return std::string("lakePatch requires components.");
    auto plugin = clientPlugin(client);
    if (!plugin || !plugin->hasLake())
        return std::string(noLakeText);
    // A patch needs a surface to work on, and closing the last connection drops it, so a plug-in
    // that reconnects has to send a full lake first.
    auto it = m_contents.find(plugin->identifier);
    if (it == m_contents.end())
        return std::string("Send a lake command before patching it.");
    // The result is taken over only when it is ok; on an error the method returns before assigning
    // and sends no signal.
    auto patched = it->second.patched(*components);
    if (!patched.ok())
        return patched.error().errorDescription();
    it->second = std::move(patched).value();
    emit contentsChanged();
    return std::nullopt;
}

void HalvanaJSONPluginLakeManager::handleCloseLake(const HalvanaJSONPluginClientContext& client)
{
    // A plug-in can close only its own lake. The notch is asked as well because m_presentedLake
    // still names a lake that has already closed. In every other case this does nothing, and the
    // manager still replies ok.
    if (m_presentedLake && prefixed(m_presentedLake->plugin.identifier) == client.identity.stableID()
        && m_notch.isShowingPluginLake())
        m_notch.close(false);
}

void HalvanaJSONPluginLakeManager::removeLakeContent(const std::string& stableID)
{
    // Needs the installed record to get from the stable id to the identifier. For a plug-in
    // already off the list nothing happens here; installedPluginsDidChange() drops its content.
    for (const auto& plugin : installedPlugins()) {
        if (prefixed(plugin.identifier) == stableID) {
            if (m_contents.erase(plugin.identifier))
                emit contentsChanged();
            // Nothing is left to show or to hear its taps: the plug-in ended
            // (or let go of the socket), so its lake closes as when it is
            // switched off.
            if (isShowingLake(plugin.identifier))
                m_notch.close(false);
            return;
        }
    }
}

void HalvanaJSONPluginLakeManager::removeLakeContentForPlugin(const std::string& pluginIdentifier)
{
    // Takes the bare identifier and doesn't consult the installed list, so it also works after the
    // record has gone. It leaves an open lake to the availability check.
    if (m_contents.erase(pluginIdentifier))
        emit contentsChanged();
}

bool HalvanaJSONPluginLakeManager::openLakeForActivity(const HalvanaJSONPluginActivityRecord& record)
{
    const auto plugins = lakePlugins();
    if (plugins.empty())
        return false;
    const std::string stableID = record.client.identity.stableID();
    for (const auto& plugin : plugins) {
        // A true result means the lake is open, newly or already; false means this activity's
        // plug-in has no available lake. The trigger is not a click, so lakeAllowsClick plays no
        // part.
        if (prefixed(plugin.identifier) == stableID)
            return presentLake(plugin.identifier, HalvanaJSONPluginLakeTrigger::liveActivity, record.key.activityIdentifier);
    }
    return false;
}

bool HalvanaJSONPluginLakeManager::isShowingLake(const std::string& pluginIdentifier) const
{
    // Both halves are needed: the notch knows that some plug-in lake is open, m_presentedLake
    // knows whose it is.
    return m_notch.isShowingPluginLake() && m_presentedLake && m_presentedLake->plugin.identifier == pluginIdentifier;
}

bool HalvanaJSONPluginLakeManager::presentLake(const std::string& pluginIdentifier, HalvanaJSONPluginLakeTrigger trigger,
                                               const std::optional<std::string>& activityID)
{
    // A copy, because the list returned by lakePlugins() is gone when the loop ends.
    std::optional<HalvanaJSONPluginInstalledPluginInfo> lake;
    for (const auto& plugin : lakePlugins()) {
        if (plugin.identifier == pluginIdentifier) {
            lake = plugin;
            break;
        }
    }
    if (!lake)
        return false;
    if (trigger == HalvanaJSONPluginLakeTrigger::click && !lake->opensLakeOnClick())
        return false;
    // Presenting the lake already on screen changes nothing: the first trigger and activity stay
    // recorded and no second lakeOpened goes out.
    if (isShowingLake(pluginIdentifier))
        return true;
    // The earlier lake's plug-in must hear lakeClosed before the new one hears lakeOpened. The
    // identifier is reset first because lakeDidClose() stays silent while it still names that
    // plug-in.
    if (lakeOpenedIdentifier) {
        const std::string previous = *lakeOpenedIdentifier;
        lakeOpenedIdentifier.reset();
        lakeDidClose(previous);
    }
    // The size has a value here since lakePlugins() keeps only plug-ins with a lake. Record and
    // signal come before the notch call, so whatever the notch then shows can already read the new
    // lake.
    m_presentedLake = HalvanaJSONPluginPresentedLake{*lake, *lake->lakeSize, trigger, activityID};
    emit presentedLakeChanged();
    const auto geometry = halvanaJSONPluginLakeGeometry(*lake->lakeSize);
    m_notch.presentPluginLake(geometry.width, geometry.height, geometry.cornerRadius);
    // Set after the notch call, so that clearing done during the switch to the new lake can't wipe
    // it.
    lakeOpenedIdentifier = pluginIdentifier;
    // A plug-in already visible as a glance gets no lakeOpened, just as lakeDidClose() holds back
    // lakeClosed for it. An unset optional differs from any identifier, so without a glance the
    // event is sent.
    if (glanceVisibleIdentifier != pluginIdentifier) {
        HalvanaJSONPluginLakeEvent event;
        event.schemaVersion = HalvanaJSONPluginProtocol::schemaVersion;
        event.type = HalvanaJSONPluginOutboundType::lakeOpened;
        event.trigger = trigger;
        event.activityID = activityID;
        event.size = *lake->lakeSize;
        sendLakeEvent(event, pluginIdentifier);
    }
    return true;
}

void HalvanaJSONPluginLakeManager::lakeDidClose(const std::string& pluginIdentifier)
{
    // The caller has to clear lakeOpenedIdentifier before calling, otherwise the plug-in still
    // counts as open and no event is sent.
    if (lakeOpenedIdentifier == pluginIdentifier || glanceVisibleIdentifier == pluginIdentifier)
        return;
    // A plug-in no longer installed gets no closing event.
    for (const auto& plugin : installedPlugins()) {
        if (plugin.identifier == pluginIdentifier) {
            HalvanaJSONPluginLakeEvent event;
            event.schemaVersion = HalvanaJSONPluginProtocol::schemaVersion;
            event.type = HalvanaJSONPluginOutboundType::lakeClosed;
            sendLakeEvent(event, pluginIdentifier);
            return;
        }
    }
}

void HalvanaJSONPluginLakeManager::sendLakeEvent(const HalvanaJSONPluginLakeEvent& event, const std::string& pluginIdentifier)
{
    postToPlugin(event, pluginIdentifier);
}

// Every open connection of the plug-in hears it.
void HalvanaJSONPluginLakeManager::postToPlugin(const HalvanaJSONPluginOutboundMessage& message, const std::string& pluginIdentifier)
{
    const auto& connected = m_manager.connectedClientIDsByStableID();
    auto it = connected.find(prefixed(pluginIdentifier));
    // With no open connection the message is dropped, not kept for a later one.
    if (it == connected.end())
        return;
    for (const QUuid& id : it->second)
        m_outbox.post(message, id);
}

void HalvanaJSONPluginLakeManager::sendLakeAction(const HalvanaJSONPluginInstalledPluginInfo& plugin,
                                                  const HalvanaJSONPluginComponent& component, std::optional<double> value)
{
    // A component without an action is inert, so a tap on it sends nothing.
    if (!component.actionID)
        return;
    const auto configurations = m_settings.configurations();
    // Only a stored configuration can forbid callbacks; a plug-in without one gets them.
    if (auto it = configurations.find(prefixed(plugin.identifier)); it != configurations.end() && !it->second.allowsActionCallbacks)
        return;
    HalvanaJSONPluginActionCallback callback;
    callback.schemaVersion = HalvanaJSONPluginProtocol::schemaVersion;
    callback.type = HalvanaJSONPluginOutboundType::action;
    // A lake belongs to no activity, so a fixed id stands in its place and lets the plug-in tell
    // lake taps from those on an activity.
    callback.activityID = std::string(HalvanaJSONPluginProtocol::lakeActionActivityID);
    callback.actionID = *component.actionID;
    callback.componentID = component.id;
    callback.surface = std::string("lake");
    callback.value = value;
    postToPlugin(callback, plugin.identifier);
}

std::optional<QImage> HalvanaJSONPluginLakeManager::iconImage(const HalvanaJSONPluginInstalledPluginInfo& plugin)
{
    if (!plugin.iconRelativePath)
        return std::nullopt;
    const std::filesystem::path path = std::filesystem::path(plugin.packagePath) / *plugin.iconRelativePath;
    // The format its name gives, from a regular file only; a vector icon is
    // drawn at this size so that the slot never shows it blurred.
    return Platform::Imaging::readIconFile(path.string(), iconSide);
}

void HalvanaJSONPluginLakeManager::installedPluginsDidChange()
{
    // Content of a plug-in that is no longer installed goes at once, so that a
    // later install under the same identifier never shows it.
    const auto plugins = installedPlugins();
    // Collected over the loop so that removing several entries sends one signal.
    bool removed = false;
    for (auto it = m_contents.begin(); it != m_contents.end();) {
        const bool installed = std::any_of(plugins.begin(), plugins.end(),
                                           [&](const auto& plugin) { return plugin.identifier == it->first; });
        if (installed) {
            ++it;
        } else {
            // Erasing invalidates the iterator, so the walk goes on from the one erase returns and
            // advances by itself only in the other branch.
            it = m_contents.erase(it);
            removed = true;
        }
    }
    if (removed)
        emit contentsChanged();
    // Needed even when no content went: a record can stay on the list but be disabled or lose its
    // lake.
    scheduleAvailabilityCheck();
}

void HalvanaJSONPluginLakeManager::scheduleAvailabilityCheck()
{
    // The check runs later from the scheduler, once the change that caused it is finished. The
    // manager may be destroyed by then, which the guarded pointer shows.
    QPointer<HalvanaJSONPluginLakeManager> self(this);
    m_manager.scheduler().post([self] {
        if (self)
            self->closeLakeIfUnavailable();
    });
}

void HalvanaJSONPluginLakeManager::closeLakeIfUnavailable()
{
    if (!m_presentedLake || !m_notch.isShowingPluginLake())
        return;
    const auto plugins = lakePlugins();
    // Uninstalling, either enabled switch turned off, or a lost lake size all take the plug-in off
    // this list and so close its lake.
    const bool available = std::any_of(plugins.begin(), plugins.end(),
                                       [&](const auto& plugin) { return plugin.identifier == m_presentedLake->plugin.identifier; });
    if (!available && m_notch.isShowingPluginLake())
        m_notch.close(false);
}
