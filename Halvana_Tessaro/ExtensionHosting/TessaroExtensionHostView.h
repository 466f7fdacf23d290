#pragma once

#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionSceneHost.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

// Shows one scene of one installed extension: the frames its process draws,
// as a texture inside whatever clips, blurs and scales this item. It
// reconfigures only when the extension, its identity, the scene or the
// activity changed, and emits `ready` 0.05 s after the last creation,
// reconfiguration or activation when `reportsReady` is set. Hover and
// motion reach the scene; presses only when `interactive` (the settings
// scene), so on the notch the notch keeps its clicks.
class TessaroExtensionHostView : public QQuickItem, public TessaroExtensionHostTarget, public TessaroExtensionSceneClient {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TessaroExtensionSceneHost* host READ host WRITE setHost NOTIFY inputsChanged)
    Q_PROPERTY(QString bundleIdentifier READ bundleIdentifier WRITE setBundleIdentifier NOTIFY inputsChanged)
    Q_PROPERTY(QString activityIdentifier READ activityIdentifier WRITE setActivityIdentifier NOTIFY inputsChanged)
    Q_PROPERTY(TessaroExtensionHostingTypes::TessaroHostedExtensionScene scene READ scene WRITE setScene NOTIFY inputsChanged)
    Q_PROPERTY(bool reportsReady READ reportsReady WRITE setReportsReady NOTIFY inputsChanged)
    Q_PROPERTY(bool liquidGlass READ liquidGlass WRITE setLiquidGlass NOTIFY liquidGlassChanged)
    Q_PROPERTY(bool interactive READ interactive WRITE setInteractive NOTIFY interactiveChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY hasFrameChanged)

public:
    explicit TessaroExtensionHostView(QQuickItem* parent = nullptr);
    ~TessaroExtensionHostView() override;

    TessaroExtensionSceneHost* host() const { return m_host; }
    void setHost(TessaroExtensionSceneHost* host);
    QString bundleIdentifier() const { return m_bundle; }
    void setBundleIdentifier(const QString& value);
    QString activityIdentifier() const { return m_activity; }
    void setActivityIdentifier(const QString& value);
    TessaroHostedExtensionScene scene() const { return m_scene; }
    void setScene(TessaroHostedExtensionScene scene);
    bool reportsReady() const { return m_reportsReady; }
    void setReportsReady(bool value);
    bool liquidGlass() const { return m_liquidGlass; }
    void setLiquidGlass(bool value);
    bool interactive() const { return m_interactive; }
    void setInteractive(bool value);
    bool hasFrame() const { return !m_frame.isNull(); }

    // For a view made in C++ (not by QML): starts hosting with the inputs set so far.
    void startHosting()
    {
        m_complete = true;
        apply();
    }
    // Called with the time from the extension's render to this frame's swap.
    static void setFrameShownObserver(std::function<void(std::int64_t nanoseconds)> observer);

    // TessaroExtensionHostTarget
    void configure(const TessaroInstalledExtension& extension, std::string_view sceneID,
                   const std::optional<TessaroExtensionActivityKey>& activityKey) override;
    // TessaroExtensionSceneClient
    void sceneDidActivate() override;
    void sceneWillDeactivate(const std::optional<TessaroExtensionHostError>& error) override;
    void sceneDidReceiveFrame(const QImage& frame, std::int64_t renderedAt) override;

signals:
    void inputsChanged();
    void liquidGlassChanged();
    void interactiveChanged();
    void hasFrameChanged();
    void ready();

protected:
    void componentComplete() override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void apply();
    void closeScene(bool announce = true);
    void replayState();
    void frameSwapped();
    void followWindow(QQuickWindow* window);
    void extensionRestarted(const QString& bundleIdentifier);
    void sendPointer(int kind, QPointF at, int button, int buttons, QPoint wheel = {});
    std::optional<TessaroExtensionActivityKey> activityKey() const;
    double devicePixelRatio() const;

    QPointer<TessaroExtensionSceneHost> m_host;
    QString m_bundle;
    QString m_activity;
    TessaroHostedExtensionScene m_scene = TessaroHostedExtensionScene::liveActivityCompact;
    bool m_reportsReady = false;
    bool m_liquidGlass = false;
    bool m_interactive = false;
    bool m_complete = false;
    std::unique_ptr<TessaroExtensionHostCoordinator> m_coordinator;
    TessaroExtensionSession* m_session = nullptr; // valid until its scenes deactivate
    std::uint32_t m_sceneId = 0;
    std::string m_sceneBundle;
    QSize m_pixelSize;
    QImage m_frame;
    bool m_frameChanged = false;
    bool m_awaitingSwap = false;
    std::int64_t m_renderedAt = 0;
    QMetaObject::Connection m_swapConnection;
    QMetaObject::Connection m_extensionsConnection;
    QMetaObject::Connection m_restartConnection;
    bool m_configuring = false;
};
