/*
 * Runs one process session per extension and decides when it starts, restarts and stops. session()
 * is the way in: it returns the open session or launches one through m_launcher, which yields a
 * running process, a reason for failure or a request for consent. Failures go through failed(),
 * which sets a growing wait, and a later activity change or request tries again. Open scenes are
 * counted, and a process without any is stopped after a delay. Activity states are forwarded to
 * open sessions when they change. The maps keyed by bundle identifier hold all this state, and
 * several methods call each other again through session().
 */
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionSceneHost.h"

#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionOutput.h"
#include "HalvanaKit/Core/HalvanaIdentifier.h"
#include "HalvanaKit/Extensions/HalvanaExtensionHostProtocol.h"
#include "Platform/Paths/Paths.h"
#include "Platform/PropertyList/PropertyList.h"
#include "Platform/Sandbox/ProcessLauncher.h"
#include "Platform/Sandbox/UnsandboxedStart.h"
#include "Halvana_Tessaro/Log/TessaroLogSink.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

TessaroExtensionSceneHost::TessaroExtensionSceneHost(TessaroExtensionsManager& extensions, Launcher launcher,
                                                     Platform::Scheduler& scheduler, TessaroExtensionSession::Log log,
                                                     QObject* parent)
    : QObject(parent), m_extensions(extensions), m_launcher(std::move(launcher)), m_scheduler(scheduler), m_log(std::move(log))
{
    // Installing, removing, enabling and disabling all lead to the same check, which drops
    // whatever may no longer be hosted.
    connect(&m_extensions, &TessaroExtensionsManager::extensionsChanged, this, &TessaroExtensionSceneHost::followExtensions);
    connect(&m_extensions, &TessaroExtensionsManager::disabledExtensionBundleIdentifiersChanged, this,
            &TessaroExtensionSceneHost::followExtensions);
    connect(&m_extensions, &TessaroExtensionsManager::activeActivityRecordsChanged, this,
            &TessaroExtensionSceneHost::forwardStates);
    connect(&m_extensions, &TessaroExtensionsManager::startRequested, this,
            [this](const QString& bundle) { requestStart(bundle.toStdString()); });
    connect(&m_extensions, &TessaroExtensionsManager::storedActivityStateSent, this,
            [this](const QString& bundle, const QString& payload) {
                // A stored state goes only to a session that is already open; unlike a start
                // request, it does not launch a process.
                auto it = m_sessions.find(bundle.toStdString());
                if (it != m_sessions.end() && it->second->isOpen())
                    it->second->sendActivityPayload(payload.toStdString());
            });
}

TessaroExtensionSceneHost::~TessaroExtensionSceneHost()
{
    // Ends the sessions while the members their callbacks use still exist.
    stopAll();
}

void TessaroExtensionSceneHost::log(const std::string& line) const
{
    if (m_log) {
        m_log(line);
        return;
    }
    tessaroLog(TessaroLogTarget::console, line);
}

bool TessaroExtensionSceneHost::isDown(const std::string& bundleIdentifier) const
{
    auto it = m_health.find(bundleIdentifier);
    return it != m_health.end() && it->second.down;
}

// Seconds to wait after this many failures in a row. The first failure costs nothing, the second
// waits restartDelay (2^0), the third twice that, the fourth four times, until restartDelayLimit
// caps it.
double TessaroExtensionSceneHost::restartWait(int failures)
{
    if (failures <= 1)
        return 0;
    return std::min(restartDelayLimit, restartDelay * std::pow(2.0, failures - 2));
}

std::string TessaroExtensionSceneHost::restartNoticeText(int failures, Platform::WallClock::time_point at)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    const QString time = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
    return "Keeps stopping: " + std::to_string(failures) + " times in a row. Tried again from " + time.toStdString() +
           " on, at its next activity or when its settings open.";
}

// Returns the open session for this bundle, or tries to start one. Null means there is none to use
// now: the extension is not installed or is disabled, its restart wait is running, the launch
// failed, or the user has to be asked first. In the waiting case a retry is armed, so a caller
// need not poll; it learns of a later start from extensionRestarted.
TessaroExtensionSession* TessaroExtensionSceneHost::session(const std::string& bundleIdentifier)
{
    // A session that is in the map but no longer open blocks a second launch until its onEnded has
    // removed it.
    if (auto it = m_sessions.find(bundleIdentifier); it != m_sessions.end())
        return it->second->isOpen() ? it->second.get() : nullptr;
    const auto extension = m_extensions.installedExtension(bundleIdentifier);
    if (!extension || m_extensions.disabledExtensionBundleIdentifiers().count(bundleIdentifier))
        return nullptr;
    Health& health = m_health[bundleIdentifier];
    if (health.down && m_scheduler.now() < health.earliestStart) {
        // Asked for while it waits: it starts when the wait is over.
        scheduleRetry(bundleIdentifier);
        return nullptr;
    }
    auto launched = m_launcher(*extension);
    // A launch that fails counts like a crash right after the start, so repeated attempts wait
    // longer and longer.
    if (auto* why = std::get_if<std::string>(&launched)) {
        log("[TessaroExtensions] could not start extension " + bundleIdentifier + ": " + *why);
        failed(bundleIdentifier, false);
        return nullptr;
    }
    // Waiting for the user is not a failure: the failure count and the restart wait stay as they
    // are.
    if (auto* waiting = std::get_if<AwaitingConsent>(&launched)) {
        awaitConsent(*extension, *waiting);
        return nullptr;
    }
    // The launch went through, so the question about this bundle is settled. Whether there was one
    // is remembered, because its views then have to be told to host again.
    const bool wasBlocked = m_consent.erase(bundleIdentifier) > 0;
    if (wasBlocked)
        m_extensions.setStartBlockedReason(bundleIdentifier, std::nullopt);
    auto& parts = std::get<Launched>(launched);
    auto session = std::make_unique<TessaroExtensionSession>(bundleIdentifier, std::move(parts.channel), std::move(parts.stop),
                                                             m_scheduler, [this](const std::string& line) { log(line); });
    TessaroExtensionSession* raw = session.get();
    // Its own activity messages, for its own bundle only.
    raw->onActivityPost = [this, bundleIdentifier](const std::string& payload) {
        m_extensions.handleHostedActivityPayload(bundleIdentifier, payload);
    };
    // Taken at the start so that onEnded can tell a crash after a steady run from one that came
    // early.
    const auto startedAt = m_scheduler.now();
    raw->onEnded = [this, bundleIdentifier, raw, startedAt] {
        // Destroyed later: the session may be in the middle of a call.
        auto it = m_sessions.find(bundleIdentifier);
        // Acts only for the session that is still in the map; the end of one already replaced or
        // removed must not touch its successor.
        if (it == m_sessions.end() || it->second.get() != raw)
            return;
        // The shared pointer makes the lambda copyable, which a captured unique_ptr would prevent.
        // The session leaves the map now, so session() can start a new one, while its destruction
        // waits for the posted call.
        auto owned = std::make_shared<std::unique_ptr<TessaroExtensionSession>>(std::move(it->second));
        m_sessions.erase(it);
        m_scheduler.post([owned] { owned->reset(); });
        // Only a crash, a hang or a misbehaving peer ends a session this way.
        failed(bundleIdentifier, m_scheduler.now() - startedAt >= Platform::seconds(steadyRun));
    };
    // Stored before anything is forwarded: forwardStates() below looks the session up in this map.
    m_sessions[bundleIdentifier] = std::move(session);
    // Read before the flag is cleared, since it decides at the end whether extensionRestarted is
    // emitted.
    const bool wasDown = health.down;
    health.down = false;
    health.retry.cancel();
    m_extensions.setRestartNotice(bundleIdentifier, std::nullopt);
    log("[TessaroExtensions] started extension " + bundleIdentifier);
    // Its readers start empty: send what the records hold now.
    for (const auto& record : m_extensions.visibleActivityRecords()) {
        if (record.key.bundleIdentifier == bundleIdentifier)
            m_forwardedStates.erase(record.key);
    }
    // With the entries above erased, each visible record of this bundle that has an encoded state
    // differs from what was forwarded last and is sent to the new process.
    forwardStates();
    // Started for an activity change, it may have no scene yet: it goes if none comes.
    if (!m_openScenes.count(bundleIdentifier))
        scheduleIdleStop(bundleIdentifier);
    // An ordinary first start skips this: no view has lost its scene, so there is nothing to host
    // anew.
    if (wasDown || wasBlocked) {
        // Shown again; what was hosted when it went down is hosted anew.
        m_extensions.setExtensionDown(bundleIdentifier, false);
        emit extensionRestarted(QString::fromStdString(bundleIdentifier));
    }
    return raw;
}

// Marks the extension as blocked and puts the question to the user, at most one at a time for each
// digest. Called by session() whenever the launcher wants consent, so repeated scene requests
// arrive here and must not stack up questions.
void TessaroExtensionSceneHost::awaitConsent(const TessaroInstalledExtension& extension, const AwaitingConsent& waiting)
{
    const std::string bundle = extension.bundleIdentifier;
    const auto known = m_consent.find(bundle);
    if (known == m_consent.end() || known->second.consentSHA256 != waiting.consentSHA256) {
        // Changed contents are a new question.
        m_consent[bundle] = {waiting.consentSHA256};
        log("[TessaroExtensions] asking before starting extension " + bundle + " without the sandbox");
        m_extensions.setStartBlockedReason(bundle, waiting.notice + "\nNot started until you allow it.");
        // Nothing runs to draw its records.
        m_extensions.setExtensionDown(bundle, true);
    }
    // The entry remembers the state of the question: while it is asked, or after the user
    // cancelled it, further requests return here in silence. New contents replace the entry above
    // and so clear both marks.
    Consent& consent = m_consent[bundle];
    if (consent.asking || consent.cancelled || !m_ask)
        return;
    consent.asking = true;
    // The answer may come long after this call, when the host is gone; the guarded pointer makes
    // the answer do nothing then.
    QPointer<TessaroExtensionSceneHost> self(this);
    const std::string digest = waiting.consentSHA256;
    UnsandboxedStartQuestion question;
    question.extension = extension;
    question.notice = waiting.notice;
    question.allow = [self, bundle, digest] {
        if (!self || !self->answered(bundle, digest))
            return;
        // The permission is handed over before session() runs, because the launcher asks for it
        // again with the same digest. In the other order the user would be asked twice.
        if (self->m_allow)
            self->m_allow(bundle, digest);
        self->session(bundle);
    };
    question.cancel = [self, bundle, digest] {
        Consent* consent = self ? self->answered(bundle, digest) : nullptr;
        if (!consent)
            return;
        // Stays set until requestStart() clears it, so scenes and activity changes do not bring
        // the question back.
        consent->cancelled = true;
        self->log("[TessaroExtensions] extension " + bundle + " not started: running it without the sandbox was not allowed");
    };
    m_ask(std::move(question));
}

TessaroExtensionSceneHost::Consent* TessaroExtensionSceneHost::answered(const std::string& bundleIdentifier,
                                                                      const std::string& consentSHA256)
{
    // Only the executable that was asked about, while it is still wanted.
    auto it = m_consent.find(bundleIdentifier);
    // An answer counts only if its digest is still the one asked about. If the bundle changed
    // meanwhile, or was disabled and its entry erased, a late yes or no is dropped.
    if (it == m_consent.end() || it->second.consentSHA256 != consentSHA256)
        return nullptr;
    it->second.asking = false;
    return &it->second;
}

// A deliberate request lifts an earlier cancel, so the question may be put again. It does not lift
// a restart wait: session() still holds the start back until that is over.
void TessaroExtensionSceneHost::requestStart(const std::string& bundleIdentifier)
{
    if (auto it = m_consent.find(bundleIdentifier); it != m_consent.end())
        it->second.cancelled = false;
    session(bundleIdentifier);
}

// Records a failed launch or an unexpected end and sets when the next start may come. It launches
// nothing itself; session(), the retry timer and restartOnActivityChange() do that.
void TessaroExtensionSceneHost::failed(const std::string& bundleIdentifier, bool ranSteadily)
{
    Health& health = m_health[bundleIdentifier];
    // A steady run breaks the row: after three quick failures, a crash following a steady run
    // counts as 1 and waits 0 s, while another quick one counts as 4.
    health.failures = ranSteadily ? 1 : health.failures + 1;
    health.down = true;
    const double wait = restartWait(health.failures);
    health.earliestStart = m_scheduler.now() + Platform::seconds(wait);
    // A snapshot of the activities as they were at the failure. restartOnActivityChange() compares
    // against it, so the state that was there when it failed does not by itself cause a restart.
    health.records = recordsOf(bundleIdentifier);
    // A timer armed for an earlier wait would fire too soon for the new one.
    health.retry.cancel();
    std::string line = "[TessaroExtensions] extension " + bundleIdentifier + " is down (" + std::to_string(health.failures) +
                       " failure(s) in a row): started again on its next activity change or settings open";
    if (wait > 0)
        line += ", not before " + std::to_string(int(wait)) + " s";
    log(line);
    // Once a wait comes in, the row says so: its capsule just goes.
    m_extensions.setRestartNotice(bundleIdentifier, wait > 0 ? std::optional(restartNoticeText(
                                                                   health.failures, m_scheduler.wallNow() + Platform::seconds(wait)))
                                                             : std::nullopt);
    m_extensions.setExtensionDown(bundleIdentifier, true);
}

std::vector<TessaroExtensionActivityRecord> TessaroExtensionSceneHost::recordsOf(const std::string& bundleIdentifier) const
{
    std::vector<TessaroExtensionActivityRecord> records;
    for (const auto& [key, record] : m_extensions.activeActivityRecords()) {
        if (key.bundleIdentifier == bundleIdentifier)
            records.push_back(record);
    }
    return records;
}

// Starts extensions that are down again once their records differ from the snapshot taken when
// they failed. Bundles are collected first and started afterwards, because session() leads back
// here through forwardStates() while the loop would still be running.
void TessaroExtensionSceneHost::restartOnActivityChange()
{
    std::vector<std::string> changed;
    for (auto& [bundle, health] : m_health) {
        if (!health.down)
            continue;
        auto records = recordsOf(bundle);
        if (records == health.records)
            continue;
        // Updated before any start, so a nested call sees no change and does not start the same
        // bundle again. A failing start takes a new snapshot in failed().
        health.records = std::move(records);
        // An activity that ended has nothing to show.
        if (!health.records.empty())
            changed.push_back(bundle);
    }
    for (const auto& bundle : changed)
        session(bundle);
}

void TessaroExtensionSceneHost::scheduleRetry(const std::string& bundleIdentifier)
{
    Health& health = m_health[bundleIdentifier];
    // One timer per bundle is enough: many scenes asking during the same wait share it.
    if (health.retry.isPending())
        return;
    QPointer<TessaroExtensionSceneHost> self(this);
    // Never negative, even if the wait ran out between the check in session() and this line.
    const auto wait = std::max(Platform::MonotonicClock::duration::zero(), health.earliestStart - m_scheduler.now());
    health.retry = m_scheduler.schedule(wait, [self, bundleIdentifier] {
        // It may have been started or forgotten in the meantime; only one that is still down is
        // started.
        if (self && self->isDown(bundleIdentifier))
            self->session(bundleIdentifier);
    });
}

void TessaroExtensionSceneHost::sceneOpened(const std::string& bundleIdentifier)
{
    // Counts from zero for a bundle not seen before. Each call needs one matching sceneClosed(),
    // or the process is not stopped for idleness.
    ++m_openScenes[bundleIdentifier];
    if (auto it = m_idleStops.find(bundleIdentifier); it != m_idleStops.end()) {
        it->second.cancel();
        m_idleStops.erase(it);
    }
}

void TessaroExtensionSceneHost::sceneClosed(const std::string& bundleIdentifier)
{
    auto it = m_openScenes.find(bundleIdentifier);
    // A close without a counted open is ignored, so the count cannot fall below zero.
    if (it == m_openScenes.end())
        return;
    if (--it->second > 0)
        return;
    // The entry goes when the last scene closes, so being in the map means having a scene. With
    // two scenes open, the first close leaves 1 and returns, the second gets here.
    m_openScenes.erase(it);
    scheduleIdleStop(bundleIdentifier);
}

void TessaroExtensionSceneHost::scheduleIdleStop(const std::string& bundleIdentifier)
{
    // Starts the delay over instead of letting an older timer end the process early.
    if (auto it = m_idleStops.find(bundleIdentifier); it != m_idleStops.end())
        it->second.cancel();
    // Scenes come and go as the notch changes: keep the process a while.
    QPointer<TessaroExtensionSceneHost> self(this);
    m_idleStops[bundleIdentifier] = m_scheduler.schedule(Platform::seconds(idleStopDelay), [self, bundleIdentifier] {
        if (!self)
            return;
        self->m_idleStops.erase(bundleIdentifier);
        // Checked again when the time is up, since a scene that is open now keeps the process.
        if (!self->m_openScenes.count(bundleIdentifier))
            self->stop(bundleIdentifier);
    });
}

void TessaroExtensionSceneHost::replay(const TessaroExtensionActivityKey& key, bool isLiquidGlass)
{
    m_extensions.replayActivityState(key, isLiquidGlass);
}

// Ends a session on purpose, without counting a failure or marking the extension as down. The next
// session() call may launch it again at once.
void TessaroExtensionSceneHost::stop(const std::string& bundleIdentifier)
{
    auto it = m_sessions.find(bundleIdentifier);
    if (it == m_sessions.end())
        return;
    // Taken out of the map before it is ended, so a call made during end() does not find a closing
    // session.
    auto session = std::move(it->second);
    m_sessions.erase(it);
    // Without this the wanted end would reach failed() and start a restart wait.
    session->onEnded = nullptr;
    log("[TessaroExtensions] stopping extension " + bundleIdentifier);
    session->end("stopped by the application", 6);
    // Destroyed in a later turn, as the caller may be inside one of this session's own calls.
    m_scheduler.post([owned = std::make_shared<std::unique_ptr<TessaroExtensionSession>>(std::move(session))] {
        owned->reset();
    });
}

void TessaroExtensionSceneHost::stopAll()
{
    // No retry may launch a process again while the application is quitting.
    for (auto& [bundle, health] : m_health)
        health.retry.cancel();
    // The names are copied first because the loop below erases from the map it would otherwise
    // walk. Unlike in stop(), each session is destroyed right here, without a posted call that
    // might not run any more.
    std::vector<std::string> bundles;
    for (const auto& [bundle, session] : m_sessions)
        bundles.push_back(bundle);
    for (const auto& bundle : bundles) {
        auto it = m_sessions.find(bundle);
        auto session = std::move(it->second);
        m_sessions.erase(it);
        session->onEnded = nullptr;
        session->end("the application quits", 7);
    }
}

// Brings sessions, failures and consent questions in line with what is installed and enabled. Each
// of the three passes collects names first and changes the maps afterwards, so no iterator is used
// after its entry is erased.
void TessaroExtensionSceneHost::followExtensions()
{
    auto hostable = [this](const std::string& bundle) {
        return m_extensions.installedExtension(bundle) && !m_extensions.disabledExtensionBundleIdentifiers().count(bundle);
    };
    std::vector<std::string> gone;
    for (const auto& [bundle, session] : m_sessions) {
        if (!hostable(bundle))
            gone.push_back(bundle);
    }
    for (const auto& bundle : gone)
        stop(bundle);
    // Its failures go with it: enabled or installed again, it starts afresh.
    std::vector<std::string> forgotten;
    for (const auto& [bundle, health] : m_health) {
        if (!hostable(bundle))
            forgotten.push_back(bundle);
    }
    for (const auto& bundle : forgotten) {
        m_health.erase(bundle);
        m_extensions.setRestartNotice(bundle, std::nullopt);
        m_extensions.setExtensionDown(bundle, false);
    }
    // A question about it is no longer wanted; asked again when it comes back.
    std::vector<std::string> unblocked;
    for (const auto& [bundle, consent] : m_consent) {
        if (!hostable(bundle))
            unblocked.push_back(bundle);
    }
    for (const auto& bundle : unblocked) {
        m_consent.erase(bundle);
        m_extensions.setStartBlockedReason(bundle, std::nullopt);
        m_extensions.setExtensionDown(bundle, false);
    }
}

// Sends each open session the states that changed since the last call. It runs at each change of
// the records and after each start, so calling it once too often costs only a comparison.
void TessaroExtensionSceneHost::forwardStates()
{
    // Comes first, so an extension started by this very change is open when the records are gone
    // through below.
    restartOnActivityChange();
    const auto& records = m_extensions.activeActivityRecords();
    // Closed records are forgotten, so a record that comes back is sent again.
    for (auto it = m_forwardedStates.begin(); it != m_forwardedStates.end();)
        it = records.count(it->first) ? std::next(it) : m_forwardedStates.erase(it);
    for (const auto& [key, record] : records) {
        auto it = m_sessions.find(key.bundleIdentifier);
        // A record whose extension is not running is not noted as forwarded, so it is still sent
        // once a session opens.
        if (it == m_sessions.end() || !it->second->isOpen() || !record.encodedState)
            continue;
        auto& last = m_forwardedStates[key];
        if (last == record.encodedState)
            continue;
        // Noted before sending, so a nested call does not send the same state twice.
        last = record.encodedState;
        it->second->sendActivityPayload(HalvanaActivityCenter::payloadJSONText(HalvanaActivityCenter::updateActivityStatePayload(
            key.bundleIdentifier, key.activityIdentifier, *record.encodedState, false, std::nullopt,
            std::chrono::duration<double>(m_scheduler.wallNow().time_since_epoch()).count())));
    }
}

namespace {

// The bundle's executable: "CFBundleExecutable" relative to Contents, a
// regular executable file that stays inside the bundle.
std::variant<fs::path, std::string> bundleExecutable(const std::string& bundlePath)
{
    // Returns the resolved path of the executable, or a sentence for the log that says why there
    // is none. The checks go from the text of the path to the file system: first absolute paths
    // and "..", then links, then the file itself.
    const fs::path bundle = bundlePath;
    const auto info = Platform::PropertyList::readFile((bundle / "Contents/Info.plist").string());
    const Platform::PropertyListValue* name = info.value ? info.value->find("CFBundleExecutable") : nullptr;
    if (!name || !name->string() || name->string()->empty())
        return std::string("the bundle names no executable");
    const fs::path relative = *name->string();
    // The author sees the path tried: CFBundleExecutable is read relative to Contents.
    const fs::path tried = bundle / "Contents" / relative;
    const std::string named = " (CFBundleExecutable \"" + relative.string() + "\", relative to Contents)";
    if (relative.is_absolute())
        return "the executable's path is not inside the bundle: " + relative.string() + named;
    for (const auto& part : relative) {
        if (part == "..")
            return "the executable's path is not inside the bundle: " + tried.string() + named;
    }
    std::error_code ec;
    // Both paths are resolved so that links count by their target: a link inside Contents that
    // points to a file elsewhere passes the text checks above but fails the comparison below.
    const fs::path contents = fs::canonical(bundle / "Contents", ec);
    const fs::path executable = fs::canonical(tried, ec);
    if (ec)
        return "the executable was not found at " + tried.string() + named;
    // Compared part by part, not as text: /x/Contents must be the whole beginning of the
    // executable's path, and /x/Contents2/run does not match although the characters do.
    auto [c, e] = std::mismatch(contents.begin(), contents.end(), executable.begin(), executable.end());
    if (c != contents.end())
        return "the executable's path is not inside the bundle: " + tried.string() + named;
    if (!fs::is_regular_file(executable, ec) || ::access(executable.c_str(), X_OK) != 0)
        return "the executable is not a runnable file: " + tried.string() + named;
    return executable;
}

} // namespace

// Makes or finds the extension's own writable folder and returns its resolved path, or the reason
// it cannot be used. The sandboxed launch makes this the one writable path it adds to the profile,
// so the path has to be what it seems.
std::variant<fs::path, std::string> TessaroExtensionSceneHost::dataFolder(const std::string& bundleIdentifier)
{
    const fs::path parent = fs::path(Platform::Paths::applicationSupportDirectory()) / "Halvana Tessaro" / "Extensions";
    const auto folder = HalvanaIdentifier::bundleFolder(parent, bundleIdentifier);
    if (!folder)
        return std::string("its bundle identifier is not a reverse-DNS name");
    std::error_code ec;
    fs::create_directories(parent, ec);
    // Made 0700; an existing one keeps its mode, used only when it is a real
    // folder of the user.
    if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST)
        return std::string("its data folder cannot be made");
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link put in the folder's place is refused
    // even when it leads to a real folder.
    if (::lstat(folder->c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return std::string("its data folder is not a folder of the user");
    // The parent is resolved too, because a link higher up, such as a home folder on another disk,
    // would make the plain paths differ. After that the folder must lie directly in the parent.
    std::error_code folderError, parentError;
    const fs::path real = fs::canonical(*folder, folderError);
    const fs::path realParent = fs::canonical(parent, parentError);
    if (folderError || parentError || real.parent_path() != realParent)
        return std::string("its data folder is not inside the extensions' data folder");
    return real;
}

TessaroExtensionSceneHost::Launcher TessaroExtensionSceneHost::processLauncher(TessaroExtensionSession::Log log)
{
    LaunchOptions options;
    options.log = std::move(log);
    return processLauncher(std::move(options));
}

// Builds the function that session() calls to start a process. It checks the bundle, decides about
// the sandbox, opens the channel and the output pipe, launches, and hands back the channel with a
// way to stop. A returned string counts as a failure, an AwaitingConsent does not. The options are
// copied into the function, so it does not depend on the caller's object.
TessaroExtensionSceneHost::Launcher TessaroExtensionSceneHost::processLauncher(LaunchOptions options)
{
    return [options](const TessaroInstalledExtension& extension) -> LaunchResult {
        const auto& log = options.log;
        if (!HalvanaIdentifier::isValidBundleIdentifier(extension.bundleIdentifier))
            return std::string("its bundle identifier is not a reverse-DNS name");
        if (extension.bundlePath.empty())
            return std::string("its bundle is not known");
        auto executable = bundleExecutable(extension.bundlePath);
        if (auto* why = std::get_if<std::string>(&executable))
            return *why;
        const bool sandboxed = options.sandboxUsable ? options.sandboxUsable() : Platform::Sandbox::bubblewrapUsable();
        std::shared_ptr<const Platform::Sandbox::SealedExecutable> sealed;
        if (!sandboxed) {
            // Without the sandbox it could do all the user can: it runs so
            // only once the user said yes to this very bundle, and what runs
            // is the copy of the executable that was hashed.
            auto prepared = Platform::Sandbox::prepareUnsandboxedStart(extension.bundlePath, std::get<fs::path>(executable));
            if (auto* why = std::get_if<std::string>(&prepared))
                return *why;
            auto& start = std::get<Platform::Sandbox::UnsandboxedStart>(prepared);
            // Without an isAllowed function nothing is ever allowed, so the answer is then always
            // to ask.
            if (!options.isAllowed || !options.isAllowed(extension.bundleIdentifier, start.consentSHA256))
                return AwaitingConsent{start.consentSHA256, "Runs without the sandbox: bubblewrap cannot run on this system."};
            sealed = std::make_shared<const Platform::Sandbox::SealedExecutable>(std::move(start.executable));
        }
        auto pair = Platform::SceneChannel::makeSocketPair();
        if (!pair)
            return std::string("no channel");
        Platform::Sandbox::LaunchRequest request;
        request.program = std::get<fs::path>(executable).string();
        request.sealedProgram = sealed;
        request.workingDirectory = extension.bundlePath;
        std::map<std::string, std::string> environment;
        for (char** e = environ; e && *e; ++e) {
            const std::string entry = *e;
            // Split at the first equals sign only: "A=b=c" becomes A with the value "b=c". Entries
            // without one are left out.
            if (const auto eq = entry.find('='); eq != std::string::npos)
                environment[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        environment = Platform::Sandbox::withoutSessionAccess(std::move(environment));
        // Set after the filtering, so these values hold whatever the inherited environment
        // contained.
        environment["HALVANA_EXTENSION_BUNDLE_IDENTIFIER"] = extension.bundleIdentifier;
        environment[std::string(HalvanaExtensionHostProtocol::channelEnvironmentKey)] = std::to_string(pair->second.get());
        request.environment = environment;
        // The number written into the environment above is of use to the child only if this same
        // descriptor stays open in it.
        request.inheritedDescriptors = {pair->second.get()};
        // What it prints is the log's, with its name, not the application's console.
        auto outputPipe = TessaroExtensionOutput::makePipe();
        if (!outputPipe)
            return std::string("no pipe for its output");
        request.outputDescriptor = outputPipe->second.get();
        if (sandboxed) {
            // The plug-ins' profile: the user's private data hidden, the
            // system and the home read-only, a data folder of its own.
            auto data = dataFolder(extension.bundleIdentifier);
            if (auto* why = std::get_if<std::string>(&data))
                return *why;
            Platform::Sandbox::ProfilePaths paths;
            paths.home = QDir::homePath().toStdString();
            paths.writable = {std::get<fs::path>(data)};
            paths.runtimeFolders = Platform::Sandbox::userRuntimeFolders();
            // Agent sockets and the X cookie wherever the user's configuration keeps them.
            paths.secrets = Platform::Sandbox::sessionSecretPaths(paths.home);
            request.sandbox = Platform::Sandbox::buildProfile(paths);
        } else if (log) {
            log("[TessaroExtensions] bubblewrap cannot run here: starting extension " + extension.bundleIdentifier +
                " without the sandbox, as the user allowed");
        }
        auto started = Platform::Sandbox::launch(request, [](pid_t) {}, [](pid_t) {});
        if (auto* why = std::get_if<std::string>(&started))
            return *why;
        std::shared_ptr<Platform::Sandbox::Process> process = std::get<std::shared_ptr<Platform::Sandbox::Process>>(started);
        // The child has its own copies now. If these stayed open here, neither the channel nor the
        // output pipe would report its end when the process exits.
        pair->second.reset();
        outputPipe->second.reset();
        TessaroExtensionOutput::Sink sink = options.output;
        if (!sink)
            sink = [](const std::string& line) { tessaroLog(TessaroLogTarget::file, line); };
        // Read as long as the session keeps its stop.
        std::shared_ptr<TessaroExtensionOutput> output =
            std::make_shared<TessaroExtensionOutput>(extension.bundleIdentifier, std::move(outputPipe->first), sink);
        // An end nobody asked for is said with how it came: a crash by its signal.
        auto asked = std::make_shared<std::atomic<bool>>(false);
        // Its session asks it to stop whenever the channel ends, a crash's
        // too, which may come first: only the end a stop brings is not said.
        process->setTerminationHandler([asked, log, bundle = extension.bundleIdentifier](Platform::Sandbox::Process& ended) {
            const int status = ended.terminationStatus();
            const bool bySignal = ended.endedBySignal();
            // Asked to stop, an end by SIGTERM, SIGKILL or exit code 0 is expected and stays
            // silent. A SIGSEGV or an exit code 3 is logged even then, and without a request so is
            // a plain exit with 0.
            const bool stopEnd = bySignal ? status == SIGTERM || status == SIGKILL : status == 0;
            if (*asked && stopEnd)
                return;
            const std::string line =
                "[TessaroExtensions] extension " + bundle + " " + Platform::Sandbox::processEndText(status, bySignal);
            // The handler only builds the text; logging is left to the main queue.
            Platform::MainQueue::async([log, line] {
                if (log)
                    log(line);
                else
                    tessaroLog(TessaroLogTarget::consoleAndFile, line);
            });
        });
        Launched launched;
        launched.channel = std::make_unique<Platform::SceneChannel::SocketEndpoint>(std::move(pair->first));
        launched.stop = [process, output, asked] {
            *asked = true;
            if (!process->isRunning())
                return;
            process->terminate();
            // A process still running after 2 s is killed. The lambda holds the process object, so
            // the check works even after the session and its stop function are gone.
            Platform::MainQueue::asyncAfter(Platform::seconds(2.0), [process] {
                if (process->isRunning())
                    process->kill();
            });
        };
        return launched;
    };
}
