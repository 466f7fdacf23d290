/*
 * Runs an extension's QML scenes without a display and sends their pictures to the application
 * over a socket channel. start loads the extension and hooks up the channel; handle then sorts
 * incoming packets into opening, resizing, input, activity payloads and closing. Each open scene
 * has its own window, render control and canvas in m_scenes. A change marks the scene dirty and
 * queues a render, the finished canvas goes out as a shared buffer, and the next frame waits for
 * the application's ack.
 */
#include "HalvanaKit/ExtensionKit/Scenes/HalvanaExtensionSceneServer.h"

#include "HalvanaKit/ExtensionKit/HalvanaActivityPoster.h"
#include "HalvanaKit/ExtensionKit/HalvanaActivityStateReader.h"
#include "HalvanaKit/ExtensionKit/Scenes/HalvanaExtensionScenes.h"
#include "Platform/SceneChannel/FrameBuffer.h"
#include "Platform/SceneChannel/SceneChannel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickRenderTarget>
#include <QQuickWindow>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/prctl.h>
#include <csignal>

namespace P = HalvanaExtensionHostProtocol;

namespace {

// The answer to an open that could not be served.
P::Message sceneFailed(std::uint32_t scene, std::string error)
{
    P::Message failed;
    failed.type = P::Type::failed;
    failed.scene = scene;
    failed.error = std::move(error);
    return failed;
}

// This clock does not jump when the system time is set, and processes on one machine read the same
// one.
std::int64_t monotonicNanoseconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

struct HalvanaExtensionSceneServer::Scene {
    std::uint32_t id = 0;
    // Torn down in reverse: the window (and the content with it), the
    // renderer, then the context the content's bindings use.
    std::unique_ptr<QQmlContext> context;
    std::unique_ptr<QQuickRenderControl> control;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
    QImage canvas; // kept across frames: the software renderer paints only what changed
    double width = 1;
    double height = 1;
    double ratio = 1;
    // Set when a frame is sent and cleared by its ack; no other frame is rendered in between.
    bool frameInFlight = false;
    bool dirty = true;
    bool renderQueued = false;
};

int HalvanaExtensionSceneServer::hostChannelDescriptor()
{
    const QByteArray value = qgetenv(P::channelEnvironmentKey.data());
    bool ok = false;
    const int fd = value.toInt(&ok);
    // Descriptors 0 to 2 are the standard streams, so "3" gives 3, while "2", an unset variable or
    // a text that is no number gives -1.
    return ok && fd > 2 ? fd : -1;
}

// Must run before the application object is created, because Qt picks its platform plug-in then.
void HalvanaExtensionSceneServer::prepareHostedProcess()
{
    // No display reaches a hosted extension; it draws without a GPU.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Ends with the application even if the channel's end is missed.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

HalvanaExtensionSceneServer::HalvanaExtensionSceneServer(int channelDescriptor, QQmlEngine& engine, const QUrl& extensionQml,
                                                         QObject* parent)
    : QObject(parent), m_engine(engine), m_extensionQml(extensionQml),
      m_channel(std::make_unique<Platform::SceneChannel::SocketEndpoint>(Platform::UniqueFd(channelDescriptor)))
{
}

HalvanaExtensionSceneServer::~HalvanaExtensionSceneServer()
{
    // Cleared first: the sender captures this object, and setHostSender waits for a call still
    // running on another thread.
    HalvanaActivityPoster::setHostSender({});
    m_scenes.clear();
}

bool HalvanaExtensionSceneServer::start()
{
    QQmlComponent component(&m_engine, m_extensionQml);
    QObject* object = component.create();
    m_extension = qobject_cast<HalvanaExtension*>(object);
    // create() gives null on a QML error and the cast gives null for an object of another type;
    // both end here, and deleting null does nothing.
    if (!m_extension) {
        std::fprintf(stderr, "[HalvanaExtension] %s does not declare a HalvanaExtension: %s\n",
                     qPrintable(m_extensionQml.toString()), qPrintable(component.errorString()));
        delete object;
        return false;
    }
    m_extension->setParent(this);
    m_channel->onPacket = [this](Platform::SceneChannel::Packet packet) { handle(std::move(packet)); };
    // channelClosed is emitted later from the event loop, so a receiver that destroys this object
    // does not do so inside the channel's own callback.
    m_channel->onEnded = [this](Platform::SceneChannel::EndReason, const std::string&) {
        // The application went away or closed us: nothing more to draw.
        QTimer::singleShot(0, this, [this] { emit channelClosed(); });
    };
    // The extension's own activity posts (a settings toggle, say) go to the
    // application over the channel, from whichever thread they are made.
    HalvanaActivityPoster::setHostSender([this](const std::string& text) {
        // The poster holds its lock during this call, so the send is only queued to this object's
        // thread. The true returned means queued, not delivered.
        P::Message post;
        post.type = P::Type::post;
        post.payload = text;
        QMetaObject::invokeMethod(this, [this, post] { send(post); }, Qt::QueuedConnection);
        return true;
    });
    return true;
}

void HalvanaExtensionSceneServer::send(const P::Message& message, int descriptor)
{
    if (m_channel && m_channel->isOpen())
        m_channel->send(P::encode(message), descriptor);
}

void HalvanaExtensionSceneServer::handle(Platform::SceneChannel::Packet packet)
{
    const auto message = P::decode(packet.bytes);
    if (!message)
        return;
    switch (message->type) {
    case P::Type::open: open(*message); break;
    case P::Type::resize:
        // A message for an id without a scene is dropped, such as input still under way when its
        // scene closes.
        if (auto it = m_scenes.find(message->scene); it != m_scenes.end())
            resize(*it->second, message->width, message->height, message->devicePixelRatio);
        break;
    case P::Type::close: m_scenes.erase(message->scene); break;
    case P::Type::ack:
        if (auto it = m_scenes.find(message->scene); it != m_scenes.end()) {
            it->second->frameInFlight = false;
            // Changes made while the frame was out only marked the scene dirty; the ack is what
            // gets them drawn.
            if (it->second->dirty)
                scheduleRender(*it->second);
        }
        break;
    case P::Type::pointer:
        if (auto it = m_scenes.find(message->scene); it != m_scenes.end())
            deliverPointer(*it->second, *message);
        break;
    case P::Type::key:
        if (auto it = m_scenes.find(message->scene); it != m_scenes.end())
            deliverKey(*it->second, *message);
        break;
    case P::Type::activity: HalvanaActivityStateReader::deliverToAll(QString::fromStdString(message->payload)); break;
    case P::Type::ping: {
        P::Message pong;
        pong.type = P::Type::pong;
        pong.serial = message->serial;
        send(pong);
        break;
    }
    default: break;
    }
}

void HalvanaExtensionSceneServer::open(const P::Message& message)
{
    // Opening an id again drops its old scene, even when the new open then fails.
    m_scenes.erase(message.scene);
    HalvanaExtensionScene* declared = m_extension->scene(QString::fromStdString(message.sceneID));
    if (!declared || !declared->content()) {
        send(sceneFailed(message.scene, "the extension declares no scene " + message.sceneID));
        return;
    }
    auto scene = std::make_unique<Scene>();
    scene->id = message.scene;
    scene->control = std::make_unique<QQuickRenderControl>();
    scene->window = std::make_unique<QQuickWindow>(scene->control.get());
    scene->window->setColor(Qt::transparent);
    scene->context = std::make_unique<QQmlContext>(m_engine.rootContext());
    // Set before the content is created, so that its bindings find the value when they are first
    // evaluated.
    scene->context->setContextProperty(QStringLiteral("halvanaSceneActivityIdentifier"),
                                       QString::fromStdString(message.activityIdentifier));
    QObject* created = declared->content()->create(scene->context.get());
    scene->root = qobject_cast<QQuickItem*>(created);
    if (!scene->root) {
        delete created;
        send(sceneFailed(message.scene, "the scene's content is not an item"));
        return;
    }
    // The two parents do different jobs: the QObject parent makes the window delete the item, the
    // parent item makes the window show it.
    scene->root->setParent(scene->window.get());
    scene->root->setParentItem(scene->window->contentItem());
    // The software renderer needs no graphics device; initialising asks for one.
    if (QQuickWindow::sceneGraphBackend() != QLatin1String("software") && !scene->control->initialize()) {
        send(sceneFailed(message.scene, "the offscreen renderer did not start"));
        return;
    }
    const std::uint32_t id = message.scene;
    // Captures the id and not the scene, which may be gone when a signal arrives. Until the scene
    // is in m_scenes this does nothing, which loses no change because the resize below marks the
    // scene dirty.
    auto changed = [this, id] {
        if (auto it = m_scenes.find(id); it != m_scenes.end()) {
            it->second->dirty = true;
            scheduleRender(*it->second);
        }
    };
    connect(scene->control.get(), &QQuickRenderControl::renderRequested, this, changed);
    connect(scene->control.get(), &QQuickRenderControl::sceneChanged, this, changed);
    // Moving the unique_ptr leaves the Scene itself where it is, so this reference stays valid.
    Scene& ref = *scene;
    m_scenes[id] = std::move(scene);
    resize(ref, message.width, message.height, message.devicePixelRatio);
    // resize has only queued the first render, so this message goes out before the first frame.
    P::Message activated;
    activated.type = P::Type::activated;
    activated.scene = id;
    send(activated);
}

void HalvanaExtensionSceneServer::resize(Scene& scene, double width, double height, double ratio)
{
    scene.width = width;
    scene.height = height;
    scene.ratio = ratio;
    // The window takes whole units while the item keeps its exact size: a width of 100.5 gives a
    // window of 101 and an item of 100.5.
    scene.window->setGeometry(0, 0, int(std::ceil(width)), int(std::ceil(height)));
    scene.root->setSize(QSizeF(width, height));
    scene.canvas = QImage(int(P::pixelExtent(width, ratio)), int(P::pixelExtent(height, ratio)),
                          QImage::Format_ARGB32_Premultiplied);
    // Lets the content paint in logical units: at a ratio of 2, an item 100 wide covers 200
    // pixels.
    scene.canvas.setDevicePixelRatio(ratio);
    scene.canvas.fill(Qt::transparent);
    // A new canvas must be painted whole.
    scene.window->setRenderTarget(QQuickRenderTarget::fromPaintDevice(&scene.canvas));
    scene.dirty = true;
    scheduleRender(scene);
}

void HalvanaExtensionSceneServer::scheduleRender(Scene& scene)
{
    // With a frame out, the ack schedules the next render; with one already queued, that one draws
    // the latest contents.
    if (scene.frameInFlight || scene.renderQueued)
        return;
    scene.renderQueued = true;
    const std::uint32_t id = scene.id;
    QTimer::singleShot(0, this, [this, id] { render(id); });
}

void HalvanaExtensionSceneServer::render(std::uint32_t id)
{
    // The scene may have been closed since the render was queued.
    auto it = m_scenes.find(id);
    if (it == m_scenes.end())
        return;
    Scene& scene = *it->second;
    scene.renderQueued = false;
    if (scene.frameInFlight || !scene.dirty)
        return;
    // Cleared before painting, so a change raised during the passes sets it again. The render
    // queued by that change returns early because this frame is in flight, and the ack then
    // schedules another.
    scene.dirty = false;
    const std::int64_t started = monotonicNanoseconds();
    // The render control needs this order: lay the items out, open the frame, copy their state
    // into the scene graph, draw, and close the frame.
    scene.control->polishItems();
    scene.control->beginFrame();
    scene.control->sync();
    scene.control->render();
    scene.control->endFrame();

    const auto stride = std::uint32_t(scene.canvas.bytesPerLine());
    const auto rows = std::uint32_t(scene.canvas.height());
    // At four bytes a pixel, a canvas of 200 by 100 has a stride of 800 and needs 80000 bytes.
    auto buffer = Platform::FrameBuffer::Writable::create(std::size_t(stride) * rows);
    if (!buffer.isValid())
        return;
    // The application gets a copy, because the next frame is painted over this same canvas.
    std::memcpy(buffer.data(), scene.canvas.constBits(), std::size_t(stride) * rows);
    if (!buffer.seal())
        return;
    P::Message frame;
    frame.type = P::Type::frame;
    frame.scene = id;
    frame.pixelWidth = std::uint32_t(scene.canvas.width());
    frame.pixelHeight = rows;
    frame.stride = stride;
    frame.renderedAt = started;
    scene.frameInFlight = true;
    send(frame, buffer.descriptor());
}

// Each event is built on the stack, which works because sendEvent delivers it before returning.
// The same point serves as local and global position, as the window sits at 0, 0.
void HalvanaExtensionSceneServer::deliverPointer(Scene& scene, const P::Message& m)
{
    const QPointF at(m.x, m.y);
    const auto buttons = Qt::MouseButtons(m.buttons);
    QQuickWindow* window = scene.window.get();
    switch (m.pointer) {
    case P::Pointer::enter: {
        QEnterEvent event(at, at, at);
        QCoreApplication::sendEvent(window, &event);
        break;
    }
    case P::Pointer::leave: {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(window, &event);
        break;
    }
    case P::Pointer::move: {
        // A move has no button of its own; buttons carries the ones held down meanwhile.
        QMouseEvent event(QEvent::MouseMove, at, at, Qt::NoButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
        break;
    }
    case P::Pointer::press:
    case P::Pointer::release: {
        QMouseEvent event(m.pointer == P::Pointer::press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, at, at,
                          Qt::MouseButton(m.button), buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
        break;
    }
    case P::Pointer::wheel: {
        // The pixel delta stays empty and the angle delta carries the wheel movement; the casts
        // cut any fraction towards zero.
        QWheelEvent event(at, at, QPoint(), QPoint(int(m.wheelX), int(m.wheelY)), buttons, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QCoreApplication::sendEvent(window, &event);
        break;
    }
    }
}

// The event goes to the window, which passes it on to the item that has active focus.
void HalvanaExtensionSceneServer::deliverKey(Scene& scene, const P::Message& m)
{
    QKeyEvent event(m.pressed ? QEvent::KeyPress : QEvent::KeyRelease, m.keyCode, Qt::KeyboardModifiers(m.modifiers),
                    QString::fromStdString(m.text));
    QCoreApplication::sendEvent(scene.window.get(), &event);
}
