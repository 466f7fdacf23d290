#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionHostCoordinator.h"
#include "Halvana_Tessaro/Log/TessaroLogSink.h"


TessaroExtensionHostCoordinator::Signature TessaroExtensionHostCoordinator::signature(const TessaroExtensionHostInputs& inputs)
{
    Signature s;
    s.extensionID = inputs.installedExtension.bundleIdentifier;
    s.extensionIdentityHash = inputs.installedExtension.identityHash;
    s.sceneID = std::string(tessaroHostedExtensionSceneID(inputs.scene));
    if (inputs.activityKey)
        s.activityID = inputs.activityKey->id();
    return s;
}

TessaroExtensionHostCoordinator::TessaroExtensionHostCoordinator(Platform::Scheduler& scheduler,
                                                                 std::function<void(const std::string&)> log)
    : m_scheduler(scheduler), m_log(std::move(log)), m_self(std::make_shared<TessaroExtensionHostCoordinator*>(this))
{
}

TessaroExtensionHostCoordinator::~TessaroExtensionHostCoordinator()
{
    // The pending ready holds us weakly: once gone it does nothing.
    *m_self = nullptr;
    m_readyWork.cancel();
}

bool TessaroExtensionHostCoordinator::recordConfiguration(const TessaroExtensionHostInputs& inputs)
{
    const Signature next = signature(inputs);
    const bool changed = !m_signature || *m_signature != next;
    m_installedExtension = inputs.installedExtension;
    m_scene = inputs.scene;
    m_activityKey = inputs.activityKey;
    m_signature = next;
    return changed;
}

void TessaroExtensionHostCoordinator::configure(TessaroExtensionHostTarget& target)
{
    target.configure(*m_installedExtension, tessaroHostedExtensionSceneID(*m_scene), m_activityKey);
    scheduleReady();
}

void TessaroExtensionHostCoordinator::create(const TessaroExtensionHostInputs& inputs, TessaroExtensionHostTarget& target)
{
    m_onReady = inputs.onReady;
    recordConfiguration(inputs);
    configure(target);
}

void TessaroExtensionHostCoordinator::update(const TessaroExtensionHostInputs& inputs, TessaroExtensionHostTarget& target)
{
    m_onReady = inputs.onReady;
    if (!recordConfiguration(inputs))
        return;
    configure(target);
}

void TessaroExtensionHostCoordinator::rehost(TessaroExtensionHostTarget& target)
{
    if (m_signature)
        configure(target);
}

void TessaroExtensionHostCoordinator::scheduleReady()
{
    m_readyWork.cancel();
    std::weak_ptr<TessaroExtensionHostCoordinator*> weak = m_self;
    m_readyWork = m_scheduler.schedule(Platform::seconds(readyDelay), [weak] {
        const auto self = weak.lock();
        if (!self || !*self)
            return;
        TessaroExtensionHostCoordinator& coordinator = **self;
        // The action given last, not the one current when this was scheduled.
        if (auto onReady = coordinator.m_onReady)
            onReady();
        if (*self)
            coordinator.m_readyWork = {};
    });
}

std::string TessaroExtensionHostCoordinator::describe() const
{
    const std::string bundle = m_installedExtension ? m_installedExtension->bundleIdentifier : "nil";
    const std::string scene = m_scene ? std::string(tessaroHostedExtensionSceneID(*m_scene)) : "nil";
    const std::string activity = m_activityKey ? m_activityKey->id() : "nil";
    return "identity=" + bundle + " bundle=" + bundle + " scene=" + scene + " activity=" + activity;
}

void TessaroExtensionHostCoordinator::hostDidActivate()
{
    const std::string line = "[TessaroExtensions] host view did activate " + describe();
    if (m_log)
        m_log(line);
    else
        tessaroLog(TessaroLogTarget::console, line);
    scheduleReady();
}

void TessaroExtensionHostCoordinator::hostWillDeactivate(const std::optional<TessaroExtensionHostError>& error)
{
    std::string line = "[TessaroExtensions] host view will deactivate " + describe();
    if (error)
        line += " error=" + error->domain + " " + std::to_string(error->code) + " " + error->localizedDescription;
    if (m_log)
        m_log(line);
    else
        tessaroLog(TessaroLogTarget::console, line);
}
