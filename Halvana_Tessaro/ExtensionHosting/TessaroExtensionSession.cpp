/*
 * Holds one conversation with an extension process over a message channel and passes what it draws
 * to the scene clients. Packets arrive in handle(), which decodes them, gives frames to
 * handleFrame() and acts on the rest; outgoing calls build a message and pass it to send(). A ping
 * that reschedules itself watches for silence, and violation() counts malformed or excess traffic.
 * Silence, too many violations and a broken channel all lead to end(), which closes the channel,
 * stops the process, tells the scenes and then the owner. The map of open scenes decides whether a
 * message about a scene is acted on.
 */
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionSession.h"

#include "Platform/SceneChannel/FrameBuffer.h"

#include <cmath>

namespace P = HalvanaExtensionHostProtocol;

// The last answer starts at the present time, so a new process has the whole answer timeout before
// its first pong is due.
TessaroExtensionSession::TessaroExtensionSession(std::string bundleIdentifier,
                                                 std::unique_ptr<Platform::SceneChannel::Endpoint> channel,
                                                 std::function<void()> stopProcess, Platform::Scheduler& scheduler, Log log)
    : m_bundle(std::move(bundleIdentifier)), m_channel(std::move(channel)), m_stopProcess(std::move(stopProcess)),
      m_scheduler(scheduler), m_log(std::move(log)), m_lastAnswer(scheduler.now())
{
    // The callbacks hold only a weak reference to the session's life token: once the session is
    // destroyed the lock fails and they return without touching it.
    std::weak_ptr<bool> alive = m_alive;
    m_channel->onPacket = [this, alive](Platform::SceneChannel::Packet packet) {
        if (alive.lock())
            handle(std::move(packet));
    };
    m_channel->onEnded = [this, alive](Platform::SceneChannel::EndReason reason, const std::string& detail) {
        if (!alive.lock())
            return;
        std::string why = "channel " + std::string(Platform::SceneChannel::endReasonText(reason));
        if (!detail.empty())
            why += ": " + detail;
        // Code 1 is a channel that closed and 2 another channel failure; further down, 3 is
        // silence, 4 too many violations and 5 a single scene that failed.
        end(why, reason == Platform::SceneChannel::EndReason::closed ? 1 : 2);
    };
    ping();
}

TessaroExtensionSession::~TessaroExtensionSession()
{
    *m_alive = false;
    m_pingTask.cancel();
    if (m_channel) {
        // The handlers go before close(), so closing cannot call back into an object being
        // destroyed.
        m_channel->onPacket = nullptr;
        m_channel->onEnded = nullptr;
        m_channel->close();
    }
    // end() has already stopped the process of a session that is no longer open. On this path
    // neither the scene clients nor onEnded are told.
    if (m_open && m_stopProcess)
        m_stopProcess();
}

// Drops the message silently once the session or its channel is closed, so callers need not check
// first.
void TessaroExtensionSession::send(const P::Message& message)
{
    if (m_open && m_channel->isOpen())
        m_channel->send(P::encode(message));
}

std::uint32_t TessaroExtensionSession::openScene(TessaroExtensionSceneClient& client, std::string_view sceneID,
                                                 const std::string& activityIdentifier, double width, double height,
                                                 double ratio)
{
    if (!m_open)
        return 0;
    // Numbers count up from 1 instead of filling gaps, so a late message for a closed scene does
    // not reach a newer one, and 0 is left to mean no scene.
    const std::uint32_t id = m_nextScene++;
    // The client is a plain pointer, not owned: its scene has to be closed before the client is
    // destroyed.
    m_scenes[id] = Scene{&client, width, height, ratio, false};
    P::Message open;
    open.type = P::Type::open;
    open.scene = id;
    open.sceneID = std::string(sceneID);
    open.activityIdentifier = activityIdentifier;
    open.width = width;
    open.height = height;
    open.devicePixelRatio = ratio;
    send(open);
    return id;
}

void TessaroExtensionSession::resizeScene(std::uint32_t scene, double width, double height, double ratio)
{
    auto it = m_scenes.find(scene);
    if (it == m_scenes.end())
        return;
    it->second.width = width;
    it->second.height = height;
    it->second.ratio = ratio;
    P::Message resize;
    resize.type = P::Type::resize;
    resize.scene = scene;
    resize.width = width;
    resize.height = height;
    resize.devicePixelRatio = ratio;
    send(resize);
}

void TessaroExtensionSession::closeScene(std::uint32_t scene)
{
    // The scene is forgotten before the extension hears of it, so a well-formed frame already on
    // its way finds no entry and is ignored.
    if (m_scenes.erase(scene) == 0)
        return;
    P::Message close;
    close.type = P::Type::close;
    close.scene = scene;
    send(close);
}

void TessaroExtensionSession::sendPointer(std::uint32_t scene, P::Message pointer)
{
    if (!m_scenes.count(scene))
        return;
    pointer.scene = scene;
    send(pointer);
}

void TessaroExtensionSession::acknowledgeFrame(std::uint32_t scene)
{
    auto it = m_scenes.find(scene);
    // Without a frame in flight nothing is sent, so a repeated call cannot allow the extension a
    // second frame.
    if (it == m_scenes.end() || !it->second.frameInFlight)
        return;
    it->second.frameInFlight = false;
    P::Message ack;
    ack.type = P::Type::ack;
    ack.scene = scene;
    send(ack);
}

void TessaroExtensionSession::sendActivityPayload(const std::string& payloadText)
{
    P::Message activity;
    activity.type = P::Type::activity;
    activity.payload = payloadText;
    send(activity);
}

void TessaroExtensionSession::ping()
{
    std::weak_ptr<bool> alive = m_alive;
    // Each run schedules the next. With the last answer at 0 s and runs at exactly 2, 4, 6 and 8
    // s, the one at 6 s still pings because the comparison is strict, and the one at 8 s ends the
    // session.
    m_pingTask = m_scheduler.schedule(Platform::seconds(pingInterval), [this, alive] {
        if (!alive.lock() || !m_open)
            return;
        if (m_scheduler.now() - m_lastAnswer > Platform::seconds(answerTimeout)) {
            end("stopped answering", 3);
            return;
        }
        P::Message message;
        message.type = P::Type::ping;
        message.serial = ++m_pingSerial;
        send(message);
        ping();
    });
}

void TessaroExtensionSession::violation(const std::string& what)
{
    ++m_violations;
    // Each kind once, then every 16th: a flood cannot flood the log.
    if (m_violationKinds.insert(what).second || m_violations % 16 == 0)
        m_log("[TessaroExtensions] extension " + m_bundle + ": " + what + " (" + std::to_string(m_violations) + " so far)");
    if (m_violations >= maximumViolations)
        end("too many protocol violations", 4);
}

void TessaroExtensionSession::handle(Platform::SceneChannel::Packet packet)
{
    const auto message = P::decode(packet.bytes);
    if (!message) {
        violation("ignored an unreadable message");
        return;
    }
    if (message->type == P::Type::frame) {
        handleFrame(*message, packet);
        return;
    }
    if (!packet.descriptors.empty()) {
        violation("closed " + std::to_string(packet.descriptors.size()) + " unexpected descriptor(s)");
        packet.descriptors.clear();
    }
    switch (message->type) {
    case P::Type::pong: m_lastAnswer = m_scheduler.now(); break;
    case P::Type::activated:
        m_lastAnswer = m_scheduler.now();
        if (auto it = m_scenes.find(message->scene); it != m_scenes.end())
            it->second.client->sceneDidActivate();
        break;
    case P::Type::failed:
        if (auto it = m_scenes.find(message->scene); it != m_scenes.end()) {
            // The pointer is copied out because the erase destroys the entry. Erasing before the
            // call means a client that answers with closeScene() finds nothing to close and sends
            // nothing.
            TessaroExtensionSceneClient* client = it->second.client;
            m_scenes.erase(it);
            client->sceneWillDeactivate(TessaroExtensionHostError{errorDomain, 5, message->error});
        }
        break;
    case P::Type::post: {
        const auto now = m_scheduler.now();
        // A window opens with the first post at least a second after the previous window's start.
        // Inside it posts 1 to 64 are delivered, and the 65th is dropped and counted as a
        // violation.
        if (now - m_postWindowStart >= Platform::seconds(1.0)) {
            m_postWindowStart = now;
            m_postsInWindow = 0;
        }
        if (++m_postsInWindow > maximumPostsPerSecond) {
            violation("dropped activity posts past " + std::to_string(maximumPostsPerSecond) + " a second");
            break;
        }
        if (onActivityPost)
            onActivityPost(message->payload);
        break;
    }
    default: violation("ignored a message the application does not take"); break;
    }
}

void TessaroExtensionSession::handleFrame(const P::Message& message, Platform::SceneChannel::Packet& packet)
{
    // Even a frame that is dropped below shows that the process still answers.
    m_lastAnswer = m_scheduler.now();
    auto it = m_scenes.find(message.scene);
    if (packet.descriptors.size() != 1) {
        violation("dropped a frame with " + std::to_string(packet.descriptors.size()) + " descriptors");
        return;
    }
    if (it == m_scenes.end())
        return; // a frame of a scene just closed
    Scene& scene = it->second;
    if (scene.frameInFlight) {
        violation("dropped a frame sent before the last was shown");
        return;
    }
    if (message.pixelWidth > P::pixelExtent(scene.width, scene.ratio) ||
        message.pixelHeight > P::pixelExtent(scene.height, scene.ratio)) {
        violation("dropped a frame larger than its scene");
        return;
    }
    auto mapped = Platform::FrameBuffer::mapSealed(packet.descriptors.front().get(), message.pixelWidth, message.pixelHeight,
                                                    message.stride);
    packet.descriptors.clear();
    if (auto* why = std::get_if<std::string>(&mapped)) {
        violation("dropped a frame: " + *why);
        return;
    }
    const auto& memory = std::get<Platform::FrameBuffer::Mapped>(mapped);
    // A copy: the extension may go on writing into its memory.
    QImage frame = QImage(memory.data(), int(message.pixelWidth), int(message.pixelHeight), int(message.stride),
                          QImage::Format_ARGB32_Premultiplied)
                       .copy();
    // Makes the image measure in scene units: 840 pixels at a ratio of 2 are 420 units wide.
    frame.setDevicePixelRatio(scene.ratio);
    // Set before the client is told, so an acknowledgement made inside that call is not
    // overwritten.
    scene.frameInFlight = true;
    scene.client->sceneDidReceiveFrame(frame, message.renderedAt);
}

void TessaroExtensionSession::end(const std::string& reason, int code)
{
    if (!m_open)
        return;
    // Cleared before anything is called: a nested end() returns at once, and whatever the clients
    // send while being told is dropped.
    m_open = false;
    m_pingTask.cancel();
    m_log("[TessaroExtensions] extension " + m_bundle + " session ended: " + reason);
    if (m_channel) {
        m_channel->onPacket = nullptr;
        m_channel->onEnded = nullptr;
        m_channel->close();
    }
    if (m_stopProcess)
        m_stopProcess();
    // The clients are told from a local copy, since one may call closeScene() or destroy the
    // session in response. The token shows the latter, and the loop then stops without touching a
    // member.
    const auto scenes = std::exchange(m_scenes, {});
    const std::weak_ptr<bool> alive = m_alive;
    for (const auto& [id, scene] : scenes) {
        scene.client->sceneWillDeactivate(TessaroExtensionHostError{errorDomain, code, reason});
        if (!alive.lock())
            return;
    }
    // Moved out first, so it runs once and stays valid while it runs even if it destroys the
    // session; no member is used after the call.
    if (auto ended = std::move(onEnded)) {
        onEnded = nullptr;
        ended();
    }
}
