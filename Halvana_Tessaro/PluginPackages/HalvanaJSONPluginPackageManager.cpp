#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageManager.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginBroker.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageError.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginPermissionManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginFolders.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallConfirmationWindow.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstaller.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRules.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginProcesses.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginRuntimeFiles.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginSandbox.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Workspace/Workspace.h"

#include <QDir>

#include <algorithm>

extern char** environ;

namespace fs = std::filesystem;
using Error = HalvanaJSONPluginPackageError;
using namespace HalvanaJSONPluginPackageConstants;

namespace {

using HalvanaJSONPluginFolders::existsNoFollow;
using HalvanaJSONPluginFolders::isInsideFolder;
using HalvanaJSONPluginFolders::removeInside;

} // namespace

HalvanaJSONPluginRuntimeStatus blockedRuntimeStatus(const std::exception& error)
{
    std::string text = packageErrorDescription(error);
    if (auto suggestion = packageErrorRecoverySuggestion(error))
        text += "\n" + *suggestion;
    return HalvanaJSONPluginRuntimeStatus::blocked(std::move(text));
}

// ---- Creation ---------------------------------------------------------------

HalvanaJSONPluginPackageManager::HalvanaJSONPluginPackageManager(HalvanaJSONPluginPackageRuntime& runtime,
                                                                 Platform::DefaultsStore& defaults,
                                                                 Environment environment, QObject* parent)
    : QObject(parent),
      m_runtime(runtime),
      m_defaults(defaults),
      m_environment(std::move(environment)),
      m_list(defaults),
      m_processes(std::make_unique<HalvanaJSONPluginProcesses>(m_runtime.registry())),
      m_installer(std::make_unique<HalvanaJSONPluginInstaller>(*this)),
      m_self(std::make_shared<HalvanaJSONPluginPackageManager*>(this))
{
    if (!m_environment.presentConfirmation)
        m_environment.presentConfirmation = [](const HalvanaJSONPluginInstallConfirmationRequest&) {};
    if (!m_environment.askUnsandboxedStart)
        m_environment.askUnsandboxedStart = m_environment.presentConfirmation;
    if (!m_environment.presentAlert)
        m_environment.presentAlert = [](const std::string&, const std::optional<std::string>&) {};
    if (!m_environment.beep)
        m_environment.beep = [] { Platform::Workspace::beep(); };
    if (!m_environment.revealFolder)
        m_environment.revealFolder = [](const fs::path& p) { Platform::Workspace::revealFolder(p); };

    m_aiAgentsConfiguration = loadAIAgentsConfiguration(m_defaults);
    loadInstalledPlugins();
    if (auto catalogue = loadCachedMarketplaceManifest())
        m_marketplacePlugins = sanitizedMarketplaceEntries(catalogue->plugins);
}

HalvanaJSONPluginPackageManager::~HalvanaJSONPluginPackageManager()
{
    *m_self = nullptr;
    m_installer.reset();
    m_processes.reset();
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

void HalvanaJSONPluginPackageManager::publishInstalledPlugins(std::vector<HalvanaInstalledJSONPlugin> list)
{
    m_list.replace(std::move(list));
    emit installedPluginsChanged();
    m_runtime.installedPluginsDidChange();
}

void HalvanaJSONPluginPackageManager::loadInstalledPlugins()
{
    removeRetiredPluginFolder();
    auto decoded = m_list.readStored();
    if (!decoded) {
        publishInstalledPlugins({});
        return;
    }
    const std::size_t before = decoded->size();
    auto list = removingRetiredPlugins(std::move(*decoded));
    sortIntoCatalogueOrder(list);
    list = limitedToInstalledSlot(std::move(list));
    const bool changed = list.size() != before;
    publishInstalledPlugins(std::move(list));
    if (changed)
        saveInstalledPlugins();
}

void HalvanaJSONPluginPackageManager::saveInstalledPlugins() { m_list.save(); }

std::optional<HalvanaInstalledJSONPlugin> HalvanaJSONPluginPackageManager::installedSlotPlugin() const { return m_list.slotPlugin(); }

std::optional<std::int64_t> HalvanaJSONPluginPackageManager::exceededPluginLimit(const std::string& identifier) const
{
    return m_list.exceededLimit(identifier);
}

void HalvanaJSONPluginPackageManager::upsertInstalledPlugin(const HalvanaInstalledJSONPlugin& record)
{
    auto list = m_list.upserting(record);
    if (!list)
        return;
    publishInstalledPlugins(std::move(*list));
    saveInstalledPlugins();
}

std::vector<HalvanaInstalledJSONPlugin> HalvanaJSONPluginPackageManager::limitedToInstalledSlot(std::vector<HalvanaInstalledJSONPlugin> list)
{
    return HalvanaJSONPluginInstalledList::limitedToSlot(std::move(list));
}

void HalvanaJSONPluginPackageManager::removeRetiredPluginFolder()
{
    const fs::path folder = pluginsDirectoryURL() / (std::string(retiredPluginIdentifier) + ".halvanaplugin");
    if (existsNoFollow(folder))
        removeInside(folder, pluginsDirectoryURL());
}

void HalvanaJSONPluginPackageManager::forgetClient(const std::string& stableID) { m_runtime.forgetClient(stableID); }

std::vector<HalvanaInstalledJSONPlugin> HalvanaJSONPluginPackageManager::removingRetiredPlugins(std::vector<HalvanaInstalledJSONPlugin> list)
{
    std::vector<HalvanaInstalledJSONPlugin> kept;
    for (auto& record : list) {
        if (record.identifier != retiredPluginIdentifier) {
            kept.push_back(std::move(record));
            continue;
        }
        removeInside(record.packagePath, pluginsDirectoryURL());
        removeStatus(record.identifier);
        forgetClient(record.stableClientID());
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

namespace {
constexpr const char* unsandboxedStartsKey = "halvanaUnsandboxedPluginStarts";
}

bool HalvanaJSONPluginPackageManager::isUnsandboxedStartApproved(const HalvanaInstalledJSONPlugin& record) const
{
    const auto data = m_defaults.dataValue(unsandboxedStartsKey);
    if (!data)
        return false;
    const auto approvals = nlohmann::json::parse(*data, nullptr, false);
    if (!approvals.is_object())
        return false;
    const auto it = approvals.find(record.identifier);
    return it != approvals.end() && it->is_string() && digestsMatch(it->get<std::string>(), record.executableSHA256);
}

void HalvanaJSONPluginPackageManager::approveUnsandboxedStart(const HalvanaInstalledJSONPlugin& record)
{
    nlohmann::json approvals = nlohmann::json::object();
    if (const auto data = m_defaults.dataValue(unsandboxedStartsKey)) {
        auto stored = nlohmann::json::parse(*data, nullptr, false);
        if (stored.is_object())
            approvals = std::move(stored);
    }
    approvals[record.identifier] = record.executableSHA256;
    m_defaults.setData(unsandboxedStartsKey, approvals.dump());
}

void HalvanaJSONPluginPackageManager::askUnsandboxedStart(const HalvanaInstalledJSONPlugin& record, const std::string& notice)
{
    HalvanaJSONPluginInstallConfirmationRequest request;
    request.pluginName = HalvanaJSONPluginPackageRules::trimmed(record.name);
    request.developerName = record.developerName;
    request.version = record.version;
    if (const auto icon = installedIconURL(record))
        request.iconSourcePath = icon->string();
    request.actionTitle = "Start";
    request.prompt = "Start this plugin without the sandbox?";
    request.detail = notice + " It could read and change everything your account can.";
    std::weak_ptr<HalvanaJSONPluginPackageManager*> weak = m_self;
    const std::string identifier = record.identifier;
    const std::string digest = record.executableSHA256;
    request.confirmAction = [weak, identifier, digest] {
        auto self = weak.lock();
        if (!self || !*self)
            return;
        // Only the executable that was asked about.
        for (const auto& p : (*self)->installedPlugins()) {
            if (p.identifier == identifier && digestsMatch(p.executableSHA256, digest)) {
                (*self)->approveUnsandboxedStart(p);
                (*self)->startPlugin(identifier);
            }
        }
    };
    request.cancelAction = [] {};
    m_environment.askUnsandboxedStart(std::move(request));
}

// ---- Statuses ---------------------------------------------------------------

void HalvanaJSONPluginPackageManager::setStatus(const std::string& identifier, HalvanaJSONPluginRuntimeStatus status)
{
    m_runtimeStatuses[identifier] = std::move(status);
    emit runtimeStatusesChanged();
}

void HalvanaJSONPluginPackageManager::removeStatus(const std::string& identifier)
{
    if (m_runtimeStatuses.erase(identifier))
        emit runtimeStatusesChanged();
}

HalvanaJSONPluginRuntimeStatus HalvanaJSONPluginPackageManager::runtimeStatus(const std::string& identifier) const
{
    auto it = m_runtimeStatuses.find(identifier);
    return it == m_runtimeStatuses.end() ? HalvanaJSONPluginRuntimeStatus::stopped() : it->second;
}

std::shared_ptr<Platform::Sandbox::Process> HalvanaJSONPluginPackageManager::runningProcess(const std::string& identifier) const
{
    return m_processes->running(identifier);
}

// ---- Install ----------------------------------------------------------------

void HalvanaJSONPluginPackageManager::presentPackageError(const std::exception& error)
{
    const std::string description = packageErrorDescription(error);
    HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] presenting error: " + description);
    m_environment.presentAlert(description, packageErrorRecoverySuggestion(error));
}

void HalvanaJSONPluginPackageManager::installSelectedPackage(const fs::path& location)
{
    m_installer->installSelectedPackage(location);
}

fs::path HalvanaJSONPluginPackageManager::stagePackageForConfirmation(const fs::path& source)
{
    return m_installer->stagePackageForConfirmation(source);
}

std::string HalvanaJSONPluginPackageManager::installDetailText(const HalvanaJSONPluginManifest& manifest)
{
    return HalvanaJSONPluginInstaller::installDetailText(manifest);
}

void HalvanaJSONPluginPackageManager::presentConfirmationRequest(HalvanaJSONPluginInstallConfirmationRequest request)
{
    m_environment.presentConfirmation(std::move(request));
}

void HalvanaJSONPluginPackageManager::discardStagedPackage(const fs::path& staged)
{
    HalvanaJSONPluginInstaller::discardStagedPackage(staged);
}

void HalvanaJSONPluginPackageManager::installConfirmedPackage(const fs::path& staged, const std::string& approvedSHA256)
{
    m_installer->installConfirmedPackage(staged, approvedSHA256);
}

void HalvanaJSONPluginPackageManager::installPackage(const fs::path& source) { m_installer->installPackage(source); }

bool HalvanaJSONPluginPackageManager::isInstalling() const { return m_installer->isBusy(); }

void HalvanaJSONPluginPackageManager::setStoppedStatus(const std::string& identifier)
{
    setStatus(identifier, HalvanaJSONPluginRuntimeStatus::stopped());
}

void HalvanaJSONPluginPackageManager::mirrorConfiguration(const std::string& identifier, bool enabled)
{
    const std::string stableID = "plugin." + identifier;
    storeJSONPluginEnabled(m_defaults, stableID, enabled);
    m_runtime.configurationDidChange(stableID, enabled);
}

// ---- Running ----------------------------------------------------------------

std::optional<std::string> HalvanaJSONPluginPackageManager::runBlockReason(const HalvanaInstalledJSONPlugin& record) const
{
    const auto slot = installedSlotPlugin();
    if (slot && slot->identifier == record.identifier)
        return std::nullopt;
    return std::string("Halvana Tessaro can run only one installed plugin.");
}

HalvanaJSONPluginPackageValidation HalvanaJSONPluginPackageManager::revalidateInstalledPackage(const HalvanaInstalledJSONPlugin& record) const
{
    std::error_code ec;
    const fs::path managed = fs::weakly_canonical(pluginsDirectoryURL().lexically_normal(), ec);
    const fs::path package = fs::weakly_canonical(fs::path(record.packagePath).lexically_normal(), ec);
    if (ec || !isInsideFolder(package, managed))
        throw Error(Error::Kind::packageOutsideManagedFolder);
    auto validation = validatePackage(package, false);
    if (validation.manifest.identifier != record.identifier || validation.executableSHA256 != record.executableSHA256 ||
        (record.packageSHA256 && !digestsMatch(*record.packageSHA256, validation.packageSHA256)))
        throw Error(Error::Kind::executableChangedAfterInstall);
    return validation;
}

std::string HalvanaJSONPluginPackageManager::pluginSearchPath(const std::optional<std::string>& inherited)
{
    return HalvanaJSONPluginRuntimeFiles::pluginSearchPath(inherited, QDir::homePath().toStdString());
}

std::map<std::string, HalvanaJSONPluginSettingValue> HalvanaJSONPluginPackageManager::effectiveSettingValues(const HalvanaInstalledJSONPlugin& record) const
{
    std::vector<HalvanaJSONPluginSettingRule> rules;
    for (const auto& definition : record.settings.value_or(std::vector<HalvanaJSONPluginSettingDefinition>{})) {
        HalvanaJSONPluginSettingRule rule;
        rule.key = definition.id;
        rule.normalizedValue = [definition](const nlohmann::json& stored) -> std::optional<nlohmann::json> {
            auto value = HalvanaJSONPluginSettingValue::fromJSON(stored);
            if (!value)
                return std::nullopt;
            auto normalized = definition.normalizedValue(value.value());
            if (!normalized)
                return std::nullopt;
            return normalized->toJSON();
        };
        if (auto d = definition.normalizedDefaultValue())
            rule.normalizedDefaultValue = d->toJSON();
        rules.push_back(std::move(rule));
    }
    std::map<std::string, HalvanaJSONPluginSettingValue> out;
    for (const auto& [key, json] : effectiveJSONPluginSettingValues(m_defaults, record.identifier, rules)) {
        if (auto value = HalvanaJSONPluginSettingValue::fromJSON(json))
            out.emplace(key, value.value());
    }
    return out;
}

std::string HalvanaJSONPluginPackageManager::brokerSocketPath() const { return m_runtime.socketPath(); }

std::map<std::string, std::string> HalvanaJSONPluginPackageManager::processEnvironment(const HalvanaInstalledJSONPlugin& record) const
{
    HalvanaJSONPluginRuntimeFiles::EnvironmentInputs inputs;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            inputs.inherited[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    inputs.home = QDir::homePath().toStdString();
    inputs.socketPath = brokerSocketPath();
    inputs.settingsFile = settingsFileURL(record.identifier);
    inputs.dataFolder = dataDirectoryURL(record.identifier);
    inputs.values = effectiveSettingValues(record);
    inputs.agents = m_aiAgentsConfiguration;
    return HalvanaJSONPluginRuntimeFiles::processEnvironment(record, inputs);
}

void HalvanaJSONPluginPackageManager::clearQuarantine(const fs::path&)
{
    // Files here carry no quarantine mark; nothing to remove.
}

void HalvanaJSONPluginPackageManager::startPlugin(const std::string& identifier)
{
    for (const auto& p : m_list.plugins()) {
        if (p.identifier == identifier) {
            launchPlugin(p);
            return;
        }
    }
    setStatus(identifier, blockedRuntimeStatus(Error(Error::Kind::notInstalled)));
    HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] blocked plugin=" + identifier + ": not installed");
}

void HalvanaJSONPluginPackageManager::launchPlugin(const HalvanaInstalledJSONPlugin& record)
{
    const std::string identifier = record.identifier;
    if (auto reason = runBlockReason(record)) {
        setStatus(identifier, HalvanaJSONPluginRuntimeStatus::blocked(*reason));
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] Tessaro blocked plugin=" + identifier + ": " + *reason);
        return;
    }
    if (!record.isEnabled) {
        setStatus(identifier, HalvanaJSONPluginRuntimeStatus::stopped());
        return;
    }
    if (auto running = runningProcess(identifier); running && running->isRunning()) {
        setStatus(identifier, HalvanaJSONPluginRuntimeStatus::running(running->pid()));
        return;
    }
    // Without the sandbox the plug-in can do all the user can: it runs so
    // only once the user said yes to this executable.
    if (const auto notice = sandboxNotice(); notice && !isUnsandboxedStartApproved(record)) {
        setStatus(identifier, HalvanaJSONPluginRuntimeStatus::blocked(*notice + "\nNot started until you allow it."));
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] asking before starting plugin=" + identifier + " without the sandbox");
        askUnsandboxedStart(record, *notice);
        return;
    }
    try {
        const auto validation = revalidateInstalledPackage(record);
        clearQuarantine(validation.packageURL);
        writeRuntimeSettingsFile(record);

        const std::string socket = brokerSocketPath();
        const auto command = HalvanaJSONPluginSandbox::sandboxedLaunchCommand(
            validation.executableURL, record.arguments, {pluginsDirectoryURL(), dataDirectoryURL(identifier), socket});
        auto environment = processEnvironment(record);
        if (command.sandbox)
            environment["TMPDIR"] = "/tmp"; // its private one
        Platform::Sandbox::LaunchRequest request{command.executable, command.arguments, validation.packageURL,
                                                 std::move(environment), command.sandbox};
        const HalvanaJSONPluginLaunchedIdentity identity{identifier, record.name, validation.packageURL.string(),
                                                         validation.executableURL.string()};
        std::weak_ptr<HalvanaJSONPluginPackageManager*> weak = m_self;
        auto process = m_processes->launch(identifier, request, identity,
                                           [weak, identifier](const std::shared_ptr<Platform::Sandbox::Process>& ended, int status) {
                                               if (auto self = weak.lock(); self && *self)
                                                   (*self)->handlePluginTermination(ended, status, identifier);
                                           });
        setStatus(identifier, HalvanaJSONPluginRuntimeStatus::running(process->pid()));
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] started plugin=" + identifier + " pid=" + std::to_string(process->pid()));
    } catch (const std::exception& error) {
        setStatus(identifier, blockedRuntimeStatus(error));
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] failed to start plugin=" + identifier + ": " + packageErrorDescription(error));
    }
}

void HalvanaJSONPluginPackageManager::handlePluginTermination(const std::shared_ptr<Platform::Sandbox::Process>& process,
                                                               int status, const std::string& identifier)
{
    // The end of an earlier process never overwrites the state of a newer one.
    if (m_processes->running(identifier) && !m_processes->forget(identifier, process))
        return;
    // A child left behind by the plug-in may still hold its socket: once the
    // plug-in has ended, nothing under its stable ID is trusted any more.
    closeConnections(identifier);
    setStatus(identifier, status == 0 ? HalvanaJSONPluginRuntimeStatus::stopped() : HalvanaJSONPluginRuntimeStatus::crashed(status));
}

void HalvanaJSONPluginPackageManager::closeConnections(const std::string& identifier) { m_runtime.closeConnections(identifier); }

void HalvanaJSONPluginPackageManager::stopPlugin(const std::string& identifier)
{
    if (m_processes->stop(identifier))
        closeConnections(identifier);
    setStatus(identifier, HalvanaJSONPluginRuntimeStatus::stopped());
}

void HalvanaJSONPluginPackageManager::stopAllPlugins() { m_processes->stopAll(); }

void HalvanaJSONPluginPackageManager::setPluginEnabled(bool enabled, const std::string& identifier)
{
    auto list = installedPlugins();
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.identifier == identifier; });
    if (it == list.end())
        return;
    it->isEnabled = enabled;
    sortIntoCatalogueOrder(list);
    publishInstalledPlugins(std::move(list));
    saveInstalledPlugins();

    mirrorConfiguration(identifier, enabled);
    if (enabled)
        startPlugin(identifier);
    else
        stopPlugin(identifier);
}

void HalvanaJSONPluginPackageManager::updateSettingValue(const HalvanaJSONPluginSettingValue& value, const std::string& key,
                                                        const std::string& identifier)
{
    const bool installed = std::any_of(m_list.plugins().begin(), m_list.plugins().end(),
                                       [&](const auto& p) { return p.identifier == identifier; });
    if (!installed) {
        m_environment.beep();
        return;
    }
    const std::string stableID = "plugin." + identifier;
    auto map = loadJSONPluginCustomSettingValues(m_defaults);
    map[stableID][key] = value.toJSON();
    saveJSONPluginCustomSettingValues(m_defaults, map);
    refreshRuntimeSettingsFile(identifier);
}

Platform::TaskHandle HalvanaJSONPluginPackageManager::autoStartPluginsAfterDelay()
{
    std::weak_ptr<HalvanaJSONPluginPackageManager*> weak = m_self;
    return Platform::Scheduler::main().schedule(Platform::seconds(0.5), [weak] {
        auto self = weak.lock();
        if (!self || !*self)
            return;
        const auto list = (*self)->m_list.plugins();
        for (const auto& record : list) {
            if (record.isEnabled && record.autoStart)
                (*self)->launchPlugin(record);
        }
    });
}

// ---- Settings file and the agents plug-in ----------------------------------

void HalvanaJSONPluginPackageManager::writeRuntimeSettingsFile(const HalvanaInstalledJSONPlugin& record)
{
    HalvanaJSONPluginRuntimeSettingsFile file{1, record.identifier, effectiveSettingValues(record)};
    HalvanaJSONPluginRuntimeFiles::writeSettingsFile(pluginsDirectoryURL(), record.identifier, file.toJSON().dump());
}

void HalvanaJSONPluginPackageManager::refreshRuntimeSettingsFile(const std::string& identifier)
{
    auto it = std::find_if(m_list.plugins().begin(), m_list.plugins().end(), [&](const auto& p) { return p.identifier == identifier; });
    if (it == m_list.plugins().end())
        return;
    try {
        writeRuntimeSettingsFile(*it);
    } catch (const std::exception& error) {
        // A plug-in that runs is never shown as blocked.
        if (auto running = runningProcess(identifier); !(running && running->isRunning()))
            setStatus(identifier, blockedRuntimeStatus(error));
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] blocked plugin=" + identifier + ": settings file write failed: " +
                                  packageErrorDescription(error));
    }
}

HalvanaAIAgentsPluginConfiguration HalvanaJSONPluginPackageManager::loadAIAgentsConfiguration(const Platform::DefaultsStore& defaults)
{
    if (auto data = defaults.dataValue(aiAgentsConfigurationKey)) {
        const auto json = nlohmann::json::parse(*data, nullptr, false);
        if (!json.is_discarded()) {
            if (auto c = HalvanaAIAgentsPluginConfiguration::fromJSON(json))
                return c->limited();
        }
    }
    return HalvanaAIAgentsPluginConfiguration{};
}

void HalvanaJSONPluginPackageManager::setAIAgentsConfiguration(const HalvanaAIAgentsPluginConfiguration& configuration)
{
    m_aiAgentsConfiguration = configuration.limited();
    emit aiAgentsConfigurationChanged();
    saveAIAgentsConfiguration();
    restartRunningAIAgentsPlugins();
}

void HalvanaJSONPluginPackageManager::saveAIAgentsConfiguration()
{
    m_defaults.setData(aiAgentsConfigurationKey, m_aiAgentsConfiguration.limited().toJSON().dump());
}

void HalvanaJSONPluginPackageManager::restartRunningAIAgentsPlugins()
{
    std::vector<std::string> identifiers;
    for (const auto& p : m_list.plugins()) {
        if ((p.identifier == aiAgentsPluginIdentifier || p.identifier == retiredPluginIdentifier) && runtimeStatus(p.identifier).isRunning())
            identifiers.push_back(p.identifier);
    }
    for (const auto& identifier : identifiers) {
        stopPlugin(identifier);
        startPlugin(identifier);
    }
}

// ---- Uninstall and reveal ---------------------------------------------------

void HalvanaJSONPluginPackageManager::uninstallPlugin(const std::string& identifier)
{
    auto it = std::find_if(m_list.plugins().begin(), m_list.plugins().end(), [&](const auto& p) { return p.identifier == identifier; });
    if (it == m_list.plugins().end())
        return;
    const HalvanaInstalledJSONPlugin record = *it;
    stopPlugin(identifier);
    if (existsNoFollow(record.packagePath) && !removeInside(record.packagePath, pluginsDirectoryURL())) {
        presentPackageError(fs::filesystem_error("cannot remove the plugin folder", record.packagePath,
                                                 std::error_code(EACCES, std::generic_category())));
        return;
    }
    std::error_code ec;
    fs::remove(settingsFileURL(identifier), ec);
    if (existsNoFollow(dataDirectoryURL(identifier)))
        removeInside(dataDirectoryURL(identifier), pluginsDirectoryURL());
    std::vector<HalvanaInstalledJSONPlugin> list;
    for (const auto& p : m_list.plugins()) {
        if (p.identifier != identifier)
            list.push_back(p);
    }
    publishInstalledPlugins(std::move(list));
    removeStatus(identifier);
    saveInstalledPlugins();
    m_runtime.pluginDidUninstall(identifier);
    forgetClient(record.stableClientID());
}

void HalvanaJSONPluginPackageManager::revealPlugin(const std::string& identifier)
{
    for (const auto& p : m_list.plugins()) {
        if (p.identifier == identifier) {
            m_environment.revealFolder(p.packagePath);
            return;
        }
    }
    m_environment.beep();
}
