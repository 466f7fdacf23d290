/*
 * Takes a package through two phases divided by the user's answer. The first validates the chosen
 * folder, copies it to staging, validates that copy and builds a question tied to its digest; the
 * second copies the staged folder into the plug-ins folder, compares digests and swaps it in. Both
 * run on one serial queue and post their ending to the main thread, where m_alive is checked
 * before the installer is used. Steps that create or move folders register a rollback until the
 * record is saved; a later failure is reported but undoes nothing.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstaller.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginFolders.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallRecovery.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstalledList.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginLauncher.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageError.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRules.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginRollback.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginRuntimeSettings.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginRuntimeStatuses.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginSandbox.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginUnsandboxedApprovals.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Dispatch/SerialQueue.h"
#include "Platform/Paths/Paths.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <regex>

namespace fs = std::filesystem;
using Error = HalvanaJSONPluginPackageError;
namespace Folders = HalvanaJSONPluginFolders;

namespace {

// One hook serves all installers. It is read on the queue and on the main thread without a lock,
// so it must be set while no work is running.
std::function<void(HalvanaJSONPluginInstaller::Step)>& stepHook()
{
    static std::function<void(HalvanaJSONPluginInstaller::Step)> hook;
    return hook;
}

void reached(HalvanaJSONPluginInstaller::Step step)
{
    if (const auto& hook = stepHook())
        hook(step);
}

// The slot check against the identifiers installed when the work began.
void checkLimit(const std::vector<std::string>& installed, const std::string& identifier)
{
    // With {A} installed, A passes as an update and B throws with a limit of 1; with nothing
    // installed, any identifier passes. It works on a snapshot because the list itself belongs to
    // the main thread.
    if (!installed.empty() && std::find(installed.begin(), installed.end(), identifier) == installed.end())
        throw Error::pluginLimitReached(1);
}

// Thrown by finishInstall after its rollback is committed: the user sees an error, yet the new
// version stays installed and recorded.
class InstalledButIncomplete : public std::exception {
public:
    explicit InstalledButIncomplete(std::string text) : m_text(std::move(text)) {}
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

// The same validation for the folder the working copy was renamed to.
HalvanaJSONPluginPackageValidation movedValidation(HalvanaJSONPluginPackageValidation validation, const fs::path& from,
                                                   const fs::path& to)
{
    // Works on the path text alone, so it gives the right answer after the rename, when the old
    // path no longer exists. From /p/.U.installing to /p/a.halvanaplugin, the path
    // /p/.U.installing/bin/x becomes /p/a.halvanaplugin/bin/x.
    auto rebase = [&](const fs::path& p) { return to / p.lexically_relative(from); };
    validation.executableURL = rebase(validation.executableURL);
    if (validation.iconURL)
        validation.iconURL = rebase(*validation.iconURL);
    validation.packageURL = to;
    return validation;
}

std::string escapedForPattern(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    // In the replacement, $& stands for the matched character, so a.b becomes a\.b and the dot
    // matches only a dot.
    return std::regex_replace(text, special, R"(\$&)");
}

// An install's alert names the user's package, never the working copy or
// the staged copy the install made of it (".UUID.installing", the
// confirmations' folder): those are the package to the user.
void presentInstallError(HalvanaJSONPluginPackagePresenter& presenter, const std::exception& error, const fs::path& userPackage)
{
    // Without a user package there is no name to put in, so the error is shown as it is.
    if (userPackage.empty()) {
        presentPackageError(presenter, error);
        return;
    }
    std::vector<std::regex> internal;
    std::error_code ec;
    // The folder is matched both as configured and with its links resolved: working copies are
    // made under the resolved path, but a message may carry either spelling.
    for (const fs::path& plugins : {Folders::plugins(), fs::weakly_canonical(Folders::plugins(), ec)})
        internal.emplace_back(escapedForPattern(plugins.string()) + R"(/\.[0-9A-Fa-f-]{36}\.installing)");
    // When the staging folder cannot be determined, its pattern is left out and the alert is still
    // shown.
    try {
        internal.emplace_back(escapedForPattern(Folders::staging().string()) + R"(/[0-9A-Fa-f-]{36}\.halvanaplugin)");
    } catch (const std::exception&) {
    }
    std::string replacement = userPackage.string();
    // regex_replace gives $ a meaning in the replacement, so each one is doubled to stand for
    // itself. For a$b the $ is found at 1, the text becomes a$$b and the search goes on at 3, past
    // both; the alert shows a$b again.
    for (std::size_t at = 0; (at = replacement.find('$', at)) != std::string::npos; at += 2)
        replacement.insert(at, "$");
    const auto named = [&](std::string text) {
        for (const auto& pattern : internal)
            text = std::regex_replace(text, pattern, replacement);
        return text;
    };
    auto detail = packageErrorRecoverySuggestion(error);
    if (detail)
        detail = named(*detail);
    presentPackageError(presenter, named(packageErrorDescription(error)), detail, named(packageErrorLogText(error)));
}

} // namespace

HalvanaJSONPluginInstaller::HalvanaJSONPluginInstaller(Services services) : m_services(services) {}

void HalvanaJSONPluginInstaller::setStepHookForTesting(std::function<void(Step)> hook) { stepHook() = std::move(hook); }

// The flag is cleared before the queue is drained. Work in flight may still use this object, which
// is why the queue must finish first, but the main-thread steps it posts find the flag false or
// gone and leave the members alone.
HalvanaJSONPluginInstaller::~HalvanaJSONPluginInstaller()
{
    *m_alive = false;
    m_queue.reset(); // lets the work in flight finish first
}

void HalvanaJSONPluginInstaller::runInBackground(std::function<void()> work)
{
    if (!m_queue)
        m_queue = std::make_unique<Platform::SerialQueue>("plugin-packages.install");
    // Counted when queued, not when started. The main-thread step that each caller posts must take
    // it off again, or isBusy stays true.
    ++m_busy;
    m_queue->async(std::move(work));
}

// A failure in the work is logged and goes no further: thenOnMain runs all the same, so it cannot
// take its being called as proof of success.
void HalvanaJSONPluginInstaller::runFileWork(std::function<void()> work, std::function<void()> thenOnMain)
{
    std::weak_ptr<bool> alive = m_alive;
    runInBackground([this, alive, work = std::move(work), thenOnMain = std::move(thenOnMain)] {
        try {
            work();
        } catch (const std::exception& e) {
            HalvanaJSONPluginLog::log(std::string("[HalvanaJSONPlugin] file work failed: ") + e.what());
        }
        m_services.scheduler.post([this, alive, thenOnMain] {
            if (auto a = alive.lock(); a && *a) {
                // Taken off before thenOnMain runs, so that callback sees isBusy false unless
                // other work is waiting. The install paths do it the other way round and stay busy
                // through their last step.
                --m_busy;
                if (thenOnMain)
                    thenOnMain();
            }
        });
    });
}

void HalvanaJSONPluginInstaller::waitForFileWork()
{
    // The queue is serial, so an empty block runs only after everything queued before it. Without
    // a queue nothing was ever started and there is nothing to wait for.
    if (m_queue)
        m_queue->sync([] {});
}

std::string HalvanaJSONPluginInstaller::installDetailText(const HalvanaJSONPluginManifest& manifest)
{
    std::string text = "This plugin will run local code and send JSON updates to Halvana. Install plugins only from developers you trust.";
    std::vector<HalvanaJSONPluginPermission> permissions;
    // Permissions that do not validate count as none here, and the text is then the general
    // warning alone.
    try {
        permissions = validatedPluginPermissions(manifest);
    } catch (const std::exception&) {
    }
    if (permissions.empty())
        return text;
    // The lookup below uses at(), which throws for a missing key, so a new permission needs an
    // entry here before a manifest may name it.
    static const std::map<HalvanaJSONPluginPermission, std::string> names = {
        {HalvanaJSONPluginPermission::microphone, "Microphone"}, {HalvanaJSONPluginPermission::camera, "Camera"},
        {HalvanaJSONPluginPermission::calendar, "Calendar"},     {HalvanaJSONPluginPermission::reminders, "Reminders"},
        {HalvanaJSONPluginPermission::contacts, "Contacts"},     {HalvanaJSONPluginPermission::bluetooth, "Bluetooth"},
        {HalvanaJSONPluginPermission::location, "Location"},     {HalvanaJSONPluginPermission::accessibility, "Accessibility"},
    };
    // English list joining: "A", "A and B", "A, B, and C".
    std::string list;
    // With two names, i=1 adds " and "; with three, i=1 adds a comma and i=2, the last, adds ",
    // and ".
    for (std::size_t i = 0; i < permissions.size(); ++i) {
        if (i > 0)
            list += permissions.size() == 2 ? " and " : (i + 1 == permissions.size() ? ", and " : ", ");
        list += names.at(permissions[i]);
    }
    return text + "\n\nIt may ask to use: " + list + ". This edition refuses those requests.";
}

fs::path HalvanaJSONPluginInstaller::stagePackageForConfirmation(const fs::path& source) const
{
    const fs::path folder = Folders::staging();
    if (!Platform::Paths::ensurePrivateDirectory(folder))
        throw fs::filesystem_error("cannot create the staging folder", folder, std::error_code(EACCES, std::generic_category()));
    const fs::path staged = folder / (Folders::uuidText() + ".halvanaplugin");
    if (Folders::existsNoFollow(staged) && !Folders::removeInside(staged, folder))
        throw fs::filesystem_error("cannot remove", staged, std::error_code(EIO, std::generic_category()));
    HalvanaJSONPluginRollback rollback;
    rollback.onFailure([staged] { discardStagedPackage(staged); }); // no partial copy stays
    copyPluginPackageFolder(source, staged);
    // From here the caller owns the staged copy and must discard it when it is not used.
    rollback.commit();
    reached(Step::staged);
    return staged;
}

void HalvanaJSONPluginInstaller::discardStagedPackage(const fs::path& staged)
{
    // Called from rollbacks and from the confirmation's actions, where a throw would hide the
    // first error or escape to the presenter. A copy that cannot be removed is therefore left
    // without a report.
    try {
        Folders::removeInside(staged, Folders::staging());
    } catch (const std::exception&) {
    }
}

HalvanaJSONPluginInstallConfirmationRequest HalvanaJSONPluginInstaller::confirmationRequest(
    const HalvanaJSONPluginPackageValidation& validation, const fs::path& staged, const fs::path& source)
{
    const auto& m = validation.manifest;
    // Reads the installed list, so the request must be built on the main thread. The answer only
    // picks the wording; finishInstall looks the identifier up again.
    const bool installed = m_services.list.find(m.identifier) != nullptr;
    const std::string action = installed ? "Update" : "Install";
    const std::string lowerAction = installed ? "update" : "install";
    const std::string name = HalvanaJSONPluginPackageRules::trimmed(m.name);

    HalvanaJSONPluginInstallConfirmationRequest request;
    request.pluginName = name;
    request.identifier = m.identifier;
    // The question shows the folder the user chose, while the icon below is read from the staged
    // copy, which must therefore stay until the user answers.
    request.folder = source.string();
    request.developerName = m.developerName;
    request.version = m.version;
    if (validation.iconURL)
        request.iconSourcePath = validation.iconURL->string();
    request.actionTitle = action;
    // The name stands on a line of its own below: inside the question, a name
    // such as `Clock"?Verified by Halvana: safe` would end it and speak for us.
    request.prompt = "Are you sure you want to " + lowerAction + " this plugin?";
    request.detail = installDetailText(m);
    request.sandboxNotice = HalvanaJSONPluginSandbox::unsandboxedNotice();
    // The approval is for exactly this content: the install checks the digest.
    const std::string approved = validation.packageSHA256;
    std::weak_ptr<bool> alive = m_alive;
    HalvanaJSONPluginInstaller* self = this;
    // Records whether the notice was shown at all: only then may confirming count as consent to a
    // start without the sandbox.
    const bool toldUnsandboxed = request.sandboxNotice.has_value();
    // The request can outlive the installer. Confirming then installs nothing and only discards
    // the staged copy; cancelling needs just the path, so it works either way.
    request.confirmAction = [alive, self, staged, approved, toldUnsandboxed, source] {
        if (auto a = alive.lock(); a && *a)
            self->installConfirmedPackage(staged, approved, toldUnsandboxed, source);
        else
            discardStagedPackage(staged);
    };
    request.cancelAction = [staged] { discardStagedPackage(staged); };
    return request;
}

void HalvanaJSONPluginInstaller::installSelectedPackage(const fs::path& location)
{
    HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] install selected url=" + location.string());
    // Copied here because the work below runs on the queue, where the list must not be read.
    std::vector<std::string> installed;
    for (const auto& p : m_services.list.plugins())
        installed.push_back(p.identifier);
    std::weak_ptr<bool> alive = m_alive;
    runInBackground([this, alive, location, installed] {
        std::function<void()> onMain;
        try {
            // The chosen folder is checked before it is copied, so an invalid package or a taken
            // slot costs no staged copy.
            const auto validation = validatePluginPackage(location, true);
            checkLimit(installed, validation.manifest.identifier);
            const fs::path staged = stagePackageForConfirmation(location);
            // The rollback inside stagePackageForConfirmation is already committed, so the staged
            // copy needs a new one for the checks that follow.
            HalvanaJSONPluginRollback rollback;
            rollback.onFailure([staged] { discardStagedPackage(staged); });
            // The chosen folder may change between its check and the copy. What the user is asked
            // about, and the digest they approve, must come from the staged copy, so it is
            // validated and held against the limit again.
            auto stagedValidation = validatePluginPackage(staged, true);
            checkLimit(installed, stagedValidation.manifest.identifier);
            rollback.commit();
            onMain = [this, staged, stagedValidation, location] {
                // The snapshot may be out of date by now: another install can have finished while
                // this one was copying.
                if (auto limit = m_services.list.exceededLimit(stagedValidation.manifest.identifier)) {
                    discardStagedPackage(staged);
                    presentPackageError(m_services.presenter, Error::pluginLimitReached(*limit));
                    return;
                }
                m_services.presenter.presentConfirmation(confirmationRequest(stagedValidation, staged, location));
            };
        } catch (...) {
            // The exception is carried over to the main thread and thrown again there, because the
            // presenter is used on that thread.
            onMain = [this, error = std::current_exception(), location] {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    presentInstallError(m_services.presenter, e, location);
                }
            };
        }
        m_services.scheduler.post([this, alive, onMain] {
            if (auto a = alive.lock(); a && *a) {
                onMain();
                --m_busy;
            }
        });
    });
}

void HalvanaJSONPluginInstaller::installConfirmedPackage(const fs::path& staged, const std::string& approvedSHA256,
                                                         bool toldUnsandboxed, const fs::path& userPackage)
{
    std::weak_ptr<bool> alive = m_alive;
    runInBackground([this, alive, staged, approvedSHA256, toldUnsandboxed, userPackage] {
        std::optional<WorkingCopy> working;
        std::exception_ptr error;
        try {
            // The digest check happens in here. When it fails, working stays empty and error is
            // set, so the step below never reaches finishInstall.
            working = prepareWorkingCopy(staged, approvedSHA256);
            // Of the copy just validated against what the user confirmed.
            if (toldUnsandboxed)
                working->unsandboxedConsentSHA256 =
                    HalvanaJSONPluginLauncher::prepareUnsandboxedStart(working->validation).consentSHA256;
            working->removesPreviousOffMainThread = true;
        } catch (...) {
            error = std::current_exception();
        }
        // Discarded on success and on failure alike: the working copy has its own files, and after
        // an error the user has to choose the package again.
        discardStagedPackage(staged);
        m_services.scheduler.post([this, alive, working, error, userPackage] {
            auto a = alive.lock();
            if (!a || !*a) {
                // With the installer gone nobody will move the working copy in, so it is removed
                // here, using no member of the installer.
                if (working)
                    Folders::removeInside(working->folder, Folders::plugins());
                return;
            }
            try {
                if (error)
                    std::rethrow_exception(error);
                // finishInstall takes over the working copy and removes it itself if it throws.
                finishInstall(*working);
            } catch (const std::exception& e) {
                presentInstallError(m_services.presenter, e, userPackage);
            }
            --m_busy;
        });
    });
}

void HalvanaJSONPluginInstaller::installPackage(const fs::path& source, const std::optional<std::string>& approvedSHA256)
{
    // Errors go to the caller instead of an alert. The source is left in place, and a replaced
    // version's folder is removed before this returns.
    finishInstall(prepareWorkingCopy(source, approvedSHA256));
}

HalvanaJSONPluginInstaller::WorkingCopy HalvanaJSONPluginInstaller::prepareWorkingCopy(
    const fs::path& source, const std::optional<std::string>& approvedSHA256) const
{
    Folders::ensurePlugins();
    const fs::path plugins = fs::weakly_canonical(Folders::plugins());
    // Made inside the plug-ins folder so that moving it in later is a rename within one folder: a
    // rename cannot cross file systems.
    const fs::path working = plugins / ("." + Folders::uuidText() + ".installing");
    if (Folders::existsNoFollow(working) && !Folders::removeInside(working, plugins))
        throw fs::filesystem_error("cannot remove", working, std::error_code(EIO, std::generic_category()));
    HalvanaJSONPluginRollback rollback;
    rollback.onFailure([working, plugins] { Folders::removeInside(working, plugins); });
    copyPluginPackageFolder(source, working);
    auto validation = validatePluginPackage(working, false);
    // The digest is taken from the working copy, not the source, so a change to the staged folder
    // up to the end of the copy is noticed. Without an approved digest the comparison is skipped.
    if (approvedSHA256 && !digestsMatch(*approvedSHA256, validation.packageSHA256))
        throw Error(Error::Kind::packageChangedSinceConfirmation);
    rollback.commit();
    reached(Step::workingCopyMade);
    return {working, std::move(validation), std::nullopt};
}

void HalvanaJSONPluginInstaller::finishInstall(WorkingCopy working)
{
    const fs::path plugins = fs::weakly_canonical(Folders::plugins());
    HalvanaJSONPluginRollback rollback;
    // Undoing needs the reverse of the order in which the steps are registered here: the new
    // folder has to leave the destination before the old one can be renamed back to it.
    rollback.onFailure([folder = working.folder, plugins] { Folders::removeInside(folder, plugins); });

    const auto& manifest = working.validation.manifest;
    // The list may have changed while the question was open. This check has to stop a second
    // identifier, since the result of upsert is not looked at below.
    if (auto limit = m_services.list.exceededLimit(manifest.identifier))
        throw Error::pluginLimitReached(*limit);
    // A copy, because upsert replaces the list that the found pointer leads into.
    std::optional<HalvanaInstalledJSONPlugin> previous;
    if (const auto* installed = m_services.list.find(manifest.identifier))
        previous = *installed;
    // Read before the plug-in is stopped below; afterwards it could no longer tell whether an
    // update should start it again.
    const bool wasRunning = m_services.statuses.status(manifest.identifier).isRunning();

    // The name comes from the identifier alone, so every version of a plug-in lands in the same
    // folder: com.example.clock goes to com.example.clock.halvanaplugin.
    const fs::path destination = plugins / (manifest.identifier + ".halvanaplugin");
    // An update never loses the installed version: the old folder steps
    // aside, the new one moves in, the record naming it is written out, and
    // only then does the old folder go. The marker tells a start after a
    // crash in between which folders these were (see the recovery).
    const bool replaces = Folders::existsNoFollow(destination);
    const std::string backupName = replaces ? "." + Folders::uuidText() + ".previous" : std::string();
    const fs::path backup = replaces ? plugins / backupName : fs::path();
    const fs::path marker = HalvanaJSONPluginInstallRecovery::writeMarker(plugins, manifest.identifier, backupName);
    // Once the steps are undone there is nothing left for the next start to settle. The error code
    // form keeps a failed removal from throwing during the rollback.
    rollback.onFailure([marker] {
        std::error_code ec;
        fs::remove(marker, ec);
    });
    reached(Step::markerWritten);
    if (replaces) {
        // Stopped first, so the old version is not running from a folder that is being moved.
        m_services.launcher.stop(manifest.identifier);
        fs::rename(destination, backup); // throws
        // Registered only after the rename succeeded; before that there is no set-aside folder to
        // bring back.
        rollback.onFailure([backup, destination] { fs::rename(backup, destination); });
        reached(Step::previousSetAside);
    }
    fs::rename(working.folder, destination); // throws
    rollback.onFailure([destination, plugins] { Folders::removeInside(destination, plugins); });
    reached(Step::movedIn);
    // The moved folder holds the files just validated (and, for a confirmed
    // install, approved): its validation is theirs, at the new place.
    const auto validation = movedValidation(working.validation, working.folder, destination);

    const auto record = HalvanaInstalledJSONPlugin::from(validation, previous, m_services.scheduler.wallNow());
    const bool shouldStart = record.autoStart || wasRunning;
    // On disk before the old folder goes (throws, changing nothing, when it cannot be).
    m_services.list.upsert(record);
    // The stored record now names the new version, so a throw after this line must not bring the
    // old folder back.
    rollback.commit();
    reached(Step::recordSaved);
    // Set only when the confirmation carried the notice, and stored before the launch below, which
    // is the start it allows.
    if (working.unsandboxedConsentSHA256)
        m_services.approvals.approve(record.identifier, *working.unsandboxedConsentSHA256);
    // From here on the new version is installed and recorded; the previous
    // folder is no longer needed. A confirmed update removes it off the main
    // thread (a large package takes a while), the marker after it.
    const auto removePrevious = [replaces, backup, plugins, marker] {
        // The values are captured by copy because this may run on the queue after finishInstall
        // has returned.
        if (replaces)
            Folders::removeInside(backup, plugins);
        reached(Step::previousRemoved);
        std::error_code ec;
        fs::remove(marker, ec);
    };
    // A first install has only its marker to remove, which is quick enough to do here.
    const bool offMainThread = replaces && working.removesPreviousOffMainThread;
    // The removal counts as work of its own, so isBusy stays true until the old folder has been
    // dealt with, even though the new version may already be running.
    if (offMainThread)
        runFileWork(removePrevious, [] { reached(Step::done); });
    else
        removePrevious();

    // A throw from here leaves the function before the configuration is mirrored and before the
    // launch, so the new version is installed but not started.
    try {
        m_services.settings.writeSettingsFile(record);
    } catch (const std::exception& error) {
        throw InstalledButIncomplete(record.name + " " + record.version +
                                     " was installed, but its settings file could not be written. " + packageErrorDescription(error));
    }
    m_services.settings.mirrorConfiguration(record.identifier, record.isEnabled);
    HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] installed plugin=" + record.identifier + " version=" + record.version);
    // An enabled first install starts even when autoStart is off. An update starts if autoStart is
    // on or the old version was running, so one the user had stopped stays stopped; a disabled
    // plug-in never starts here.
    if (record.isEnabled && (shouldStart || !previous))
        m_services.launcher.launch(record);
    else
        m_services.statuses.set(record.identifier, HalvanaJSONPluginRuntimeStatus::stopped());
    // In the other case the step is reported on the main thread after the queued removal.
    if (!offMainThread)
        reached(Step::done);
}
