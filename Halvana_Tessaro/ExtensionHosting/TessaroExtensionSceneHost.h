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
// sandboxed extension has no session bus. Main thread only.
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
    using Launcher = std::function<std::variant<Launched, std::string>(const TessaroInstalledExtension&)>;
    static constexpr double idleStopDelay = 5.0;

    TessaroExtensionSceneHost(TessaroExtensionsManager& extensions, Launcher launcher, Platform::Scheduler& scheduler,
                              TessaroExtensionSession::Log log = {}, QObject* parent = nullptr);
    ~TessaroExtensionSceneHost() override;

    TessaroExtensionsManager& extensions() const { return m_extensions; }
    Platform::Scheduler& scheduler() const { return m_scheduler; }
    // The running session of an enabled, installed extension, started when
    // needed; null when it cannot run (the reason was logged).
    TessaroExtensionSession* session(const std::string& bundleIdentifier);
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
    // The extension's writable data folder, "<Application Support>/Halvana
    // Tessaro/Extensions/<bundle identifier>", made 0700 when missing (an
    // existing one keeps its mode); the reason when the identifier is not
    // reverse-DNS or the folder is not a real folder of the user right there.
    static std::variant<std::filesystem::path, std::string> dataFolder(const std::string& bundleIdentifier);

private:
    void stop(const std::string& bundleIdentifier);
    void followExtensions();
    void forwardStates();

    TessaroExtensionsManager& m_extensions;
    Launcher m_launcher;
    Platform::Scheduler& m_scheduler;
    TessaroExtensionSession::Log m_log;
    std::map<std::string, std::unique_ptr<TessaroExtensionSession>> m_sessions;
    std::map<std::string, int> m_openScenes;
    std::map<std::string, Platform::TaskHandle> m_idleStops;
    std::map<TessaroExtensionActivityKey, std::optional<HalvanaActivityBytes>> m_forwardedStates;
};
