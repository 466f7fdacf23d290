/*
 * Builds the parts of the plug-in runtime in a fixed order and puts small forwarding objects
 * between them, so that each part can be given a reference before the real target exists. The
 * broker speaks to the inbox, which passes commands to the manager; the manager and the lakes see
 * installed plug-ins and the notch through the two Attached objects. Those forward to a raw target
 * pointer, or give a neutral answer while it is null. The constructor sets the inbox's manager
 * last, and the destructor removes the broker before clearing it.
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"

#include "HalvanaKit/LiveActivity/LiveActivitySize.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"

namespace {
// Fills the broker's slot from within the initializer of m_permissions, which needs a reference to
// it. This works because m_broker is declared earlier and so already exists as an empty optional.
// Only the two path options are moved from, so decisionsFile can still be read in the same
// initializer.
HalvanaJSONPluginBroker& makeBroker(std::optional<HalvanaJSONPluginBroker>& slot, HalvanaJSONPluginInbox& inbox,
                                    HalvanaJSONPluginLaunchedPluginRegistry& registry,
                                    const HalvanaJSONPluginSettingsStore& settings, Platform::Scheduler& mainThread,
                                    HalvanaJSONPluginRuntime::Options& options)
{
    return slot.emplace(inbox, registry, settings, mainThread, std::move(options.socketPath), std::move(options.fallbackSocketPath));
}
} // namespace

HalvanaJSONPluginRuntime::HalvanaJSONPluginRuntime(HalvanaJSONPluginLaunchedPluginRegistry& registry,
                                                   Platform::DefaultsStore& defaults, Platform::Privacy::Backend& privacy,
                                                   Platform::Scheduler& mainThread)
    : HalvanaJSONPluginRuntime(registry, defaults, privacy, mainThread, Options{})
{
}

// Members are built in the order the header declares them, not the order written here. m_broker
// must stay ahead of m_permissions, and m_permissions ahead of m_manager, which dereferences the
// broker and takes the permissions.
HalvanaJSONPluginRuntime::HalvanaJSONPluginRuntime(HalvanaJSONPluginLaunchedPluginRegistry& registry,
                                                   Platform::DefaultsStore& defaults, Platform::Privacy::Backend& privacy,
                                                   Platform::Scheduler& mainThread, Options options)
    : m_registry(registry), m_scheduler(mainThread), m_settings(defaults),
      m_permissions(makeBroker(m_broker, m_inbox, m_registry, m_settings, mainThread, options), privacy, mainThread, options.decisionsFile),
      m_manager({*m_broker, m_lakes, m_assets, m_permissions, m_installed, m_notch, m_settings, mainThread}),
      m_lakes(m_manager, *m_broker, m_installed, m_notch, m_settings)
{
    m_inbox.manager = &m_manager;
}

// Left to the implicit order, members go in reverse, so the lakes and the manager would be
// destroyed while the broker could still call into the inbox.
HalvanaJSONPluginRuntime::~HalvanaJSONPluginRuntime()
{
    // No more commands once the broker is gone; what it posted already finds no manager.
    m_broker.reset();
    m_inbox.manager = nullptr;
}

// The target is swapped before the notification, so whoever reads the list in response gets the
// new one. The pointer is not owned: detach with nullptr before the source is destroyed.
void HalvanaJSONPluginRuntime::attachInstalledPlugins(HalvanaJSONPluginInstalledPluginSource* installed)
{
    m_installed.target = installed;
    installedPluginsDidChange();
}

void HalvanaJSONPluginRuntime::installedPluginsDidChange()
{
    m_lakes.installedPluginsDidChange();
    m_manager.installedPluginsDidChange();
}

void HalvanaJSONPluginRuntime::attachNotch(HalvanaJSONPluginNotchHost* notch) { m_notch.target = notch; }

std::vector<HalvanaJSONPluginInstalledPluginInfo> HalvanaJSONPluginRuntime::AttachedInstalledPlugins::installedPluginInfos() const
{
    return target ? target->installedPluginInfos() : std::vector<HalvanaJSONPluginInstalledPluginInfo>{};
}

// With no source attached the identity is still judged, against an empty list, instead of being
// let through.
std::optional<std::string> HalvanaJSONPluginRuntime::AttachedInstalledPlugins::clientRejectionReason(
    const HalvanaJSONPluginClientIdentity& identity) const
{
    return target ? target->clientRejectionReason(identity) : halvanaJSONPluginClientRejectionReason(identity, {});
}

bool HalvanaJSONPluginRuntime::AttachedNotch::presentJSONPluginSneakPeek(const HalvanaJSONPluginActivityKey& key, double seconds)
{
    return target && target->presentJSONPluginSneakPeek(key, seconds);
}

bool HalvanaJSONPluginRuntime::AttachedNotch::isShowingPluginLake() const { return target && target->isShowingPluginLake(); }

void HalvanaJSONPluginRuntime::AttachedNotch::presentPluginLake(double width, double height, double cornerRadius)
{
    if (target)
        target->presentPluginLake(width, height, cornerRadius);
}

void HalvanaJSONPluginRuntime::AttachedNotch::close(bool suppressHoverOpenUntilPointerExit)
{
    if (target)
        target->close(suppressHoverOpenUntilPointerExit);
}

bool HalvanaJSONPluginRuntime::AttachedNotch::isPillMode() const { return target && target->isPillMode(); }

// Without a notch the panel takes the size's own default, converted to Qt's type, so layout has
// real dimensions before one is attached.
QSizeF HalvanaJSONPluginRuntime::AttachedNotch::liveActivityPanelSize(LiveActivitySize size) const
{
    if (target)
        return target->liveActivityPanelSize(size);
    const Halvana::Size fallback = size.defaultTotalSize();
    return QSizeF(fallback.width, fallback.height);
}

// The pill flag only matters to an attached notch; the fallback radius is the same for both modes.
double HalvanaJSONPluginRuntime::AttachedNotch::liveActivityPanelRadius(bool pill, LiveActivitySize size) const
{
    return target ? target->liveActivityPanelRadius(pill, size) : LiveActivitySize::panelRadius();
}

void HalvanaJSONPluginRuntime::ManagerInbox::clientDidConnect(const HalvanaJSONPluginClientContext& client)
{
    if (manager)
        manager->clientDidConnect(client);
}

void HalvanaJSONPluginRuntime::ManagerInbox::clientDidDisconnect(const HalvanaJSONPluginClientContext& client)
{
    if (manager)
        manager->clientDidDisconnect(client);
}

void HalvanaJSONPluginRuntime::ManagerInbox::handleCommand(const HalvanaJSONPluginCommand& command,
                                                           const HalvanaJSONPluginClientContext& client)
{
    if (manager)
        manager->handleCommand(command, client);
}

std::optional<HalvanaJSONPluginResponse> HalvanaJSONPluginRuntime::ManagerInbox::answerEarly(
    const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client)
{
    // Set before the broker starts and cleared only once it is gone.
    return manager ? manager->answerEarly(command, client) : std::nullopt;
}

void HalvanaJSONPluginRuntime::ManagerInbox::applyAnswered(const HalvanaJSONPluginCommand& command,
                                                           const HalvanaJSONPluginClientContext& client)
{
    if (manager)
        manager->applyAnswered(command, client);
}
