#pragma once

#include "HalvanaKit/Extensions/HalvanaExtensionHostProtocol.h"

#include <QImage>
#include <QObject>
#include <QUrl>

#include <cstdint>
#include <map>
#include <memory>

class HalvanaExtension;
class QQmlEngine;

namespace Platform::SceneChannel {
class Endpoint;
struct Packet;
} // namespace Platform::SceneChannel

// The extension's side of hosting: the application starts the extension with
// a channel, asks it for scenes by identifier, and shows the frames it sends.
// Each scene is drawn offscreen with the software renderer into a sealed
// memory file, one frame at a time: the next is drawn once the application
// has shown the last. The process ends when the channel closes.
class HalvanaExtensionSceneServer : public QObject {
    Q_OBJECT

public:
    // The channel descriptor the application passed, or -1 when the
    // extension was started some other way.
    static int hostChannelDescriptor();
    // Before the QGuiApplication exists: offscreen platform, software renderer.
    static void prepareHostedProcess();

    // Serves the scenes of the `HalvanaExtension` that `extensionQml` declares.
    HalvanaExtensionSceneServer(int channelDescriptor, QQmlEngine& engine, const QUrl& extensionQml,
                                QObject* parent = nullptr);
    ~HalvanaExtensionSceneServer() override;
    // False when the declaration does not load; the reason went to stderr.
    bool start();

signals:
    void channelClosed();

private:
    struct Scene;
    void handle(Platform::SceneChannel::Packet packet);
    void open(const HalvanaExtensionHostProtocol::Message& message);
    void resize(Scene& scene, double width, double height, double ratio);
    void scheduleRender(Scene& scene);
    void render(std::uint32_t id);
    void deliverPointer(Scene& scene, const HalvanaExtensionHostProtocol::Message& message);
    void deliverKey(Scene& scene, const HalvanaExtensionHostProtocol::Message& message);
    void deliverFocus(Scene& scene, bool focused);
    void send(const HalvanaExtensionHostProtocol::Message& message, int descriptor = -1);

    QQmlEngine& m_engine;
    QUrl m_extensionQml;
    std::unique_ptr<Platform::SceneChannel::Endpoint> m_channel;
    HalvanaExtension* m_extension = nullptr;
    std::map<std::uint32_t, std::unique_ptr<Scene>> m_scenes;
};
