#pragma once

#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionSession.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

// Starts one process per extension and keeps it while any of its scenes is
// hosted: it is stopped a while after its last scene closes, when the
// extension is disabled or goes away, and when the application quits. The
// records' state reaches the processes through their channels, since a
// sandboxed extension has no session bus. An extension that crashed, hung or
// could not start is down: its records are not shown, and it is started
// again on its next activity change or settings open, at once after one
// failure and after a growing wait after more in a row. Where the sandbox
// cannot run, an extension starts only once the user allowed its bundle, as
// it is now, to run without it: until then it is blocked, its records are not shown and
// its row says why. Main thread only.
class TessaroExtensionSceneHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

public:
    // What a launch gives: the application's end of the channel and how to
    // stop the process (terminate, then kill 2 s later).
    struct Launched {
        std::unique_ptr<Platform::SceneChannel::Endpoint> channel;
        std::function<void()> stop;
    };
    // What a launch gives where the sandbox cannot run and the user has not
    // allowed this bundle: nothing started.
    struct AwaitingConsent {
        std::string consentSHA256; // the bundle's contents, the executable as it would run
        std::string notice; // why, as the row and the question say it
    };
    using LaunchResult = std::variant<Launched, std::string, AwaitingConsent>;
    using Launcher = std::function<LaunchResult(const TessaroInstalledExtension&)>;
    // The question asked before an extension's first start without the
    // sandbox; exactly one of its answers is called, at most once.
    struct UnsandboxedStartQuestion {
        TessaroInstalledExtension extension;
        std::string notice;
        std::function<void()> allow; // keeps the consent for this bundle, then starts it
        std::function<void()> cancel;
    };
    using Asker = std::function<void(UnsandboxedStartQuestion)>;
    // How the real launcher starts a process: `sandboxUsable` is the probe
    // (none: bubblewrap's); `isAllowed` tells whether the user allowed that
    // bundle (by the digest of its contents) to run without the sandbox (none:
    // nothing is).
    struct LaunchOptions {
        TessaroExtensionSession::Log log;
        std::function<bool()> sandboxUsable;
        std::function<bool(const std::string& bundleIdentifier, const std::string& consentSHA256)> isAllowed;
        // Where the lines the process writes to its standard output and
        // error go, named and throttled (none: the log file).
        std::function<void(const std::string& line)> output;
    };
    static constexpr double idleStopDelay = 5.0;
    // The wait before a restart after the second failure in a row, doubled
    // for each further one up to the limit; a run this long forgets them.
    static constexpr double restartDelay = 2.0;
    static constexpr double restartDelayLimit = 60.0;
    static constexpr double steadyRun = 30.0;

    TessaroExtensionSceneHost(TessaroExtensionsManager& extensions, Launcher launcher, Platform::Scheduler& scheduler,
                              TessaroExtensionSession::Log log = {}, QObject* parent = nullptr);
    ~TessaroExtensionSceneHost() override;

    TessaroExtensionsManager& extensions() const { return m_extensions; }
    Platform::Scheduler& scheduler() const { return m_scheduler; }
    // The running session of an enabled, installed extension, started when
    // needed; null when it cannot run (the reason was logged) or is down and
    // waits before its next start (it is started then).
    TessaroExtensionSession* session(const std::string& bundleIdentifier);
    bool isDown(const std::string& bundleIdentifier) const;
    // Blocked until the user allows it to run without the sandbox.
    bool isAwaitingConsent(const std::string& bundleIdentifier) const { return m_consent.count(bundleIdentifier) > 0; }
    // Who answers the question and where the answer is kept; without them a
    // blocked extension stays blocked.
    void setUnsandboxedStarts(Asker ask, std::function<void(const std::string&, const std::string&)> allow)
    {
        m_ask = std::move(ask);
        m_allow = std::move(allow);
    }
    // The user asks for the extension (its row, its settings): a question
    // cancelled before is asked again.
    void requestStart(const std::string& bundleIdentifier);
    // The wait after `failures` failures in a row before the next start.
    static double restartWait(int failures);
    // What the row of an extension that failed `failures` times in a row
    // says, tried again from `at` on (local time).
    static std::string restartNoticeText(int failures, Platform::WallClock::time_point at);
    // A host view tells when its scene opens and closes, to keep the process.
    void sceneOpened(const std::string& bundleIdentifier);
    void sceneClosed(const std::string& bundleIdentifier);
    void replay(const TessaroExtensionActivityKey& key, bool isLiquidGlass);
    void stopAll();
    bool isRunning(const std::string& bundleIdentifier) const { return m_sessions.count(bundleIdentifier) > 0; }
    void log(const std::string& line) const;

    // The real launcher: the bundle's executable under the plug-in sandbox,
    // with the channel's other end inherited.
    static Launcher processLauncher(TessaroExtensionSession::Log log);
    static Launcher processLauncher(LaunchOptions options);
    // The extension's writable data folder, "<Application Support>/Halvana
    // Tessaro/Extensions/<bundle identifier>", made 0700 when missing (an
    // existing one keeps its mode); the reason when the identifier is not
    // reverse-DNS or the folder is not a real folder of the user right there.
    static std::variant<std::filesystem::path, std::string> dataFolder(const std::string& bundleIdentifier);

signals:
    // A down extension runs again: views left blank host their scenes anew.
    void extensionRestarted(const QString& bundleIdentifier);

private:
    // What the host knows of an extension's failures.
    struct Health {
        int failures = 0; // in a row
        bool down = false;
        Platform::MonotonicClock::time_point startedAt{};
        Platform::MonotonicClock::time_point earliestStart{};
        // Its records when last looked at while down: a change is an activity change.
        std::vector<TessaroExtensionActivityRecord> records;
        Platform::TaskHandle retry;
    };
    // A question asked (or cancelled) for the bundle of that digest.
    struct Consent {
        std::string consentSHA256;
        bool asking = false;
        bool cancelled = false;
    };
    void awaitConsent(const TessaroInstalledExtension& extension, const AwaitingConsent& waiting);
    // The open question of that bundle about those contents, now answered;
    // none when it is no longer wanted or other contents are asked about.
    Consent* answered(const std::string& bundleIdentifier, const std::string& consentSHA256);
    void stop(const std::string& bundleIdentifier);
    void followExtensions();
    void forwardStates();
    void failed(const std::string& bundleIdentifier, bool ranSteadily);
    void restartOnActivityChange();
    void scheduleRetry(const std::string& bundleIdentifier);
    void scheduleIdleStop(const std::string& bundleIdentifier);
    std::vector<TessaroExtensionActivityRecord> recordsOf(const std::string& bundleIdentifier) const;

    TessaroExtensionsManager& m_extensions;
    Launcher m_launcher;
    Platform::Scheduler& m_scheduler;
    TessaroExtensionSession::Log m_log;
    std::map<std::string, std::unique_ptr<TessaroExtensionSession>> m_sessions;
    std::map<std::string, int> m_openScenes;
    std::map<std::string, Platform::TaskHandle> m_idleStops;
    std::map<TessaroExtensionActivityKey, std::optional<HalvanaActivityBytes>> m_forwardedStates;
    std::map<std::string, Health> m_health;
    std::map<std::string, Consent> m_consent;
    Asker m_ask;
    std::function<void(const std::string&, const std::string&)> m_allow;
};
