#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageManager.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginFolders.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallRecovery.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginRuntimeFiles.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginSandbox.h"
#include "Platform/Defaults/DefaultsStore.h"

#include <QDir>

#include <algorithm>

namespace fs = std::filesystem;
using namespace HalvanaJSONPluginPackageConstants;
using HalvanaJSONPluginFolders::existsNoFollow;
using HalvanaJSONPluginFolders::removeInside;

// ---- Creation ---------------------------------------------------------------

HalvanaJSONPluginPackageManager::HalvanaJSONPluginPackageManager(HalvanaJSONPluginPackageRuntime& runtime,
                                                                 Platform::DefaultsStore& defaults,
                                                                 HalvanaJSONPluginPackagePresenter& presenter,
                                                                 HalvanaJSONPluginMarketplaceConfiguration marketplace,
                                                                 Platform::Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      m_runtime(runtime),
      m_presenter(presenter),
      m_list(defaults,
             [this] {
                 emit installedPluginsChanged();
                 m_runtime.installedPluginsDidChange();
             }),
      m_statuses([this] { emit runtimeStatusesChanged(); }),
      m_settings(defaults, runtime),
      m_approvals(defaults),
      m_marketplace(std::move(marketplace)),
      m_launcher({m_list, m_statuses, m_settings, m_approvals, runtime, presenter, scheduler}),
      m_installer({m_list, m_statuses, m_launcher, m_settings, m_approvals, presenter, scheduler})
{
    // What an install cut short by a crash left is set right before the list is read.
    auto stored = m_list.readStored();
    if (!stored && !defaults.contains(installedPluginsKey))
        stored.emplace(); // nothing was ever recorded
    HalvanaJSONPluginInstallRecovery::recover(stored);
    loadInstalledPlugins();
    if (auto catalogue = m_marketplace.load())
        m_marketplacePlugins = sanitizedMarketplaceEntries(catalogue->plugins);
}

HalvanaJSONPluginPackageManager::~HalvanaJSONPluginPackageManager() = default;

// ---- Folders ----------------------------------------------------------------

fs::path HalvanaJSONPluginPackageManager::pluginsDirectoryURL() { return HalvanaJSONPluginFolders::plugins(); }

fs::path HalvanaJSONPluginPackageManager::settingsFileURL(const std::string& identifier)
{
    return HalvanaJSONPluginFolders::settingsFile(identifier);
}

fs::path HalvanaJSONPluginPackageManager::decisionsDirectoryURL() { return HalvanaJSONPluginFolders::decisions(); }

fs::path HalvanaJSONPluginPackageManager::dataDirectoryURL(const std::string& identifier)
{
    return HalvanaJSONPluginFolders::data(identifier);
}

fs::path HalvanaJSONPluginPackageManager::marketplaceCacheDirectory() { return HalvanaJSONPluginFolders::marketplaceCache(); }

// ---- Installed list ---------------------------------------------------------

void HalvanaJSONPluginPackageManager::loadInstalledPlugins()
{
    removeRetiredPluginFolder();
    auto decoded = m_list.readStored();
    if (!decoded) {
        m_list.publish({});
        return;
    }
    const std::size_t before = decoded->size();
    auto list = removingRetiredPlugins(std::move(*decoded));
    sortIntoCatalogueOrder(list);
    list = HalvanaJSONPluginInstalledList::limitedToSlot(std::move(list));
    const bool changed = list.size() != before;
    m_list.publish(std::move(list));
    if (changed)
        m_list.save();
}

void HalvanaJSONPluginPackageManager::removeRetiredPluginFolder()
{
    const fs::path folder = pluginsDirectoryURL() / (std::string(retiredPluginIdentifier) + ".halvanaplugin");
    if (existsNoFollow(folder))
        removeInside(folder, pluginsDirectoryURL());
}

std::vector<HalvanaInstalledJSONPlugin> HalvanaJSONPluginPackageManager::removingRetiredPlugins(std::vector<HalvanaInstalledJSONPlugin> list)
{
    std::vector<HalvanaInstalledJSONPlugin> kept;
    for (auto& record : list) {
        if (record.identifier != retiredPluginIdentifier) {
            kept.push_back(std::move(record));
            continue;
        }
        removeInside(record.packagePath, pluginsDirectoryURL());
        m_statuses.remove(record.identifier);
        m_runtime.forgetClient(record.stableClientID());
    }
    return kept;
}

bool HalvanaJSONPluginPackageManager::isAIAgentsPluginStableID(const std::string& stableID)
{
    return stableID == std::string("plugin.") + aiAgentsPluginIdentifier || stableID == std::string("plugin.") + retiredPluginIdentifier;
}

std::vector<HalvanaJSONPluginInstalledPluginInfo> HalvanaJSONPluginPackageManager::installedPluginInfos() const
{
    std::vector<HalvanaJSONPluginInstalledPluginInfo> out;
    for (const auto& p : installedPlugins()) {
        out.push_back({p.identifier, p.name, p.packagePath, p.executableRelativePath, p.iconRelativePath, p.isEnabled,
                       p.lakeSize, p.lakeAllowsClick, dataDirectoryURL(p.identifier).string()});
    }
    return out;
}

std::optional<std::string> HalvanaJSONPluginPackageManager::sandboxNotice() const
{
    return HalvanaJSONPluginSandbox::unsandboxedNotice();
}

// ---- Running ----------------------------------------------------------------

std::string HalvanaJSONPluginPackageManager::pluginSearchPath(const std::optional<std::string>& inherited)
{
    return HalvanaJSONPluginRuntimeFiles::pluginSearchPath(inherited, QDir::homePath().toStdString());
}

bool HalvanaJSONPluginPackageManager::setPluginEnabled(bool enabled, const std::string& identifier)
{
    auto list = installedPlugins();
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.identifier == identifier; });
    if (it == list.end())
        return true;
    it->isEnabled = enabled;
    sortIntoCatalogueOrder(list);
    try {
        m_list.replace(std::move(list));
    } catch (const HalvanaJSONPluginSaveError&) {
        // A switch shown off while the next start finds it on would lie.
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] could not save enabled=" + std::string(enabled ? "true" : "false") +
                                  " for plugin=" + identifier + ": the settings could not be written; nothing changed");
        return false;
    }

    m_settings.mirrorConfiguration(identifier, enabled);
    if (enabled)
        m_launcher.start(identifier);
    else
        m_launcher.stop(identifier);
    return true;
}

bool HalvanaJSONPluginPackageManager::updateSettingValue(const HalvanaJSONPluginSettingValue& value, const std::string& key,
                                                        const std::string& identifier)
{
    if (!m_list.find(identifier)) {
        m_presenter.beep();
        return true;
    }
    if (!m_settings.storeValue(value, key, identifier)) {
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] could not save setting " + key + " of plugin=" + identifier +
                                  ": the settings could not be written; the stored value stays");
        return false;
    }
    m_launcher.refreshSettingsFile(identifier);
    return true;
}

// ---- The agents plug-in -----------------------------------------------------

void HalvanaJSONPluginPackageManager::setAIAgentsConfiguration(const HalvanaAIAgentsPluginConfiguration& configuration)
{
    m_settings.setAgentsConfiguration(configuration);
    emit aiAgentsConfigurationChanged();
    restartRunningAIAgentsPlugins();
}

void HalvanaJSONPluginPackageManager::restartRunningAIAgentsPlugins()
{
    std::vector<std::string> identifiers;
    for (const auto& p : m_list.plugins()) {
        if ((p.identifier == aiAgentsPluginIdentifier || p.identifier == retiredPluginIdentifier) && runtimeStatus(p.identifier).isRunning())
            identifiers.push_back(p.identifier);
    }
    for (const auto& identifier : identifiers) {
        m_launcher.stop(identifier);
        m_launcher.start(identifier);
    }
}

// ---- Uninstall and reveal ---------------------------------------------------

void HalvanaJSONPluginPackageManager::uninstallPlugin(const std::string& identifier)
{
    const auto* installed = m_list.find(identifier);
    if (!installed)
        return;
    const HalvanaInstalledJSONPlugin record = *installed;
    m_launcher.stop(identifier);
    if (existsNoFollow(record.packagePath) && !removeInside(record.packagePath, pluginsDirectoryURL())) {
        presentPackageError(m_presenter, fs::filesystem_error("cannot remove the plugin folder", record.packagePath,
                                                              std::error_code(EACCES, std::generic_category())));
        return;
    }
    std::error_code ec;
    fs::remove(settingsFileURL(identifier), ec);
    if (existsNoFollow(dataDirectoryURL(identifier)))
        removeInside(dataDirectoryURL(identifier), pluginsDirectoryURL());
    m_list.publish(m_list.removing(identifier));
    m_statuses.remove(identifier);
    m_list.save();
    m_runtime.pluginDidUninstall(identifier);
    m_runtime.forgetClient(record.stableClientID());
    HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] uninstalled plugin=" + identifier + " version=" + record.version);
}

void HalvanaJSONPluginPackageManager::revealPlugin(const std::string& identifier)
{
    if (const auto* record = m_list.find(identifier)) {
        m_presenter.revealFolder(record->packagePath);
        return;
    }
    m_presenter.beep();
}
