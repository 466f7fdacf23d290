#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QTimer>

#include <QPointF>
#include <QRect>

#include <functional>
#include <vector>

class QScreen;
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

// Whether a compositing manager runs (the selection _NET_WM_CM_S<screen> of
// the display's default screen has an owner).
bool hasCompositor();

// Sets the X input shape only: clicks outside `region` reach the windows
// below, drawing is untouched. An empty region lets every click through.
bool setInputShape(QWindow* window, const QRegion& region);

// Drops the input shape: the window takes clicks wherever it is drawn.
bool clearInputShape(QWindow* window);

// The input-shape rectangles the X server holds for the window (for checks).
QRegion inputShape(QWindow* window);

// Reads a CARDINAL property of the window, or -1 when it is absent.
long cardinalProperty(QWindow* window, const char* name);
// Whether the atom list property `name` (e.g. "_NET_WM_STATE") holds `atom`.
bool atomListContains(QWindow* window, const char* name, const char* atom);

// Qt's global coordinates count from each screen's own top-left corner in
// units of that screen's scale: they jump between screens of other scales,
// and a scale for every screen leaves gaps between them. Device pixels run on
// across screens, so a move between screens is worked out in them.
struct ScaledScreen {
    QRect geometry; // in Qt's coordinates
    qreal factor = 1; // device pixels per unit

    QPointF toDevice(QPointF point) const { return (point - geometry.topLeft()) * factor + geometry.topLeft(); }
    QPointF fromDevice(QPointF device) const { return (device - geometry.topLeft()) / factor + geometry.topLeft(); }
    QRectF deviceGeometry() const { return QRectF(geometry.topLeft(), QSizeF(geometry.size()) * factor); }
};

ScaledScreen scaledScreen(const QScreen& screen);
std::vector<ScaledScreen> scaledScreens();
// The screen whose device pixels hold the point, else the nearest one; null
// without screens.
const ScaledScreen* screenAtDevicePoint(const std::vector<ScaledScreen>& screens, QPointF device);
// The top-left corner, in Qt's coordinates, of a window `size` units large
// hanging from the top edge of the screen under `deviceTop` (a point on a
// top edge, in device pixels), `overlap` units above it, its middle at that
// point's x.
QPoint topLeftHangingFrom(const std::vector<ScaledScreen>& screens, QPointF deviceTop, QSize size, int overlap);

} // namespace PanelWindow

// Follows the compositing manager while the application runs: `changed`
// comes once each time one starts or stops. The X server tells of a new
// owner of the manager's selection (XFixes); without that extension the
// owner is asked again every second.
class CompositorWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit CompositorWatch(QObject* parent = nullptr);
    ~CompositorWatch() override;

    bool isRunning() const { return m_running; }
    // Asks the X server again (a note of a change arrived, or a test).
    void refresh();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void changed(bool running);

private:
    bool m_running = false;
    bool m_refreshQueued = false;
    int m_xfixesEvent = -1;
    QTimer m_poll;
};

// Keeps a window above every other window of the application: whenever the
// window manager stacks one of them over it (a window opened or clicked
// later), it is raised again. Pop-up menus and tool tips are left alone.
class StackingGuard : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit StackingGuard(QWindow* window, QObject* parent = nullptr);
    ~StackingGuard() override;

    // Raises the window when another of the application's windows is above it.
    void check();
    // The application's windows over the guarded one, bottom to top (for checks).
    int windowsAbove() const;
    int raiseCount() const { return m_raises; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void checkSoon();
    int windowsAbove(const std::vector<unsigned>& order) const;

    QPointer<QWindow> m_window;
    static constexpr int maximumTries = 3;
    // The stacking the last raise answered, and how often it was answered.
    std::vector<unsigned> m_raisedAt;
    int m_triesAtSameStacking = 0;
    bool m_checkQueued = false;
    int m_raises = 0;
};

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
    // A compositor came or went: the window's shape follows at once.
    void setMode(Mode mode);
    // Marks the region stale; the next frame applies it (one update however
    // many calls came before).
    void invalidate();
    // Applies at once (first placement, tests).
    void applyNow();
    // Shows nothing and takes no clicks until a frame drawn after this call
    // is on screen, then applies the region: a window moved to another
    // screen must not show the frame it drew for the old one there.
    void hideUntilNextFrame();
    bool isHidden() const { return m_hidden; }

    int applyCount() const { return m_applyCount; }

private:
    void frame();
    void frameShown();

    QQuickWindow* m_window;
    std::function<QRegion()> m_region;
    Mode m_mode;
    bool m_dirty = false;
    bool m_hidden = false;
    bool m_frameAfterHide = false;
    int m_applyCount = 0;
    QRegion m_applied;
    // The X shape is in device pixels: the same region is another shape
    // once the window is on a screen of another scale.
    qreal m_appliedRatio = 0;
    bool m_hasApplied = false;
    int m_hideGeneration = 0;
};

} // namespace Platform
