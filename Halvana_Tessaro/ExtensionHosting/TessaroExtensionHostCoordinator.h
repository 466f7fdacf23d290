#pragma once

#include "Halvana_Tessaro/ExtensionHosting/TessaroHostedExtensionScene.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Platform/Dispatch/Scheduler.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Why a hosted scene went away.
struct TessaroExtensionHostError {
    std::string domain;
    int code = 0;
    std::string localizedDescription;
    bool operator==(const TessaroExtensionHostError&) const = default;
};

// What a host view shows: one scene of one installed extension.
struct TessaroExtensionHostInputs {
    TessaroInstalledExtension installedExtension;
    TessaroHostedExtensionScene scene = TessaroHostedExtensionScene::liveActivityCompact;
    std::optional<TessaroExtensionActivityKey> activityKey;
    std::function<void()> onReady; // none: the owner wants no ready call
};

// The hosting the coordinator configures (the scene session of an extension process).
class TessaroExtensionHostTarget {
public:
    virtual ~TessaroExtensionHostTarget() = default;
    virtual void configure(const TessaroInstalledExtension& extension, std::string_view sceneID,
                           const std::optional<TessaroExtensionActivityKey>& activityKey) = 0;
};

// The lasting state of one shown host view: what it last applied, and the
// ready call 0.05 s after the last creation, reconfiguration or activation.
// Main thread only.
class TessaroExtensionHostCoordinator {
public:
    struct Signature {
        std::string extensionID;
        std::size_t extensionIdentityHash = 0;
        std::string sceneID;
        std::optional<std::string> activityID;
        bool operator==(const Signature&) const = default;
    };
    static constexpr double readyDelay = 0.05;

    static Signature signature(const TessaroExtensionHostInputs& inputs);

    explicit TessaroExtensionHostCoordinator(Platform::Scheduler& scheduler,
                                             std::function<void(const std::string&)> log = {});
    ~TessaroExtensionHostCoordinator();
    TessaroExtensionHostCoordinator(const TessaroExtensionHostCoordinator&) = delete;
    TessaroExtensionHostCoordinator& operator=(const TessaroExtensionHostCoordinator&) = delete;

    // The first showing: configures the target and schedules ready.
    void create(const TessaroExtensionHostInputs& inputs, TessaroExtensionHostTarget& target);
    // A later application of the inputs: reconfigures only when the signature changed.
    void update(const TessaroExtensionHostInputs& inputs, TessaroExtensionHostTarget& target);
    // Stores the inputs; true when the signature differs from the last one (or there was none).
    bool recordConfiguration(const TessaroExtensionHostInputs& inputs);
    void scheduleReady();
    // The last configuration again, as after a reconfiguration: the hosted
    // scene went with its extension's process, which runs again.
    void rehost(TessaroExtensionHostTarget& target);

    // The hosted scene's two callbacks: a line each; activation also schedules ready.
    void hostDidActivate();
    void hostWillDeactivate(const std::optional<TessaroExtensionHostError>& error);

    bool isReadyPending() const { return m_readyWork.isPending(); }

private:
    void configure(TessaroExtensionHostTarget& target);
    std::string describe() const;

    Platform::Scheduler& m_scheduler;
    std::function<void(const std::string&)> m_log;
    std::optional<TessaroInstalledExtension> m_installedExtension;
    std::optional<TessaroHostedExtensionScene> m_scene;
    std::optional<TessaroExtensionActivityKey> m_activityKey;
    std::optional<Signature> m_signature;
    std::function<void()> m_onReady;
    Platform::TaskHandle m_readyWork;
    std::shared_ptr<TessaroExtensionHostCoordinator*> m_self;
};
