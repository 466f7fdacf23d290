#pragma once

#include <QObject>
#include <QRegion>

#include <functional>

class QWindow;
class QQuickWindow;

namespace Platform {

// X11 settings of a panel that floats over every workspace. All of it does
// nothing on a platform other than xcb.
namespace PanelWindow {

bool isX11();

// Before the window is first mapped: on every desktop (_NET_WM_DESKTOP =
// 0xFFFFFFFF), sticky and out of the taskbar. Creates the native window when
// it does not exist yet. False when not on X11.
bool prepareBeforeMap(QWindow* window);

// Whether a compositing manager runs (the selection _NET_WM_CM_S0 has an owner).
bool hasCompositor();

// Sets the X input shape only: clicks outside `region` reach the windows
// below, drawing is untouched. An empty region lets every click through.
bool setInputShape(QWindow* window, const QRegion& region);

// The input-shape rectangles the X server holds for the window (for checks).
QRegion inputShape(QWindow* window);

// Reads a CARDINAL property of the window, or -1 when it is absent.
long cardinalProperty(QWindow* window, const char* name);
// Whether the atom list property `name` (e.g. "_NET_WM_STATE") holds `atom`.
bool atomListContains(QWindow* window, const char* name, const char* atom);

} // namespace PanelWindow

// Keeps a window's clickable area equal to a region that moves with animated
// content, applying it at most once per rendered frame: with a compositor as
// the X input shape (the window stays ARGB), without one as the window mask,
// so that no black shows around the drawn shape.
class InputShapeFollower : public QObject {
    Q_OBJECT
public:
    enum class Mode { inputShape, windowMask };

    InputShapeFollower(QQuickWindow* window, std::function<QRegion()> region, QObject* parent = nullptr);
    InputShapeFollower(QQuickWindow* window, std::function<QRegion()> region, Mode mode, QObject* parent = nullptr);

    Mode mode() const { return m_mode; }
    // Marks the region stale; the next frame applies it (one update however
    // many calls came before).
    void invalidate();
    // Applies at once (first placement, tests).
    void applyNow();

    int applyCount() const { return m_applyCount; }
    const QRegion& appliedRegion() const { return m_applied; }

private:
    void frame();

    QQuickWindow* m_window;
    std::function<QRegion()> m_region;
    Mode m_mode;
    bool m_dirty = false;
    int m_applyCount = 0;
    QRegion m_applied;
    bool m_hasApplied = false;
};

} // namespace Platform
