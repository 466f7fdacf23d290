#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionHostView.h"

#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>
#include <ctime>

namespace P = HalvanaExtensionHostProtocol;

namespace {

std::function<void(std::int64_t)>& frameShownObserver()
{
    static std::function<void(std::int64_t)> observer;
    return observer;
}

std::int64_t monotonicNanoseconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

TessaroExtensionHostView::TessaroExtensionHostView(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

TessaroExtensionHostView::~TessaroExtensionHostView()
{
    m_coordinator.reset();
    // Nothing is announced from here: a binding that read this view now
    // would wrap a dying object for the QML engine, whose collector later
    // reads it after it is gone.
    closeScene(false);
}

void TessaroExtensionHostView::setFrameShownObserver(std::function<void(std::int64_t)> observer)
{
    frameShownObserver() = std::move(observer);
}

void TessaroExtensionHostView::setHost(TessaroExtensionSceneHost* host)
{
    if (m_host == host)
        return;
    QObject::disconnect(m_extensionsConnection);
    QObject::disconnect(m_restartConnection);
    m_host = host;
    // A bundle removed or changed on disk (a fixed Info.plist) is hosted anew.
    if (host) {
        m_extensionsConnection = connect(&host->extensions(), &TessaroExtensionsManager::extensionsChanged, this,
                                         &TessaroExtensionHostView::apply);
        m_restartConnection = connect(m_host, &TessaroExtensionSceneHost::extensionRestarted, this,
                                      &TessaroExtensionHostView::extensionRestarted);
    }
    emit inputsChanged();
    apply();
}

void TessaroExtensionHostView::setBundleIdentifier(const QString& value)
{
    if (m_bundle == value)
        return;
    m_bundle = value;
    emit inputsChanged();
    apply();
}

void TessaroExtensionHostView::setActivityIdentifier(const QString& value)
{
    if (m_activity == value)
        return;
    m_activity = value;
    emit inputsChanged();
    apply();
}

void TessaroExtensionHostView::setScene(TessaroHostedExtensionScene scene)
{
    if (m_scene == scene)
        return;
    m_scene = scene;
    emit inputsChanged();
    apply();
}

void TessaroExtensionHostView::setReportsReady(bool value)
{
    if (m_reportsReady == value)
        return;
    m_reportsReady = value;
    emit inputsChanged();
    apply();
}

void TessaroExtensionHostView::setLiquidGlass(bool value)
{
    if (m_liquidGlass == value)
        return;
    m_liquidGlass = value;
    emit liquidGlassChanged();
    // A change of glass style replays the state with the new flag.
    if (m_complete && m_coordinator)
        replayState();
}

void TessaroExtensionHostView::setInteractive(bool value)
{
    if (m_interactive == value)
        return;
    m_interactive = value;
    setAcceptedMouseButtons(value ? Qt::AllButtons : Qt::NoButton);
    setActiveFocusOnTab(value);
    emit interactiveChanged();
}

std::optional<TessaroExtensionActivityKey> TessaroExtensionHostView::activityKey() const
{
    if (m_activity.isEmpty())
        return std::nullopt;
    return TessaroExtensionActivityKey{m_bundle.toStdString(), m_activity.toStdString()};
}

double TessaroExtensionHostView::devicePixelRatio() const
{
    return window() ? std::clamp(window()->effectiveDevicePixelRatio(), 0.5, P::maximumDevicePixelRatio) : 1.0;
}

void TessaroExtensionHostView::componentComplete()
{
    QQuickItem::componentComplete();
    m_complete = true;
    apply();
}

void TessaroExtensionHostView::apply()
{
    if (!m_complete)
        return;
    // A view made with its parent in C++ entered its window before it could hear of it.
    if (!m_swapConnection && window())
        followWindow(window());
    const auto installed = m_host ? m_host->extensions().installedExtension(m_bundle.toStdString()) : std::nullopt;
    if (!installed) {
        // Nothing is hosted for an extension that is not installed.
        m_coordinator.reset();
        closeScene();
        return;
    }
    TessaroExtensionHostInputs inputs{*installed, m_scene, activityKey(), {}};
    if (m_reportsReady) {
        QPointer<TessaroExtensionHostView> self(this);
        inputs.onReady = [self] {
            if (self)
                emit self->ready();
        };
    }
    if (!m_coordinator) {
        m_coordinator = std::make_unique<TessaroExtensionHostCoordinator>(
            m_host->scheduler(), [host = m_host](const std::string& line) {
                if (host)
                    host->log(line);
            });
        m_coordinator->create(inputs, *this);
        // The stored state goes to the scene as it appears.
        replayState();
    } else {
        m_coordinator->update(inputs, *this);
    }
}

void TessaroExtensionHostView::replayState()
{
    if (const auto key = activityKey(); key && m_host && m_scene != TessaroHostedExtensionScene::settings)
        m_host->replay(*key, m_liquidGlass);
}

void TessaroExtensionHostView::closeScene(bool announce)
{
    if (m_session && m_sceneId)
        m_session->closeScene(m_sceneId);
    if (m_sceneId && m_host)
        m_host->sceneClosed(m_sceneBundle);
    m_session = nullptr;
    m_sceneId = 0;
    m_awaitingSwap = false;
    if (!m_frame.isNull()) {
        m_frame = QImage();
        m_frameChanged = true;
        if (!announce)
            return;
        emit hasFrameChanged();
        update();
    }
}

void TessaroExtensionHostView::extensionRestarted(const QString& bundleIdentifier)
{
    // Left blank when the process went down: the scene again, in the new one.
    if (bundleIdentifier == m_bundle && m_coordinator && !m_sceneId && !m_configuring)
        m_coordinator->rehost(*this);
}

void TessaroExtensionHostView::configure(const TessaroInstalledExtension& extension, std::string_view sceneID,
                                         const std::optional<TessaroExtensionActivityKey>& key)
{
    closeScene();
    if (!m_host)
        return;
    // Starting the process may tell every view of it that it runs again.
    m_configuring = true;
    TessaroExtensionSession* session = m_host->session(extension.bundleIdentifier);
    m_configuring = false;
    if (!session)
        return;
    const double ratio = devicePixelRatio();
    const double w = std::max(1.0, width()), h = std::max(1.0, height());
    m_pixelSize = QSize(int(P::pixelExtent(w, ratio)), int(P::pixelExtent(h, ratio)));
    const std::uint32_t id = session->openScene(*this, sceneID, key ? key->activityIdentifier : std::string(), w, h, ratio);
    if (!id)
        return;
    m_session = session;
    m_sceneId = id;
    m_sceneBundle = extension.bundleIdentifier;
    m_host->sceneOpened(m_sceneBundle);
    if (m_interactive && hasActiveFocus())
        m_session->sendFocus(m_sceneId, true);
}

void TessaroExtensionHostView::sceneDidActivate()
{
    if (m_coordinator)
        m_coordinator->hostDidActivate();
}

void TessaroExtensionHostView::sceneWillDeactivate(const std::optional<TessaroExtensionHostError>& error)
{
    if (m_coordinator)
        m_coordinator->hostWillDeactivate(error);
    // The session has let the scene go; the view stays, blank.
    m_session = nullptr;
    if (m_sceneId && m_host)
        m_host->sceneClosed(m_sceneBundle);
    m_sceneId = 0;
    closeScene();
}

void TessaroExtensionHostView::sceneDidReceiveFrame(const QImage& frame, std::int64_t renderedAt)
{
    const bool had = !m_frame.isNull();
    m_frame = frame;
    m_frameChanged = true;
    m_awaitingSwap = true;
    m_renderedAt = renderedAt;
    if (!had)
        emit hasFrameChanged();
    update();
    // Not on screen: nothing will swap, so take the next frame at once.
    if (!window() || !isVisible())
        frameSwapped();
}

void TessaroExtensionHostView::frameSwapped()
{
    if (!m_awaitingSwap)
        return;
    m_awaitingSwap = false;
    if (frameShownObserver() && m_renderedAt > 0)
        frameShownObserver()(monotonicNanoseconds() - m_renderedAt);
    if (m_session && m_sceneId)
        m_session->acknowledgeFrame(m_sceneId);
}

void TessaroExtensionHostView::followWindow(QQuickWindow* window)
{
    QObject::disconnect(m_swapConnection);
    m_swapConnection = {};
    if (window)
        m_swapConnection = connect(window, &QQuickWindow::frameSwapped, this, &TessaroExtensionHostView::frameSwapped,
                                   Qt::QueuedConnection);
}

void TessaroExtensionHostView::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemSceneChange)
        followWindow(value.window);
    // The scene's window is focused as this view is: with its window
    // active and this view its focus item.
    if (change == ItemActiveFocusHasChanged && m_interactive && m_session && m_sceneId)
        m_session->sendFocus(m_sceneId, value.boolValue);
    QQuickItem::itemChange(change, value);
}

void TessaroExtensionHostView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (!m_session || !m_sceneId)
        return;
    const double ratio = devicePixelRatio();
    const double w = std::max(1.0, newGeometry.width()), h = std::max(1.0, newGeometry.height());
    const QSize pixels(int(P::pixelExtent(w, ratio)), int(P::pixelExtent(h, ratio)));
    // Only a change of whole pixels reaches the extension, not every step of a spring.
    if (pixels == m_pixelSize)
        return;
    m_pixelSize = pixels;
    m_session->resizeScene(m_sceneId, w, h, ratio);
}

QSGNode* TessaroExtensionHostView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*>(old);
    if (m_frame.isNull() || !window()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        m_frameChanged = true;
    }
    if (m_frameChanged) {
        node->setTexture(window()->createTextureFromImage(m_frame));
        m_frameChanged = false;
    }
    const QSizeF size = m_frame.deviceIndependentSize();
    node->setRect(QRectF(QPointF(0, 0), size));
    return node;
}

void TessaroExtensionHostView::sendPointer(int kind, QPointF at, int button, int buttons, QPoint wheel)
{
    if (!m_session || !m_sceneId)
        return;
    P::Message m;
    m.type = P::Type::pointer;
    m.pointer = P::Pointer(kind);
    m.x = at.x();
    m.y = at.y();
    m.button = button;
    m.buttons = buttons;
    m.wheelX = wheel.x();
    m.wheelY = wheel.y();
    m_session->sendPointer(m_sceneId, m);
}

void TessaroExtensionHostView::hoverEnterEvent(QHoverEvent* event)
{
    sendPointer(int(P::Pointer::enter), event->position(), 0, 0);
    event->ignore();
}

void TessaroExtensionHostView::hoverMoveEvent(QHoverEvent* event)
{
    sendPointer(int(P::Pointer::move), event->position(), 0, 0);
    event->ignore();
}

void TessaroExtensionHostView::hoverLeaveEvent(QHoverEvent* event)
{
    sendPointer(int(P::Pointer::leave), event->position(), 0, 0);
    event->ignore();
}

void TessaroExtensionHostView::mousePressEvent(QMouseEvent* event)
{
    if (!m_interactive) {
        event->ignore();
        return;
    }
    forceActiveFocus();
    sendPointer(int(P::Pointer::press), event->position(), int(event->button()), int(event->buttons()));
}

void TessaroExtensionHostView::mouseMoveEvent(QMouseEvent* event)
{
    sendPointer(int(P::Pointer::move), event->position(), 0, int(event->buttons()));
}

void TessaroExtensionHostView::mouseReleaseEvent(QMouseEvent* event)
{
    sendPointer(int(P::Pointer::release), event->position(), int(event->button()), int(event->buttons()));
}

void TessaroExtensionHostView::wheelEvent(QWheelEvent* event)
{
    if (!m_interactive) {
        event->ignore();
        return;
    }
    sendPointer(int(P::Pointer::wheel), event->position(), 0, int(event->buttons()), event->angleDelta());
}

void TessaroExtensionHostView::keyPressEvent(QKeyEvent* event)
{
    if (!m_interactive || !m_session || !m_sceneId) {
        event->ignore();
        return;
    }
    P::Message m;
    m.type = P::Type::key;
    m.pressed = true;
    m.keyCode = event->key();
    m.modifiers = int(event->modifiers());
    m.text = event->text().left(16).toStdString();
    m_session->sendPointer(m_sceneId, m);
}

void TessaroExtensionHostView::keyReleaseEvent(QKeyEvent* event)
{
    if (!m_interactive || !m_session || !m_sceneId) {
        event->ignore();
        return;
    }
    P::Message m;
    m.type = P::Type::key;
    m.pressed = false;
    m.keyCode = event->key();
    m.modifiers = int(event->modifiers());
    m.text = event->text().left(16).toStdString();
    m_session->sendPointer(m_sceneId, m);
}
