#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageManager.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginBroker.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginPackageError.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginPermissionManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallConfirmationWindow.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginSandbox.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginText.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Paths/Paths.h"
#include "Platform/Sandbox/ProcessLauncher.h"
#include "Platform/Workspace/Workspace.h"

#include <QDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <fstream>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using Error = HalvanaJSONPluginPackageError;
using namespace HalvanaJSONPluginPackageConstants;

namespace {

std::string uuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

bool isInsideFolder(const fs::path& path, const fs::path& folder)
{
    std::string prefix = folder.string();
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    return path.string().compare(0, prefix.size(), prefix) == 0;
}

// Recursive deletion, refused for anything that does not lie below `folder`
// (both resolved), whatever a stored record or a caller asks for. A link is
// removed as a link, never followed.
bool removeInside(const fs::path& path, const fs::path& folder)
{
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(folder, ec);
    if (ec)
        return false;
    const fs::path parent = fs::weakly_canonical(fs::absolute(path, ec).lexically_normal().parent_path(), ec);
    if (ec)
        return false;
    const fs::path target = parent / path.filename();
    if (path.filename().empty() || path.filename() == "." || path.filename() == ".." || !isInsideFolder(target, root))
        return false;
    fs::remove_all(target, ec);
    return !ec;
}

bool existsNoFollow(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

Platform::DefaultsStore& defaults() { return Platform::DefaultsStore::standard(); }

class InstalledButIncomplete : public std::exception {
public:
    explicit InstalledButIncomplete(std::string text) : m_text(std::move(text)) {}
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

} // namespace

std::string packageErrorDescription(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const Error*>(&error))
        return e->errorDescription();
    return error.what();
}

std::optional<std::string> packageErrorRecoverySuggestion(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const Error*>(&error))
        return e->recoverySuggestion();
    return std::nullopt;
}

HalvanaJSONPluginRuntimeStatus blockedRuntimeStatus(const std::exception& error)
{
    std::string text = packageErrorDescription(error);
    if (auto suggestion = packageErrorRecoverySuggestion(error))
        text += "\n" + *suggestion;
    return HalvanaJSONPluginRuntimeStatus::blocked(std::move(text));
}

bool digestsMatch(const std::string& a, const std::string& b)
{
    std::string x = HalvanaJSONPluginText::trimmed(a), y = HalvanaJSONPluginText::trimmed(b);
    auto lower = [](std::string& s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    };
    lower(x);
    lower(y);
    return x == y;
}

// ---- Creation ---------------------------------------------------------------

HalvanaJSONPluginPackageManager& HalvanaJSONPluginPackageManager::shared()
{
    static HalvanaJSONPluginPackageManager* instance = [] {
        Environment environment;
        environment.services = &HalvanaJSONPluginHost::processServices();
        environment.marketplaceConfiguration = HalvanaJSONPluginMarketplaceConfiguration::defaultConfiguration();
        auto* manager = new HalvanaJSONPluginPackageManager(std::move(environment));
        HalvanaJSONPluginHost::setInstalledPluginSource(manager);
        return manager;
    }();
    return *instance;
}

HalvanaJSONPluginPackageManager::HalvanaJSONPluginPackageManager(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)), m_self(std::make_shared<HalvanaJSONPluginPackageManager*>(this))
{
    if (!m_environment.presentConfirmation) {
        m_environment.presentConfirmation = [](HalvanaJSONPluginInstallConfirmationRequest request) {
            HalvanaJSONPluginInstallConfirmationWindow::shared().show(std::move(request));
        };
    }
    if (!m_environment.presentAlert)
        m_environment.presentAlert = [](const std::string& m, const std::optional<std::string>& i) { presentPackageAlert(m, i); };
    if (!m_environment.beep)
        m_environment.beep = [] { Platform::Workspace::beep(); };
    if (!m_environment.revealFolder)
        m_environment.revealFolder = [](const fs::path& p) { Platform::Workspace::revealFolder(p); };

    m_aiAgentsConfiguration = loadAIAgentsConfiguration();
    loadInstalledPlugins();
    if (auto catalogue = loadCachedMarketplaceManifest())
        m_marketplacePlugins = sanitizedMarketplaceEntries(catalogue->plugins);
}

HalvanaJSONPluginPackageManager::~HalvanaJSONPluginPackageManager()
{
    *m_self = nullptr;
    for (auto& [identifier, process] : m_runningProcesses)
        process->setTerminationHandler({});
}

// ---- Folders ----------------------------------------------------------------

fs::path HalvanaJSONPluginPackageManager::pluginsDirectoryURL()
{
    return Platform::Paths::applicationSupportDirectory() / "Halvana Tessaro" / "Plugins" / "JSON";
}

fs::path HalvanaJSONPluginPackageManager::settingsFileURL(const std::string& identifier)
{
    return pluginsDirectoryURL() / ".settings" / (identifier + ".json");
}

fs::path HalvanaJSONPluginPackageManager::decisionsDirectoryURL() { return pluginsDirectoryURL() / ".permissions"; }

fs::path HalvanaJSONPluginPackageManager::dataDirectoryURL(const std::string& identifier)
{
    return pluginsDirectoryURL() / ".data" / identifier;
}

fs::path HalvanaJSONPluginPackageManager::stagingDirectoryURL()
{
    const auto temporary = Platform::Paths::userTemporaryDirectory();
    if (!temporary)
        throw fs::filesystem_error("no private temporary folder", std::error_code(EACCES, std::generic_category()));
    return *temporary / "HalvanaPluginInstallConfirmations";
}

fs::path HalvanaJSONPluginPackageManager::marketplaceCacheDirectory()
{
    const fs::path support = Platform::Paths::applicationSupportDirectory();
    fs::create_directories(support); // throws
    return support / "Halvana" / "PluginMarketplace";
}

void HalvanaJSONPluginPackageManager::ensurePluginsDirectory()
{
    const fs::path folder = pluginsDirectoryURL();
    fs::create_directories(folder); // throws
    ::chmod(folder.c_str(), 0700);
}

// ---- Installed list ---------------------------------------------------------

void HalvanaJSONPluginPackageManager::publishInstalledPlugins(std::vector<HalvanaInstalledJSONPlugin> list)
{
    m_installedPlugins = std::move(list);
    emit installedPluginsChanged();
    if (m_environment.services && m_environment.services->lakeManager)
        m_environment.services->lakeManager->installedPluginsDidChange();
}

void HalvanaJSONPluginPackageManager::loadInstalledPlugins()
{
    removeRetiredPluginFolder();
    const auto data = defaults().dataValue(installedPluginsKey);
    std::optional<std::vector<HalvanaInstalledJSONPlugin>> decoded;
    if (data)
        decoded = decodeInstalledJSONPlugins(*data);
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

void HalvanaJSONPluginPackageManager::saveInstalledPlugins()
{
    defaults().setData(installedPluginsKey, encodeInstalledJSONPlugins(m_installedPlugins));
}

std::optional<HalvanaInstalledJSONPlugin> HalvanaJSONPluginPackageManager::installedSlotPlugin() const
{
    auto list = m_installedPlugins;
    sortIntoCatalogueOrder(list);
    if (list.empty())
        return std::nullopt;
    return list.front();
}

std::optional<std::int64_t> HalvanaJSONPluginPackageManager::exceededPluginLimit(const std::string& identifier) const
{
    if (m_installedPlugins.empty())
        return std::nullopt;
    for (const auto& p : m_installedPlugins) {
        if (p.identifier == identifier)
            return std::nullopt;
    }
    return 1;
}

void HalvanaJSONPluginPackageManager::upsertInstalledPlugin(const HalvanaInstalledJSONPlugin& record)
{
    if (exceededPluginLimit(record.identifier))
        return;
    std::vector<HalvanaInstalledJSONPlugin> list;
    for (const auto& p : m_installedPlugins) {
        if (p.identifier != record.identifier)
            list.push_back(p);
    }
    list.push_back(record);
    sortIntoCatalogueOrder(list);
    publishInstalledPlugins(std::move(list));
    saveInstalledPlugins();
}

std::vector<HalvanaInstalledJSONPlugin> HalvanaJSONPluginPackageManager::limitedToInstalledSlot(std::vector<HalvanaInstalledJSONPlugin> list)
{
    if (list.size() > 1)
        list.resize(1);
    return list;
}

void HalvanaJSONPluginPackageManager::removeRetiredPluginFolder()
{
    const fs::path folder = pluginsDirectoryURL() / (std::string(retiredPluginIdentifier) + ".halvanaplugin");
    if (existsNoFollow(folder))
        removeInside(folder, pluginsDirectoryURL());
}

void HalvanaJSONPluginPackageManager::forgetClient(const std::string& stableID)
{
    if (m_environment.services && m_environment.services->manager)
        m_environment.services->manager->forgetClient(stableID);
    else
        forgetJSONPluginClient(stableID);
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
    for (const auto& p : m_installedPlugins) {
        out.push_back({p.identifier, p.name, p.packagePath, p.executableRelativePath, p.iconRelativePath, p.isEnabled,
                       p.lakeSize, p.lakeAllowsClick});
    }
    return out;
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
    auto it = m_runningProcesses.find(identifier);
    return it == m_runningProcesses.end() ? nullptr : it->second;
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
    HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] install selected url=" + location.string());
    try {
        const auto validation = validatePackage(location, true);
        if (auto limit = exceededPluginLimit(validation.manifest.identifier))
            throw Error::pluginLimitReached(*limit);
        const fs::path staged = stagePackageForConfirmation(location);
        const auto stagedValidation = validatePackage(staged, true);
        if (auto limit = exceededPluginLimit(stagedValidation.manifest.identifier))
            throw Error::pluginLimitReached(*limit);
        presentInstallConfirmation(stagedValidation, staged);
    } catch (const std::exception& error) {
        presentPackageError(error);
    }
}

fs::path HalvanaJSONPluginPackageManager::stagePackageForConfirmation(const fs::path& source)
{
    const fs::path folder = stagingDirectoryURL();
    if (!Platform::Paths::ensurePrivateDirectory(folder))
        throw fs::filesystem_error("cannot create the staging folder", folder, std::error_code(EACCES, std::generic_category()));
    const fs::path staged = folder / (uuidText() + ".halvanaplugin");
    if (existsNoFollow(staged) && !removeInside(staged, folder))
        throw fs::filesystem_error("cannot remove", staged, std::error_code(EIO, std::generic_category()));
    copyPackageFolder(source, staged);
    return staged;
}

std::string HalvanaJSONPluginPackageManager::installDetailText(const HalvanaJSONPluginManifest& manifest)
{
    std::string text = "This plugin will run local code and send JSON updates to Halvana. Install plugins only from developers you trust.";
    std::vector<HalvanaJSONPluginPermission> permissions;
    try {
        permissions = validatedPermissions(manifest);
    } catch (const std::exception&) {
    }
    if (permissions.empty())
        return text;
    static const std::map<HalvanaJSONPluginPermission, std::string> names = {
        {HalvanaJSONPluginPermission::microphone, "Microphone"}, {HalvanaJSONPluginPermission::camera, "Camera"},
        {HalvanaJSONPluginPermission::calendar, "Calendar"},     {HalvanaJSONPluginPermission::reminders, "Reminders"},
        {HalvanaJSONPluginPermission::contacts, "Contacts"},     {HalvanaJSONPluginPermission::bluetooth, "Bluetooth"},
        {HalvanaJSONPluginPermission::location, "Location"},     {HalvanaJSONPluginPermission::accessibility, "Accessibility"},
    };
    // English list joining: "A", "A and B", "A, B, and C".
    std::string list;
    for (std::size_t i = 0; i < permissions.size(); ++i) {
        if (i > 0)
            list += permissions.size() == 2 ? " and " : (i + 1 == permissions.size() ? ", and " : ", ");
        list += names.at(permissions[i]);
    }
    return text + "\n\nIt may ask to use: " + list + ".";
}

void HalvanaJSONPluginPackageManager::presentInstallConfirmation(const HalvanaJSONPluginPackageValidation& validation, const fs::path& staged)
{
    const auto& m = validation.manifest;
    bool installed = false;
    for (const auto& p : m_installedPlugins)
        installed = installed || p.identifier == m.identifier;
    std::string action = installed ? "Update" : "Install";
    std::string lowerAction = action;
    std::transform(lowerAction.begin(), lowerAction.end(), lowerAction.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string name = HalvanaJSONPluginText::trimmed(m.name);

    HalvanaJSONPluginInstallConfirmationRequest request;
    request.pluginName = name;
    request.developerName = m.developerName;
    request.version = m.version;
    if (validation.iconURL)
        request.iconSourcePath = validation.iconURL->string();
    request.actionTitle = action;
    request.prompt = "Are you sure you want to " + lowerAction + " \"" + name + "\"?";
    request.detail = installDetailText(m);
    std::weak_ptr<HalvanaJSONPluginPackageManager*> weak = m_self;
    request.confirmAction = [weak, staged] {
        if (auto self = weak.lock(); self && *self)
            (*self)->installConfirmedPackage(staged);
        else
            discardStagedPackage(staged);
    };
    request.cancelAction = [staged] { discardStagedPackage(staged); };
    m_environment.presentConfirmation(std::move(request));
}

void HalvanaJSONPluginPackageManager::discardStagedPackage(const fs::path& staged)
{
    try {
        removeInside(staged, stagingDirectoryURL());
    } catch (const std::exception&) {
    }
}

void HalvanaJSONPluginPackageManager::installConfirmedPackage(const fs::path& staged)
{
    try {
        installPackage(staged);
    } catch (const std::exception& error) {
        presentPackageError(error);
    }
    discardStagedPackage(staged);
}

void HalvanaJSONPluginPackageManager::installPackage(const fs::path& source)
{
    ensurePluginsDirectory();
    const fs::path plugins = fs::weakly_canonical(pluginsDirectoryURL());
    const fs::path working = plugins / ("." + uuidText() + ".installing");
    if (existsNoFollow(working) && !removeInside(working, plugins))
        throw fs::filesystem_error("cannot remove", working, std::error_code(EIO, std::generic_category()));
    copyPackageFolder(source, working);

    fs::path backup;
    bool movedIn = false;
    HalvanaJSONPluginPackageValidation validation;
    HalvanaInstalledJSONPlugin record;
    std::optional<HalvanaInstalledJSONPlugin> previous;
    bool shouldStart = false;
    fs::path destination;
    try {
        const auto workingValidation = validatePackage(working, false);
        const auto& manifest = workingValidation.manifest;
        if (auto limit = exceededPluginLimit(manifest.identifier))
            throw Error::pluginLimitReached(*limit);
        for (const auto& p : m_installedPlugins) {
            if (p.identifier == manifest.identifier) {
                previous = p;
                break;
            }
        }
        record.isEnabled = previous ? previous->isEnabled : true;
        record.autoStart = previous ? previous->autoStart : manifest.autoStart.value_or(true);
        const bool wasRunning = runtimeStatus(manifest.identifier).isRunning();
        shouldStart = record.autoStart || wasRunning;

        destination = plugins / (manifest.identifier + ".halvanaplugin");
        // An update never loses the installed version: the old folder steps
        // aside, the new one moves in, and only then does the old one go.
        if (existsNoFollow(destination)) {
            stopPlugin(manifest.identifier);
            backup = plugins / ("." + uuidText() + ".previous");
            fs::rename(destination, backup); // throws
        }
        try {
            fs::rename(working, destination); // throws
            movedIn = true;
            HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] clearing quarantine after installing plugin=" + manifest.identifier);
            clearQuarantine(destination);
            validation = validatePackage(destination, false);
        } catch (...) {
            if (movedIn)
                removeInside(destination, plugins);
            if (!backup.empty())
                fs::rename(backup, destination);
            movedIn = false;
            throw;
        }
    } catch (...) {
        if (!movedIn)
            removeInside(working, plugins);
        throw;
    }

    const auto& m = validation.manifest;
    record.identifier = m.identifier;
    record.name = HalvanaJSONPluginText::trimmed(m.name);
    record.version = HalvanaJSONPluginText::trimmed(m.version);
    if (m.developerName)
        record.developerName = HalvanaJSONPluginText::trimmed(*m.developerName);
    record.packagePath = destination.string();
    record.executableRelativePath = m.executable;
    record.arguments = m.arguments.value_or(std::vector<std::string>{});
    if (m.icon && !m.icon->empty())
        record.iconRelativePath = m.icon;
    record.settings = m.settings;
    record.packageSHA256 = validation.packageSHA256;
    record.executableSHA256 = validation.executableSHA256;
    record.installedAt = Platform::Scheduler::main().wallNow();
    const auto permissions = validatedPermissions(m);
    if (m.permissions)
        record.permissions = permissions;
    record.lakeSize = validatedLakeSize(m);
    if (m.lake) {
        record.lakeAllowsClick = m.lake->clickLake;
        if (m.lake->glance) {
            record.glanceSymbol = m.lake->glance->systemImage;
            record.glanceIsTemporary = m.lake->glance->temporary;
        }
    }
    upsertInstalledPlugin(record);
    // From here on the new version is installed and recorded; the previous
    // folder is no longer needed.
    if (!backup.empty())
        removeInside(backup, plugins);

    try {
        writeRuntimeSettingsFile(record);
    } catch (const std::exception& error) {
        throw InstalledButIncomplete(record.name + " " + record.version +
                                     " was installed, but its settings file could not be written: " + packageErrorDescription(error));
    }
    mirrorConfiguration(record.identifier, record.isEnabled);
    HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] installed plugin=" + record.identifier + " version=" + record.version);
    if (!record.isEnabled)
        setStatus(record.identifier, HalvanaJSONPluginRuntimeStatus::stopped());
    else if (shouldStart || !previous)
        launchPlugin(record);
    else
        setStatus(record.identifier, HalvanaJSONPluginRuntimeStatus::stopped());
}

void HalvanaJSONPluginPackageManager::mirrorConfiguration(const std::string& identifier, bool enabled)
{
    const std::string stableID = "plugin." + identifier;
    HalvanaJSONPluginConfiguration configuration = jsonPluginConfiguration(stableID);
    configuration.isEnabled = enabled;
    configuration.updatesPerSecond = std::clamp(configuration.updatesPerSecond, 1.0, 30.0);
    auto map = loadJSONPluginConfigurations();
    map[stableID] = configuration;
    saveJSONPluginConfigurations(map);
    if (m_environment.services && m_environment.services->manager) {
        auto* manager = m_environment.services->manager;
        manager->incrementSettingsRevision();
        if (enabled)
            manager->applyConfiguration(stableID);
        else
            manager->removeActivities(stableID);
    }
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
    std::vector<std::string> list = {"/opt/homebrew/bin", "/opt/homebrew/sbin", "/usr/local/bin", "/usr/local/sbin",
                                     "/usr/bin", "/bin", "/usr/sbin", "/sbin",
                                     (fs::path(QDir::homePath().toStdString()) / ".local" / "bin").string()};
    if (inherited) {
        std::size_t start = 0;
        while (start <= inherited->size()) {
            const std::size_t end = std::min(inherited->find(':', start), inherited->size());
            if (end > start)
                list.push_back(inherited->substr(start, end - start));
            start = end + 1;
        }
    }
    std::set<std::string> seen;
    std::string out;
    for (const auto& entry : list) {
        const std::string t = HalvanaJSONPluginText::trimmed(entry);
        if (t.empty() || !seen.insert(t).second)
            continue;
        if (!out.empty())
            out += ':';
        out += entry;
    }
    return out;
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
    for (const auto& [key, json] : effectiveJSONPluginSettingValues(record.identifier, rules)) {
        if (auto value = HalvanaJSONPluginSettingValue::fromJSON(json))
            out.emplace(key, value.value());
    }
    return out;
}

std::map<std::string, std::string> HalvanaJSONPluginPackageManager::processEnvironment(const HalvanaInstalledJSONPlugin& record) const
{
    std::map<std::string, std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // A plug-in draws nothing and speaks only its socket: nothing points it
    // at the user's agents, buses or display.
    env = Platform::Sandbox::withoutSessionAccess(std::move(env));
    std::optional<std::string> inheritedPath;
    if (auto it = env.find("PATH"); it != env.end())
        inheritedPath = it->second;
    env["PATH"] = pluginSearchPath(inheritedPath);
    env["HALVANA_JSON_SOCKET"] = m_environment.services && m_environment.services->broker
                                     ? m_environment.services->broker->path()
                                     : HalvanaJSONPluginBroker::socketPath();
    env["HALVANA_PLUGIN_IDENTIFIER"] = record.identifier;
    env["HALVANA_PLUGIN_PACKAGE"] = record.packagePath;
    env["HALVANA_PLUGIN_SETTINGS_PATH"] = settingsFileURL(record.identifier).string();
    env["HALVANA_PLUGIN_DATA"] = dataDirectoryURL(record.identifier).string();
    env[std::string(HalvanaJSONPluginProtocol::featuresEnvironmentKey)] = HalvanaJSONPluginProtocol::supportedFeaturesEnvironmentValue();

    const auto values = effectiveSettingValues(record);
    bool finite = true;
    nlohmann::json object = nlohmann::json::object();
    for (const auto& definition : record.settings.value_or(std::vector<HalvanaJSONPluginSettingDefinition>{})) {
        auto it = values.find(definition.id);
        if (it == values.end())
            continue;
        const auto& p = it->second.payload;
        std::string text;
        if (const bool* b = std::get_if<bool>(&p))
            text = *b ? "1" : "0";
        else if (const double* d = std::get_if<double>(&p)) {
            text = HalvanaJSONPluginText::numberText(*d);
            finite = finite && std::isfinite(*d);
        } else
            text = std::get<std::string>(p);
        env[definition.environmentVariableName()] = text;
        object[definition.id] = it->second.toJSON();
    }
    if (finite)
        env["HALVANA_PLUGIN_SETTINGS_JSON"] = object.dump();

    if (record.identifier == aiAgentsPluginIdentifier || record.identifier == retiredPluginIdentifier) {
        const auto c = m_aiAgentsConfiguration.limited();
        env["AI_AGENTS_ENABLE_CODEX"] = c.isCodexEnabled ? "1" : "0";
        env["AI_AGENTS_ENABLE_CLAUDE"] = c.isClaudeEnabled ? "1" : "0";
        env["AI_AGENTS_STALE_SECONDS"] = std::to_string(static_cast<long long>(c.staleSeconds));
        env["AI_AGENTS_COMPLETED_VISIBLE_SECONDS"] = std::to_string(static_cast<long long>(c.completedVisibleSeconds));
    }
    return env;
}

void HalvanaJSONPluginPackageManager::clearQuarantine(const fs::path&)
{
    // Files here carry no quarantine mark; nothing to remove.
}

void HalvanaJSONPluginPackageManager::startPlugin(const std::string& identifier)
{
    for (const auto& p : m_installedPlugins) {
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
    try {
        const auto validation = revalidateInstalledPackage(record);
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] clearing quarantine before running plugin=" + identifier);
        clearQuarantine(validation.packageURL);
        writeRuntimeSettingsFile(record);

        const std::string socket = m_environment.services && m_environment.services->broker
                                       ? m_environment.services->broker->path()
                                       : HalvanaJSONPluginBroker::socketPath();
        const auto command = HalvanaJSONPluginSandbox::sandboxedLaunchCommand(
            validation.executableURL, record.arguments, {pluginsDirectoryURL(), dataDirectoryURL(identifier), socket});
        auto environment = processEnvironment(record);
        if (command.sandbox)
            environment["TMPDIR"] = "/tmp"; // its private one
        Platform::Sandbox::LaunchRequest request{command.executable, command.arguments, validation.packageURL,
                                                 std::move(environment), command.sandbox};
        HalvanaJSONPluginLaunchedPluginRegistry* registry =
            m_environment.services && m_environment.services->registry ? m_environment.services->registry
                                                                       : &HalvanaJSONPluginLaunchedPluginRegistry::shared();
        const HalvanaJSONPluginLaunchedIdentity identity{identifier, record.name, validation.packageURL.string(),
                                                         validation.executableURL.string()};
        // The pid is recorded while the new process is still held, so its
        // first connection already finds it.
        auto result = Platform::Sandbox::launch(
            request, [&](pid_t pid) { registry->setIdentity(pid, identity); }, [&](pid_t pid) { registry->removeIdentity(pid); });
        if (auto* failure = std::get_if<std::string>(&result))
            throw std::runtime_error(*failure);
        auto process = std::get<std::shared_ptr<Platform::Sandbox::Process>>(result);
        std::weak_ptr<HalvanaJSONPluginPackageManager*> weak = m_self;
        std::weak_ptr<Platform::Sandbox::Process> weakProcess = process;
        process->setTerminationHandler([weak, weakProcess, identifier, registry](Platform::Sandbox::Process& ended) {
            // On the waiting thread: only the registry, under its lock.
            registry->removeIdentity(ended.pid());
            const int status = ended.terminationStatus();
            Platform::MainQueue::async([weak, weakProcess, identifier, status] {
                if (auto self = weak.lock(); self && *self)
                    (*self)->handlePluginTermination(weakProcess.lock(), status, identifier);
            });
        });
        m_runningProcesses[identifier] = process;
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
    auto it = m_runningProcesses.find(identifier);
    if (it != m_runningProcesses.end()) {
        // The end of an earlier process never overwrites the state of a newer one.
        if (!process || it->second != process)
            return;
        m_runningProcesses.erase(it);
    }
    // A child left behind by the plug-in may still hold its socket: once the
    // plug-in has ended, nothing under its stable ID is trusted any more.
    closeConnections(identifier);
    setStatus(identifier, status == 0 ? HalvanaJSONPluginRuntimeStatus::stopped() : HalvanaJSONPluginRuntimeStatus::crashed(status));
}

void HalvanaJSONPluginPackageManager::closeConnections(const std::string& identifier)
{
    if (!m_environment.services || !m_environment.services->manager)
        return;
    auto* manager = m_environment.services->manager;
    const std::string stableID = "plugin." + identifier;
    std::vector<QUuid> ids;
    if (auto it = manager->connectedClientIDsByStableID().find(stableID); it != manager->connectedClientIDsByStableID().end())
        ids.assign(it->second.begin(), it->second.end());
    manager->removeActivities(stableID);
    for (const auto& id : ids) {
        // The broker closes the socket without reporting it; the manager is
        // told here, with an identity that has the same stable ID.
        if (m_environment.services->broker)
            m_environment.services->broker->disconnect(id);
        HalvanaJSONPluginClientContext client;
        client.id = id;
        client.identity.installedPluginIdentifier = identifier;
        manager->clientDidDisconnect(client);
    }
}

void HalvanaJSONPluginPackageManager::stopPlugin(const std::string& identifier)
{
    if (auto it = m_runningProcesses.find(identifier); it != m_runningProcesses.end()) {
        auto process = it->second;
        process->setTerminationHandler({});
        m_runningProcesses.erase(it);
        const pid_t pid = process->pid();
        HalvanaJSONPluginLaunchedPluginRegistry* registry =
            m_environment.services && m_environment.services->registry ? m_environment.services->registry
                                                                       : &HalvanaJSONPluginLaunchedPluginRegistry::shared();
        registry->removeIdentity(pid);
        closeConnections(identifier);
        process->terminate();
        Platform::Scheduler::main().schedule(Platform::seconds(2.0), [process] {
            if (process->isRunning())
                process->kill();
        });
    }
    setStatus(identifier, HalvanaJSONPluginRuntimeStatus::stopped());
}

void HalvanaJSONPluginPackageManager::stopAllPlugins()
{
    std::vector<std::shared_ptr<Platform::Sandbox::Process>> processes;
    for (auto& [identifier, process] : m_runningProcesses) {
        process->setTerminationHandler({});
        process->terminate();
        processes.push_back(process);
    }
    m_runningProcesses.clear();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    auto anyRunning = [&] {
        return std::any_of(processes.begin(), processes.end(), [](const auto& p) { return p->isRunning(); });
    };
    while (anyRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const auto& process : processes) {
        if (process->isRunning())
            process->kill();
    }
}

void HalvanaJSONPluginPackageManager::setPluginEnabled(bool enabled, const std::string& identifier)
{
    auto list = m_installedPlugins;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.identifier == identifier; });
    if (it == list.end())
        return;
    it->isEnabled = enabled;
    sortIntoCatalogueOrder(list);
    publishInstalledPlugins(std::move(list));
    saveInstalledPlugins();

    const std::string stableID = "plugin." + identifier;
    HalvanaJSONPluginConfiguration configuration = jsonPluginConfiguration(stableID);
    configuration.isEnabled = enabled;
    configuration.updatesPerSecond = std::clamp(configuration.updatesPerSecond, 1.0, 30.0);
    auto map = loadJSONPluginConfigurations();
    map[stableID] = configuration;
    saveJSONPluginConfigurations(map);
    auto* manager = m_environment.services ? m_environment.services->manager : nullptr;
    if (manager)
        manager->incrementSettingsRevision();
    if (enabled) {
        if (manager)
            manager->applyConfiguration(stableID);
        startPlugin(identifier);
    } else {
        if (manager)
            manager->removeActivities(stableID);
        stopPlugin(identifier);
    }
}

void HalvanaJSONPluginPackageManager::updateSettingValue(const HalvanaJSONPluginSettingValue& value, const std::string& key,
                                                        const std::string& identifier)
{
    const bool installed = std::any_of(m_installedPlugins.begin(), m_installedPlugins.end(),
                                       [&](const auto& p) { return p.identifier == identifier; });
    if (!installed) {
        m_environment.beep();
        return;
    }
    const std::string stableID = "plugin." + identifier;
    auto map = loadJSONPluginCustomSettingValues();
    map[stableID][key] = value.toJSON();
    saveJSONPluginCustomSettingValues(map);
    refreshRuntimeSettingsFile(identifier);
}

Platform::TaskHandle HalvanaJSONPluginPackageManager::autoStartPluginsAfterDelay()
{
    std::weak_ptr<HalvanaJSONPluginPackageManager*> weak = m_self;
    return Platform::Scheduler::main().schedule(Platform::seconds(0.5), [weak] {
        auto self = weak.lock();
        if (!self || !*self)
            return;
        const auto list = (*self)->m_installedPlugins;
        for (const auto& record : list) {
            if (record.isEnabled && record.autoStart)
                (*self)->launchPlugin(record);
        }
    });
}

// ---- Settings file and the agents plug-in ----------------------------------

void HalvanaJSONPluginPackageManager::writeRuntimeSettingsFile(const HalvanaInstalledJSONPlugin& record)
{
    const fs::path folder = pluginsDirectoryURL() / ".settings";
    fs::create_directories(folder); // throws
    ::chmod(folder.c_str(), 0700);
    HalvanaJSONPluginRuntimeSettingsFile file{1, record.identifier, effectiveSettingValues(record)};
    const std::string bytes = file.toJSON().dump();
    const fs::path target = settingsFileURL(record.identifier);
    const fs::path temporary = folder / ("." + record.identifier + "." + uuidText() + ".tmp");
    {
        // Private to the user (the values may hold keys), created fresh, and
        // on disk before it replaces the old file.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            throw fs::filesystem_error("cannot create", temporary, std::error_code(errno, std::generic_category()));
        std::size_t written = 0;
        int err = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                err = errno;
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        if (err == 0 && ::fsync(fd) != 0)
            err = errno;
        if (::close(fd) != 0 && err == 0)
            err = errno;
        if (err != 0) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw fs::filesystem_error("cannot write", temporary, std::error_code(err, std::generic_category()));
        }
    }
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary);
        throw fs::filesystem_error("cannot replace", target, ec);
    }
}

void HalvanaJSONPluginPackageManager::refreshRuntimeSettingsFile(const std::string& identifier)
{
    auto it = std::find_if(m_installedPlugins.begin(), m_installedPlugins.end(), [&](const auto& p) { return p.identifier == identifier; });
    if (it == m_installedPlugins.end())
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

HalvanaAIAgentsPluginConfiguration HalvanaJSONPluginPackageManager::loadAIAgentsConfiguration()
{
    if (auto data = defaults().dataValue(aiAgentsConfigurationKey)) {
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
    defaults().setData(aiAgentsConfigurationKey, m_aiAgentsConfiguration.limited().toJSON().dump());
}

void HalvanaJSONPluginPackageManager::restartRunningAIAgentsPlugins()
{
    std::vector<std::string> identifiers;
    for (const auto& p : m_installedPlugins) {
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
    auto it = std::find_if(m_installedPlugins.begin(), m_installedPlugins.end(), [&](const auto& p) { return p.identifier == identifier; });
    if (it == m_installedPlugins.end())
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
    for (const auto& p : m_installedPlugins) {
        if (p.identifier != identifier)
            list.push_back(p);
    }
    publishInstalledPlugins(std::move(list));
    removeStatus(identifier);
    saveInstalledPlugins();
    if (m_environment.services && m_environment.services->permissionManager) {
        auto* permissions = m_environment.services->permissionManager;
        auto decisions = permissions->loadDecisions();
        if (decisions.erase(identifier))
            permissions->saveDecisions(decisions);
    }
    if (m_environment.services && m_environment.services->lakeManager)
        m_environment.services->lakeManager->removeLakeContentForPlugin(identifier);
    forgetClient(record.stableClientID());
}

void HalvanaJSONPluginPackageManager::revealPlugin(const std::string& identifier)
{
    for (const auto& p : m_installedPlugins) {
        if (p.identifier == identifier) {
            m_environment.revealFolder(p.packagePath);
            return;
        }
    }
    m_environment.beep();
}
