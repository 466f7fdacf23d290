#pragma once

#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionHostCoordinator.h"
#include "HalvanaKit/Extensions/HalvanaExtensionHostProtocol.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/SceneChannel/SceneChannel.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>

// A host view's side of one hosted scene.
class TessaroExtensionSceneClient {
public:
    virtual ~TessaroExtensionSceneClient() = default;
    virtual void sceneDidActivate() = 0;
    virtual void sceneWillDeactivate(const std::optional<TessaroExtensionHostError>& error) = 0;
    // A checked frame, copied out of the extension's memory.
    virtual void sceneDidReceiveFrame(const QImage& frame, std::int64_t renderedAt) = 0;
};

// The application's side of one extension process: its channel and the
// scenes it draws. Frames are taken only in sealed memory files that cover
// the stated rows and are no larger than the scene at its pixel ratio, one
// frame in flight per scene; anything else is dropped, counted and
// acknowledged (with the scene's size again, so the next is drawn), stray
// descriptors are closed, and a peer that keeps misbehaving, stops answering
// or breaks the channel is cut off: its scenes go blank. Main thread only.
class TessaroExtensionSession {
public:
    using Log = std::function<void(const std::string&)>;
    static constexpr double pingInterval = 2.0;
    static constexpr double answerTimeout = 6.0;
    static constexpr int maximumViolations = 64;
    static constexpr const char* errorDomain = "TessaroExtensionHosting";

    TessaroExtensionSession(std::string bundleIdentifier, std::unique_ptr<Platform::SceneChannel::Endpoint> channel,
                            std::function<void()> stopProcess, Platform::Scheduler& scheduler, Log log);
    ~TessaroExtensionSession();
    TessaroExtensionSession(const TessaroExtensionSession&) = delete;
    TessaroExtensionSession& operator=(const TessaroExtensionSession&) = delete;

    const std::string& bundleIdentifier() const { return m_bundle; }
    bool isOpen() const { return m_open; }

    // Asks the extension for a scene; 0 when the session has ended.
    std::uint32_t openScene(TessaroExtensionSceneClient& client, std::string_view sceneID,
                            const std::string& activityIdentifier, double width, double height, double ratio);
    void resizeScene(std::uint32_t scene, double width, double height, double ratio);
    void closeScene(std::uint32_t scene);
    void sendPointer(std::uint32_t scene, HalvanaExtensionHostProtocol::Message pointer);
    // The scene's host view took or lost the keyboard focus.
    void sendFocus(std::uint32_t scene, bool focused);
    // The client has shown the last frame: the extension may send the next.
    void acknowledgeFrame(std::uint32_t scene);
    void sendActivityPayload(const std::string& payloadText);

    // Ends the session: the channel closes, the process is stopped and every
    // scene deactivates with the reason.
    void end(const std::string& reason, int code);
    // Runs once when the session ends, after its scenes were told.
    std::function<void()> onEnded;
    // An activity payload the extension posted over its channel (it has no
    // session bus); at most `maximumPostsPerSecond`, the rest dropped and counted.
    std::function<void(const std::string&)> onActivityPost;
    static constexpr int maximumPostsPerSecond = 64;

private:
    struct Scene {
        TessaroExtensionSceneClient* client = nullptr;
        double width = 1;
        double height = 1;
        double ratio = 1;
        bool frameInFlight = false;
        bool resizedSinceFrame = false;
    };
    void handle(Platform::SceneChannel::Packet packet);
    void handleFrame(const HalvanaExtensionHostProtocol::Message& message, Platform::SceneChannel::Packet& packet);
    void redrawAfterDrop(std::uint32_t id, const Scene& scene);
    void violation(const std::string& what);
    void send(const HalvanaExtensionHostProtocol::Message& message);
    void ping();

    std::string m_bundle;
    std::unique_ptr<Platform::SceneChannel::Endpoint> m_channel;
    std::function<void()> m_stopProcess;
    Platform::Scheduler& m_scheduler;
    Log m_log;
    bool m_open = true;
    std::uint32_t m_nextScene = 1;
    std::map<std::uint32_t, Scene> m_scenes;
    int m_violations = 0;
    std::set<std::string> m_violationKinds;
    std::uint64_t m_pingSerial = 0;
    Platform::MonotonicClock::time_point m_postWindowStart;
    int m_postsInWindow = 0;
    Platform::MonotonicClock::time_point m_lastAnswer;
    Platform::TaskHandle m_pingTask;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
