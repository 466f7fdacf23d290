/*
 * Turns an installed plug-in record into a running process and keeps the shown status in step with
 * it. Starts by identifier, by auto-start and after the user's consent all go through launch(),
 * which checks the slot, the enabled flag and a process already running, then the package on disk,
 * writes the settings file, and only then launches. Without a sandbox, launch() ends in a question
 * unless these exact contents were approved; the confirm action stores the approval and comes back
 * through start(). The end of a process arrives later in handleTermination(). Callbacks reach the
 * launcher through m_self, so they do nothing once it is gone.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginLauncher.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginFolders.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstalledList.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageError.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackagePresenter.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRules.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRuntime.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginRuntimeSettings.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginRuntimeStatuses.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginSandbox.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginUnsandboxedApprovals.h"

#include <cstring>
#include <stdexcept>

namespace fs = std::filesystem;
using Error = HalvanaJSONPluginPackageError;
namespace Folders = HalvanaJSONPluginFolders;

HalvanaJSONPluginRuntimeStatus blockedRuntimeStatus(const std::exception& error)
{
    std::string text = packageErrorDescription(error);
    if (auto suggestion = packageErrorRecoverySuggestion(error))
        text += "\n" + *suggestion;
    return HalvanaJSONPluginRuntimeStatus::blocked(std::move(text));
}

// m_self is declared last, so it is destroyed first: by the time m_processes is torn down, the
// weak pointers held by callbacks no longer lock.
HalvanaJSONPluginLauncher::HalvanaJSONPluginLauncher(Services services)
    : m_services(services),
      m_processes(services.runtime.registry(), services.scheduler),
      m_self(std::make_shared<HalvanaJSONPluginLauncher*>(this))
{
}

// A callback that has already locked m_self keeps the shared pointer alive past this destructor.
// Clearing the pointer inside lets it see null instead of a launcher that no longer exists, which
// is why callbacks test both `self` and `*self`.
HalvanaJSONPluginLauncher::~HalvanaJSONPluginLauncher() { *m_self = nullptr; }

// Empty means the record may run. With no slot plug-in at all, every record is blocked, since only
// a match with the slot's identifier lets one through.
std::optional<std::string> HalvanaJSONPluginLauncher::runBlockReason(const HalvanaInstalledJSONPlugin& record) const
{
    const auto slot = m_services.list.slotPlugin();
    if (slot && slot->identifier == record.identifier)
        return std::nullopt;
    return std::string("Halvana Tessaro can run only one installed plugin.");
}

// Reads the package from disk again and holds it against what the record says was installed.
// Throws instead of returning a verdict, so launch() turns a mismatch into a blocked status and
// isUnsandboxedStartApproved() turns it into false.
HalvanaJSONPluginPackageValidation HalvanaJSONPluginLauncher::revalidate(const HalvanaInstalledJSONPlugin& record) const
{
    std::error_code ec;
    // Both paths are resolved through symbolic links before they are compared, so a link in the
    // plug-ins folder that leads elsewhere counts as outside it.
    const fs::path managed = fs::weakly_canonical(Folders::plugins().lexically_normal(), ec);
    const fs::path package = fs::weakly_canonical(fs::path(record.packagePath).lexically_normal(), ec);
    if (ec || !Folders::isInsideFolder(package, managed))
        throw Error(Error::Kind::packageOutsideManagedFolder);
    auto validation = validatePluginPackage(package, false);
    // A record without a package digest is compared by identifier and executable digest alone;
    // with one, the whole package must match as well.
    if (validation.manifest.identifier != record.identifier || validation.executableSHA256 != record.executableSHA256 ||
        (record.packageSHA256 && !digestsMatch(*record.packageSHA256, validation.packageSHA256)))
        throw Error(Error::Kind::executableChangedAfterInstall);
    return validation;
}

// Only shows the question and returns. The start happens, if at all, in the confirm action, which
// may run long after this call, so that action holds copies of the strings it needs and no
// reference to the record.
void HalvanaJSONPluginLauncher::askUnsandboxedStart(const HalvanaInstalledJSONPlugin& record, const std::string& notice,
                                                    const std::string& consentSHA256)
{
    const auto icon = installedPluginIconURL(record);
    HalvanaJSONPluginInstallConfirmationRequest request = unsandboxedStartRequest(
        "plugin", HalvanaJSONPluginPackageRules::trimmed(record.name), record.identifier, record.packagePath,
        record.developerName, record.version,
        icon ? std::optional(icon->string()) : std::nullopt, notice);
    std::weak_ptr<HalvanaJSONPluginLauncher*> weak = m_self;
    const std::string identifier = record.identifier;
    const std::string executable = record.executableSHA256;
    request.confirmAction = [weak, identifier, executable, consentSHA256] {
        auto self = weak.lock();
        if (!self || !*self)
            return;
        // Only the package that was asked about: the start checks its
        // contents again and asks anew when they changed meanwhile.
        HalvanaJSONPluginLauncher& launcher = **self;
        const auto plugins = launcher.m_services.list.plugins();
        for (const auto& p : plugins) {
            // The record may have been removed or replaced while the question was open. Unless one
            // with the same identifier and the same executable digest is still installed, the
            // answer is dropped and nothing is approved.
            if (p.identifier == identifier && digestsMatch(p.executableSHA256, executable)) {
                // The approval has to be stored before start(), because launch() looks it up again
                // and would otherwise ask the same question once more.
                launcher.m_services.approvals.approve(identifier, consentSHA256);
                launcher.start(identifier);
            }
        }
    };
    request.cancelAction = [] {};
    m_services.presenter.askUnsandboxedStart(std::move(request));
}

Platform::Sandbox::UnsandboxedStart HalvanaJSONPluginLauncher::prepareUnsandboxedStart(
    const HalvanaJSONPluginPackageValidation& validation)
{
    auto prepared = Platform::Sandbox::prepareUnsandboxedStart(validation.packageURL, validation.executableURL);
    // The result holds either the prepared start or a text saying why there is none. The text
    // becomes an exception, so callers handle it together with the failures of revalidate().
    if (auto* why = std::get_if<std::string>(&prepared))
        throw std::runtime_error("The plugin cannot start without the sandbox: " + *why + ".");
    return std::move(std::get<Platform::Sandbox::UnsandboxedStart>(prepared));
}

// Goes through the same steps as the unsandboxed part of launch(), but asks nothing and changes no
// status. A package that is missing, changed or unreadable gives false, as does one the user has
// not agreed to.
bool HalvanaJSONPluginLauncher::isUnsandboxedStartApproved(const HalvanaInstalledJSONPlugin& record) const
{
    try {
        const auto start = prepareUnsandboxedStart(revalidate(record));
        return digestsMatch(start.executable.sha256(), record.executableSHA256) &&
               m_services.approvals.isApproved(record.identifier, start.consentSHA256);
    } catch (const std::exception&) {
        return false;
    }
}

void HalvanaJSONPluginLauncher::start(const std::string& identifier)
{
    // The record is looked up at the moment of the start, so a start that follows a consent works
    // on what is installed now, not on what was installed when the question came up.
    if (const auto* record = m_services.list.find(identifier)) {
        launch(*record);
        return;
    }
    m_services.statuses.set(identifier, blockedRuntimeStatus(Error(Error::Kind::notInstalled)));
    HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] blocked plugin=" + identifier + ": not installed");
}

// Leaves a status behind on each way out: blocked, stopped or running. A failure inside the try
// block is shown as blocked and logged rather than passed on, so a caller looping over records can
// go on to the next one.
void HalvanaJSONPluginLauncher::launch(const HalvanaInstalledJSONPlugin& record)
{
    auto& statuses = m_services.statuses;
    const std::string identifier = record.identifier;
    // The slot comes before the enabled flag, so a disabled plug-in outside the slot is shown as
    // blocked and not as stopped.
    if (auto reason = runBlockReason(record)) {
        statuses.set(identifier, HalvanaJSONPluginRuntimeStatus::blocked(*reason));
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] Tessaro blocked plugin=" + identifier + ": " + *reason);
        return;
    }
    if (!record.isEnabled) {
        statuses.set(identifier, HalvanaJSONPluginRuntimeStatus::stopped());
        return;
    }
    // Launching a plug-in that already runs starts no second process; it only puts the running
    // status back with the current pid.
    if (auto process = running(identifier); process && process->isRunning()) {
        statuses.set(identifier, HalvanaJSONPluginRuntimeStatus::running(process->pid()));
        return;
    }
    try {
        const auto validation = revalidate(record);
        // Written ahead of the launch so that the new process finds current settings. It also
        // comes before the consent question, so the file is written even when this call ends in
        // asking.
        m_services.settings.writeSettingsFile(record);
        // Without the sandbox the plug-in can do all the user can: it runs so
        // only once the user said yes to this package as it is now, and what
        // runs is the copy of the executable that was hashed.
        std::shared_ptr<const Platform::Sandbox::SealedExecutable> sealed;
        if (const auto notice = HalvanaJSONPluginSandbox::unsandboxedNotice()) {
            auto start = prepareUnsandboxedStart(validation);
            // revalidate() hashed the file on disk, and the sealed copy was read after that.
            // Comparing the copy's own digest catches an executable swapped between the two reads.
            if (!digestsMatch(start.executable.sha256(), record.executableSHA256))
                throw Error(Error::Kind::executableChangedAfterInstall);
            // The approval belongs to an identifier together with a consent digest. When the
            // digest differs from the approved one, the earlier yes no longer counts and the user
            // is asked again.
            if (!m_services.approvals.isApproved(identifier, start.consentSHA256)) {
                statuses.set(identifier, HalvanaJSONPluginRuntimeStatus::blocked(*notice + "\nNot started until you allow it."));
                HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] asking before starting plugin=" + identifier + " without the sandbox");
                askUnsandboxedStart(record, *notice, start.consentSHA256);
                return;
            }
            sealed = std::make_shared<const Platform::Sandbox::SealedExecutable>(std::move(start.executable));
        }

        const std::string socket = m_services.runtime.socketPath();
        // The plug-ins folder, this plug-in's data folder and the socket are handed over here; the
        // command that comes back decides whether a sandbox is used, and the lines below follow
        // it.
        const auto command = HalvanaJSONPluginSandbox::sandboxedLaunchCommand(
            validation.executableURL, record.arguments, {Folders::plugins(), Folders::data(identifier), socket});
        auto environment = m_services.settings.processEnvironment(record);
        if (command.sandbox)
            environment["TMPDIR"] = "/tmp"; // its private one
        Platform::Sandbox::LaunchRequest request{command.executable, command.arguments, validation.packageURL,
                                                 std::move(environment), command.sandbox};
        // The sealed copy is passed on only when the command has no sandbox. It is also null when
        // there was no unsandboxed notice, as nothing was sealed then.
        request.sealedProgram = command.sandbox ? nullptr : sealed;
        const HalvanaJSONPluginLaunchedIdentity identity{identifier, record.name, validation.packageURL.string(),
                                                         validation.executableURL.string()};
        std::weak_ptr<HalvanaJSONPluginLauncher*> weak = m_self;
        auto process = m_processes.launch(identifier, request, identity,
                                          [weak, identifier](const std::shared_ptr<Platform::Sandbox::Process>& ended, int status,
                                                             bool bySignal) {
                                              // The process can end after the launcher has been
                                              // destroyed; in that case its end is dropped without
                                              // a log line or a status.
                                              if (auto self = weak.lock(); self && *self)
                                                  (*self)->handleTermination(ended, status, bySignal, identifier);
                                          });
        statuses.set(identifier, HalvanaJSONPluginRuntimeStatus::running(process->pid()));
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] started plugin=" + identifier + " pid=" + std::to_string(process->pid()));
    } catch (const std::exception& error) {
        statuses.set(identifier, blockedRuntimeStatus(error));
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] failed to start plugin=" + identifier + ": " + packageErrorLogText(error));
    }
}

// Called when a launched process has ended. When another process is registered under the
// identifier, forget() refuses this one and nothing below runs, so the newer process keeps its
// status and its connections.
void HalvanaJSONPluginLauncher::handleTermination(const std::shared_ptr<Platform::Sandbox::Process>& process, int status,
                                                  bool bySignal, const std::string& identifier)
{
    // The end of an earlier process never overwrites the state of a newer one.
    if (m_processes.running(identifier) && !m_processes.forget(identifier, process))
        return;
    HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] stopped plugin=" + identifier +
                              (process ? " pid=" + std::to_string(process->pid()) : std::string()) + ": " +
                              Platform::Sandbox::processEndText(status, bySignal));
    // A child left behind by the plug-in may still hold its socket: once the
    // plug-in has ended, nothing under its stable ID is trusted any more.
    m_services.runtime.closeConnections(identifier);
    // Only a plain exit with status 0 counts as stopped. Exit status 1 is shown as crashed, and so
    // is an end by signal, whatever the status says.
    m_services.statuses.set(identifier, status == 0 && !bySignal ? HalvanaJSONPluginRuntimeStatus::stopped()
                                                                 : HalvanaJSONPluginRuntimeStatus::crashed(status, bySignal));
}

// Sets the stopped status even when nothing was running, so a blocked or crashed status is
// replaced too. Connections are closed only when there was a process to end.
void HalvanaJSONPluginLauncher::stop(const std::string& identifier)
{
    // Taken before the stop, because the log line below still needs the pid afterwards.
    const auto process = m_processes.running(identifier);
    if (m_processes.stop(identifier)) {
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] stopped plugin=" + identifier + " pid=" + std::to_string(process->pid()) +
                                  ": asked to end");
        m_services.runtime.closeConnections(identifier);
    }
    m_services.statuses.set(identifier, HalvanaJSONPluginRuntimeStatus::stopped());
}

Platform::TaskHandle HalvanaJSONPluginLauncher::autoStartAfterDelay(std::function<bool()> mayStart)
{
    std::weak_ptr<HalvanaJSONPluginLauncher*> weak = m_self;
    return m_services.scheduler.schedule(Platform::seconds(0.5), [weak, mayStart = std::move(mayStart)] {
        auto self = weak.lock();
        // The launcher is checked first, so `mayStart` is not called once the launcher is gone. An
        // empty `mayStart` counts as yes.
        if (!self || !*self || (mayStart && !mayStart()))
            return;
        (*self)->autoStartNow();
    });
}

// Each record goes through the full launch(), so one flagged for auto-start but outside the slot
// is shown as blocked rather than skipped in silence.
void HalvanaJSONPluginLauncher::autoStartNow()
{
    const auto list = m_services.list.plugins();
    for (const auto& record : list) {
        if (record.isEnabled && record.autoStart)
            launch(record);
    }
}

// An unknown identifier is ignored, unlike in start(), which reports it as blocked. Success leaves
// the status as it was.
void HalvanaJSONPluginLauncher::refreshSettingsFile(const std::string& identifier)
{
    const auto* record = m_services.list.find(identifier);
    if (!record)
        return;
    try {
        m_services.settings.writeSettingsFile(*record);
    } catch (const std::exception& error) {
        // A plug-in that runs is never shown as blocked.
        if (auto process = running(identifier); !(process && process->isRunning()))
            m_services.statuses.set(identifier, blockedRuntimeStatus(error));
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] blocked plugin=" + identifier + ": settings file write failed: " +
                                  packageErrorLogText(error));
    }
}
