#pragma once

#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"
#include "Platform/Memory/MemoryRelease.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchController.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceState.h"

#include <QPointer>
#include <QQuickWindow>

#include <functional>
#include <memory>

#include <QMenu>
class QQmlEngine;
class HalvanaJSONPluginAppearance;
class QVariantAnimation;
class TessaroNotchWarmUp;
namespace Platform {
class InputShapeFollower;
class Scheduler;
}

// The window that carries the notch: a frameless, transparent tool window
// of the design's panel size hanging 6 points above the top centre of its screen, on every
// desktop, never taking focus. Clicks outside the drawn notch (and the extra
// capsule) fall through to the windows below.
class TessaroNotchPanel : public QQuickWindow, public TessaroNotchPanelHost {
    Q_OBJECT
public:
    static constexpr int width = TessaroDesignSizes::panelWidth;
    static constexpr int height = TessaroDesignSizes::panelHeight;

    struct Actions {
        std::function<void()> openSettings;
        std::function<void()> openDocumentation;
        std::function<void()> quit;
    };

    // What the panel and its surface read and act on; the application builds it.
    struct Services {
        TessaroNotchSurfaceState::Services surface;
        HalvanaJSONPluginAppearance& appearance;
        // The main thread's.
        Platform::Scheduler& scheduler;
        // The process's one release; it outlives the panel, which holds it while a lake shows.
        Platform::MemoryRelease& release;
    };

    // Called before the application's first window. Software GL (llvmpipe)
    // splits every render pass over one rasterizer thread per core, and each
    // pass wakes them all: for a panel this small that wake-up is the frame's
    // cost (frames of 100 ms and more of processor time on a busy machine).
    // Two threads draw it with a tenth of the processor time; one made the
    // frames under plug-in load slower. A count the user set stays; hardware
    // drivers ignore the variable.
    static constexpr int softwareRasterizerThreads = 2;
    static void prepareSoftwareRendering();

    TessaroNotchPanel(const Services& services, const Platform::ScreenInfo& screen, QQmlEngine& engine,
                      Actions actions);
    ~TessaroNotchPanel() override;

    // TessaroNotchPanelHost
    void place(const Platform::ScreenInfo& screen, bool animated) override;
    bool isVisible() const override { return QQuickWindow::isVisible(); }
    void orderFront() override;

    bool isPointInsideVisualNotch(QPointF pointInPanel) const;
    bool isMouseInsideVisualNotch() const;
    // "Halvana Tessaro" and the application's version when it has one.
    static QString contextMenuTitle(const QString& version);
    QString contextMenuTitle() const;
    // The panel's rectangle in Qt's global coordinates for a screen.
    static QRect frameFor(const Platform::ScreenInfo& screen);

    QMenu* contextMenu() const { return m_menu; }
    Platform::MemoryRelease& memoryRelease() { return m_release; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showContextMenu(const QPoint& globalPos);
    static bool isLake(TessaroNotchSurfaceContent::Layer layer);
    void releaseAtRest();

    TessaroNotchModel& m_model;
    TessaroNotchScrollHandler& m_scroll;
    std::unique_ptr<TessaroNotchSurfaceState> m_state;
    std::unique_ptr<TessaroNotchWarmUp> m_warmUp;
    Actions m_actions;
    QQuickItem* m_root = nullptr;
    Platform::InputShapeFollower* m_shape = nullptr;
    QVariantAnimation* m_move = nullptr;
    QPoint m_moveTarget;
    // How far the panel reaches above the top edge it hangs from.
    int m_moveOverlap = 6;
    QPointer<QMenu> m_menu;
    // A closed lake's views are given back once they are gone.
    Platform::MemoryRelease& m_release;
    TessaroNotchSurfaceContent::Layer m_shownLayer = TessaroNotchSurfaceContent::Layer::none;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
