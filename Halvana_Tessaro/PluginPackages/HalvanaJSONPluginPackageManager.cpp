/*
 * Loads, switches on and off, and uninstalls the installed JSON plug-ins, leaving processes to
 * m_launcher and slow file work to m_installer. The constructor first starts the recovery of
 * interrupted installs and uninstalls; while m_recovery is set the list is not loaded and an
 * auto-start is put off. completeRecovery clears it, loads the list and lets the auto-start go.
 * From then on, enabling and uninstalling store the changed list before a process or file is
 * touched, so a failed save leaves the plug-in as it was. An uninstall also writes a marker before
 * that save, which lets the next start finish it.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageManager.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginFolders.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallRecovery.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginRuntimeFiles.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginSandbox.h"
#include "Platform/Defaults/DefaultsStore.h"

#include <QDir>

#include <algorithm>
#include <functional>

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
                 // The callback uses m_runtime, which is declared before m_list and so is already
                 // bound when the list is built. With direct connections the signal's receivers
                 // run before the runtime is told.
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
    // What an install or uninstall cut short by a crash left is set right off
    // the main thread (it hashes packages and removes folders); the list is
    // read once that is done, so the notch never waits for it.
    auto stored = m_list.readStored();
    // No readable list can mean two things. Without the key nothing was ever stored, and the
    // recovery gets an empty list; with the key present the value could not be read, and it gets
    // nullopt, so it can tell "no plug-ins" from "not known".
    if (!stored && !defaults.contains(installedPluginsKey))
        stored.emplace(); // nothing was ever recorded
    // Set before the work is queued, because a non-null m_recovery is what marks the recovery as
    // running. The worker shares ownership of the outcome, so its target stays alive whatever
    // happens to this member.
    m_recovery = std::make_shared<HalvanaJSONPluginInstallRecovery::Outcome>();
    m_installer.runFileWork([stored, outcome = m_recovery] { *outcome = HalvanaJSONPluginInstallRecovery::recover(stored); },
                            [this] { completeRecovery(); });
    // Needs no recovery, as it fills only the marketplace entries; without a cached catalogue they
    // stay empty.
    if (auto catalogue = m_marketplace.load())
        m_marketplacePlugins = sanitizedMarketplaceEntries(catalogue->plugins);
}

// Members go in reverse order of declaration, so the installer and the launcher end before the
// list, statuses, settings and approvals they were handed. Keep those two declared after the parts
// they use.
HalvanaJSONPluginPackageManager::~HalvanaJSONPluginPackageManager() = default;

// Reached from the file work's completion and from waitUntilRecovered; whichever comes second
// finds m_recovery null and returns.
void HalvanaJSONPluginPackageManager::completeRecovery()
{
    if (!m_recovery)
        return;
    // Moving the pointer out leaves m_recovery null, which must happen before the next call:
    // loadInstalledPlugins returns at once while it is set.
    const auto outcome = std::move(m_recovery);
    loadInstalledPlugins();
    // These uninstalls were finished by the recovery, so the runtime is told here what
    // uninstallPlugin would have told it. The client ID is put together from the identifier, since
    // the outcome gives no record to ask.
    for (const auto& identifier : outcome->uninstalled) {
        m_runtime.pluginDidUninstall(identifier);
        m_runtime.forgetClient("plugin." + identifier);
    }
    // The delay ran out while the recovery was still at work; the start it put off happens now
    // that the list is loaded.
    if (m_autoStartWhenRecovered) {
        m_autoStartWhenRecovered = false;
        m_launcher.autoStartNow();
    }
}

void HalvanaJSONPluginPackageManager::waitUntilRecovered()
{
    if (!m_recovery)
        return;
    // The completion may or may not have run by the time the wait ends, so it is called directly;
    // a second call does nothing.
    m_installer.waitForFileWork();
    completeRecovery();
}

Platform::TaskHandle HalvanaJSONPluginPackageManager::autoStartPluginsAfterDelay()
{
    // The callback runs when the delay is over and answers whether the list is ready. On false the
    // launcher's start is left to completeRecovery, through the flag.
    return m_launcher.autoStartAfterDelay([this] {
        if (!m_recovery)
            return true;
        m_autoStartWhenRecovered = true; // the list is read once the recovery is done
        return false;
    });
}

void HalvanaJSONPluginPackageManager::installPackage(const fs::path& source)
{
    // Installing earlier would work on a list not yet read, and on folders the recovery may still
    // be changing.
    waitUntilRecovered();
    m_installer.installPackage(source);
}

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
    if (m_recovery)
        return; // the recovery's end loads it
    // Goes by the fixed folder name, so a leftover folder is removed even when no record points to
    // it.
    removeRetiredPluginFolder();
    auto decoded = m_list.readStored();
    // An absent or unreadable list is shown as empty but not saved, so the stored value is not
    // overwritten.
    if (!decoded) {
        m_list.publish({});
        return;
    }
    // Taken before the list is moved from, for the comparison below.
    const std::size_t before = decoded->size();
    auto list = removingRetiredPlugins(std::move(*decoded));
    sortIntoCatalogueOrder(list);
    list = HalvanaJSONPluginInstalledList::limitedToSlot(std::move(list));
    // Only the count is compared. Three stored records of which one is retired become two, and the
    // shorter list is saved; three records merely put in another order are published sorted but
    // not written back.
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
        // A retired record loses its package, status and runtime client here and is not kept. The
        // shorter list this returns is what makes the caller save.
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
    // Both the current and the retired identifier count, each as a whole ID with the "plugin."
    // prefix; an identifier without the prefix does not match.
    return stableID == std::string("plugin.") + aiAgentsPluginIdentifier || stableID == std::string("plugin.") + retiredPluginIdentifier;
}

std::vector<HalvanaJSONPluginInstalledPluginInfo> HalvanaJSONPluginPackageManager::installedPluginInfos() const
{
    std::vector<HalvanaJSONPluginInstalledPluginInfo> out;
    for (const auto& p : installedPlugins()) {
        // Filled by position, so the order must follow the fields of
        // HalvanaJSONPluginInstalledPluginInfo. Disabled plug-ins are included, with their flag.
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
    // A copy is edited, so when replace throws, the published list still holds the old switch.
    auto list = installedPlugins();
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.identifier == identifier; });
    // An unknown identifier leaves nothing to store; false is kept for a failed save.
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

    // Comes after the save, so that a failed one leaves the mirrored configuration alone, and
    // before the start, so that the process starts with the mirror up to date.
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
    // As with setPluginEnabled, an unknown plug-in is no save failure: the user hears a beep and
    // the result is true.
    if (!m_list.find(identifier)) {
        m_presenter.beep();
        return true;
    }
    if (!m_settings.storeValue(value, key, identifier)) {
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] could not save setting " + key + " of plugin=" + identifier +
                                  ": the settings could not be written; the stored value stays");
        return false;
    }
    // Only after the value is stored, so the settings file does not run ahead of the defaults.
    m_launcher.refreshSettingsFile(identifier);
    return true;
}

// ---- The agents plug-in -----------------------------------------------------

void HalvanaJSONPluginPackageManager::setAIAgentsConfiguration(const HalvanaAIAgentsPluginConfiguration& configuration)
{
    m_settings.setAgentsConfiguration(configuration);
    emit aiAgentsConfigurationChanged();
    // Last, so that the restarted plug-ins start with the new configuration already set.
    restartRunningAIAgentsPlugins();
}

void HalvanaJSONPluginPackageManager::restartRunningAIAgentsPlugins()
{
    // Identifiers are gathered first, so the loop over the list is over before stop and start can
    // change any state. Plug-ins that are not running are left out and stay stopped.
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

namespace {

std::function<void(HalvanaJSONPluginPackageManager::UninstallStep)>& uninstallStepHook()
{
    // One hook for the whole program, shared by all managers. Set it before an uninstall begins:
    // the filesRemoved step reads it from the file worker.
    static std::function<void(HalvanaJSONPluginPackageManager::UninstallStep)> hook;
    return hook;
}

// Why the plug-ins folder could not be changed, as the user would say it.
std::string folderRefusal(const std::error_code& code)
{
    // Comparing with std::errc matches the meaning of a code rather than its raw number, so both
    // EACCES and EPERM end here.
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted)
        return "Halvana Tessaro is not allowed to change the folder it keeps plugins in.";
    if (code == std::errc::read_only_file_system)
        return "The folder Halvana Tessaro keeps plugins in is on a read-only disk.";
    return "The folder Halvana Tessaro keeps plugins in could not be changed. " + fileSystemFailureSentence(code);
}

void reached(HalvanaJSONPluginPackageManager::UninstallStep step)
{
    if (const auto& hook = uninstallStepHook())
        hook(step);
}

} // namespace

void HalvanaJSONPluginPackageManager::setUninstallStepHookForTesting(std::function<void(UninstallStep)> hook)
{
    uninstallStepHook() = std::move(hook);
}

void HalvanaJSONPluginPackageManager::uninstallPlugin(const std::string& identifier)
{
    const auto* installed = m_list.find(identifier);
    if (!installed)
        return;
    // A copy, because the record is still read after the list has dropped its entry: for the
    // package path, the client ID and the version in the log.
    const HalvanaInstalledJSONPlugin record = *installed;
    const std::string name = "\"" + record.name + "\"";
    // Only for failures up to the saving of the record, as its text promises that nothing was
    // removed. Later failures are just logged.
    const auto refuse = [&](const std::string& why, const std::optional<std::string>& detail) {
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] could not uninstall plugin=" + identifier + ": " + why + "; nothing was removed");
        presentPackageError(m_presenter, HalvanaJSONPluginOperationError(name + " could not be uninstalled. " + why + " Nothing was removed.",
                                                                         detail));
    };
    // Crash-safe as an install is: a marker, then the record's removal on
    // disk, and only then the files (the recovery finishes what a crash left).
    std::error_code ec;
    const fs::path plugins = fs::weakly_canonical(pluginsDirectoryURL(), ec);
    // Both paths are resolved first, so a link or a ".." cannot make an outside folder look like
    // an inside one. A package folder that is already gone skips the test, so its record can still
    // be uninstalled.
    if (existsNoFollow(record.packagePath)
        && !HalvanaJSONPluginFolders::isInsideFolder(fs::weakly_canonical(record.packagePath, ec), plugins)) {
        refuse("Its folder is not inside the folder Halvana Tessaro keeps plugins in, and Halvana Tessaro removes nothing outside it.",
               record.packagePath);
        return;
    }
    fs::path marker;
    try {
        // A crash from here to the save leaves a marker with the record still stored; a crash
        // after the save leaves a marker without one. The recovery receives the stored list along
        // with the folder's markers, so it can tell the two apart.
        marker = HalvanaJSONPluginInstallRecovery::writeUninstallMarker(plugins, identifier);
    } catch (const fs::filesystem_error& error) {
        refuse(folderRefusal(error.code()), record.packagePath);
        return;
    }
    reached(UninstallStep::markerWritten);
    try {
        // The point of no return: before it the uninstall can still be refused, after it the
        // plug-in counts as uninstalled even if files remain.
        m_list.replace(m_list.removing(identifier));
    } catch (const HalvanaJSONPluginSaveError&) {
        // The plug-in stays installed, so its marker must not stay behind for the next start to
        // find.
        fs::remove(marker, ec);
        refuse("Its removal could not be saved in the settings: the disk may be full or the settings folder read-only.",
               std::nullopt);
        return;
    }
    reached(UninstallStep::recordSaved);
    // Stopped only once the removal is saved, so a refused uninstall leaves a running plug-in
    // alone, and before its folders are moved from under it.
    m_launcher.stop(identifier);
    m_statuses.remove(identifier);

    // Renames are quick and free the names at once (a new install of the
    // same identifier may follow); the removals run off the main thread.
    std::vector<fs::path> aside;
    bool allAside = true;
    // The package and the data folder are each checked again. One that is missing or resolves to a
    // place outside the plug-ins folder is skipped, and this does not clear allAside.
    for (const fs::path& folder : {fs::path(record.packagePath), dataDirectoryURL(identifier)}) {
        if (!existsNoFollow(folder) || !HalvanaJSONPluginFolders::isInsideFolder(fs::weakly_canonical(folder, ec), plugins))
            continue;
        try {
            aside.push_back(HalvanaJSONPluginInstallRecovery::setAsideForRemoval(plugins, folder));
        } catch (const fs::filesystem_error& error) {
            // Left where it is, with the marker: the next start removes it.
            allAside = false;
            HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] could not set aside " + folder.string() + " of uninstalled plugin=" +
                                      identifier + ": " + fileSystemFailureSentence(error.code()));
        }
    }
    // A settings file that does not exist is no error for fs::remove; other failures land in ec
    // and do not stop the uninstall.
    fs::remove(settingsFileURL(identifier), ec);
    reached(UninstallStep::setAside);
    m_runtime.pluginDidUninstall(identifier);
    m_runtime.forgetClient(record.stableClientID());
    HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] uninstalled plugin=" + identifier + " version=" + record.version);
    // Captures copies, as the work can outlive this call and its locals.
    m_installer.runFileWork(
        [aside, allAside, marker, plugins, identifier] {
            // Starts false when a folder could not be set aside, so the marker stays even if every
            // removal below succeeds.
            bool removed = allAside;
            // removeInside stands left of &&, so each folder is tried even after a failure. With
            // two folders of which the first fails, the second is still removed, but removed stays
            // false and the marker is kept.
            for (const fs::path& folder : aside)
                removed = HalvanaJSONPluginFolders::removeInside(folder, plugins) && removed;
            // Reached whether or not every removal succeeded, with the marker still on disk.
            reached(UninstallStep::filesRemoved);
            std::error_code ec;
            if (removed)
                fs::remove(marker, ec);
            else
                HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] some files of uninstalled plugin=" + identifier +
                                          " could not be removed; the next start tries again");
        },
        [] { reached(UninstallStep::done); });
}

void HalvanaJSONPluginPackageManager::revealPlugin(const std::string& identifier)
{
    // An unknown identifier beeps here, whereas uninstallPlugin passes over it in silence.
    if (const auto* record = m_list.find(identifier)) {
        m_presenter.revealFolder(record->packagePath);
        return;
    }
    m_presenter.beep();
}
