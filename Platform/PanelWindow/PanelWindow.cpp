#include "Platform/PanelWindow/PanelWindow.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Platform {
namespace PanelWindow {

namespace {

xcb_connection_t* connection()
{
    if (!isX11())
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}

// The display's default screen: the one whose manager selection counts.
int defaultScreenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.lastIndexOf('.');
    return colon >= 0 && dot > colon ? display.mid(dot + 1).toInt() : 0;
}

xcb_window_t rootWindow(xcb_connection_t* c)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int n = defaultScreenNumber(); n > 0 && it.rem > 1; --n)
        xcb_screen_next(&it);
    return it.rem > 0 ? it.data->root : XCB_NONE;
}

xcb_atom_t managerSelection(xcb_connection_t* c)
{
    const std::string name = "_NET_WM_CM_S" + std::to_string(defaultScreenNumber());
    return atom(c, name.c_str());
}

// The client windows the window manager stacks, bottom to top; without a
// window manager the root's children, which are then the windows themselves.
std::vector<xcb_window_t> stackingOrder(xcb_connection_t* c)
{
    std::vector<xcb_window_t> order;
    const xcb_window_t root = rootWindow(c);
    auto* property = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 8192), nullptr);
    if (property && property->format == 32 && xcb_get_property_value_length(property) > 0) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(property));
        order.assign(ids, ids + xcb_get_property_value_length(property) / 4);
    }
    std::free(property);
    if (!order.empty())
        return order;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        order.assign(children, children + xcb_query_tree_children_length(tree));
    }
    std::free(tree);
    return order;
}

} // namespace

bool isX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

bool prepareBeforeMap(QWindow* window)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return false;
    window->create();
    const auto id = static_cast<xcb_window_t>(window->winId());
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    const xcb_atom_t states[] = {atom(c, "_NET_WM_STATE_STICKY"), atom(c, "_NET_WM_STATE_SKIP_TASKBAR")};
    // Append, so the states Qt set (above) are kept.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, states);
    xcb_flush(c);
    return true;
}

bool hasCompositor()
{
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    const xcb_atom_t selection = managerSelection(c);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    if (!reply)
        return false;
    const bool owned = reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

bool setInputShape(QWindow* window, const QRegion& region)
{
    xcb_connection_t* c = connection();
    if (!c || !window || !window->handle())
        return false;
    const qreal ratio = window->devicePixelRatio();
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(static_cast<std::size_t>(region.rectCount()));
    for (const QRect& r : region) {
        const QRect p(QPoint(qRound(r.x() * ratio), qRound(r.y() * ratio)),
                      QPoint(qRound((r.right() + 1) * ratio) - 1, qRound((r.bottom() + 1) * ratio) - 1));
        rects.push_back({static_cast<int16_t>(p.x()), static_cast<int16_t>(p.y()), static_cast<uint16_t>(p.width()),
                         static_cast<uint16_t>(p.height())});
    }
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         static_cast<xcb_window_t>(window->winId()), 0, 0, static_cast<uint32_t>(rects.size()),
                         rects.data());
    xcb_flush(c);
    return true;
}

bool clearInputShape(QWindow* window)
{
    xcb_connection_t* c = connection();
    if (!c || !window || !window->handle())
        return false;
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, static_cast<xcb_window_t>(window->winId()), 0, 0, XCB_NONE);
    xcb_flush(c);
    return true;
}

QRegion inputShape(QWindow* window)
{
    xcb_connection_t* c = connection();
    QRegion result;
    if (!c || !window)
        return result;
    auto cookie = xcb_shape_get_rectangles(c, static_cast<xcb_window_t>(window->winId()), XCB_SHAPE_SK_INPUT);
    xcb_shape_get_rectangles_reply_t* reply = xcb_shape_get_rectangles_reply(c, cookie, nullptr);
    if (!reply)
        return result;
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply);
    const int n = xcb_shape_get_rectangles_rectangles_length(reply);
    for (int i = 0; i < n; ++i)
        result += QRect(r[i].x, r[i].y, r[i].width, r[i].height);
    std::free(reply);
    return result;
}

long cardinalProperty(QWindow* window, const char* name)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return -1;
    auto cookie = xcb_get_property(c, 0, static_cast<xcb_window_t>(window->winId()), atom(c, name),
                                   XCB_ATOM_CARDINAL, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return -1;
    long value = -1;
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = static_cast<long>(*static_cast<uint32_t*>(xcb_get_property_value(reply)));
    std::free(reply);
    return value;
}

bool atomListContains(QWindow* window, const char* name, const char* atomName)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return false;
    const xcb_atom_t wanted = atom(c, atomName);
    auto cookie = xcb_get_property(c, 0, static_cast<xcb_window_t>(window->winId()), atom(c, name), XCB_ATOM_ATOM,
                                   0, 64);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return false;
    bool found = false;
    if (reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int n = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < n && !found; ++i)
            found = atoms[i] == wanted;
    }
    std::free(reply);
    return found;
}

ScaledScreen scaledScreen(const QScreen& screen) { return ScaledScreen{screen.geometry(), screen.devicePixelRatio()}; }

std::vector<ScaledScreen> scaledScreens()
{
    std::vector<ScaledScreen> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back(scaledScreen(*screen));
    return screens;
}

const ScaledScreen* screenAtDevicePoint(const std::vector<ScaledScreen>& screens, QPointF device)
{
    const ScaledScreen* nearest = nullptr;
    qreal nearestDistance = 0;
    for (const ScaledScreen& screen : screens) {
        const QRectF area = screen.deviceGeometry();
        if (area.contains(device))
            return &screen;
        const qreal dx = std::max({area.left() - device.x(), 0.0, device.x() - area.right()});
        const qreal dy = std::max({area.top() - device.y(), 0.0, device.y() - area.bottom()});
        const qreal distance = dx * dx + dy * dy;
        if (!nearest || distance < nearestDistance) {
            nearest = &screen;
            nearestDistance = distance;
        }
    }
    return nearest;
}

QPoint topLeftHangingFrom(const std::vector<ScaledScreen>& screens, QPointF deviceTop, QSize size, int overlap)
{
    // A point just inside the edge finds the screen the edge belongs to.
    const ScaledScreen* screen = screenAtDevicePoint(screens, deviceTop + QPointF(0, 0.5));
    if (!screen)
        return QPoint(qRound(deviceTop.x() - size.width() / 2.0), qRound(deviceTop.y()) - overlap);
    const QPointF top = screen->fromDevice(deviceTop);
    return QPoint(qRound(top.x() - size.width() / 2.0), screen->geometry.top() - overlap);
}

} // namespace PanelWindow

// ---- CompositorWatch ----------------------------------------------------------------

CompositorWatch::CompositorWatch(QObject* parent) : QObject(parent)
{
    m_running = PanelWindow::hasCompositor();
    xcb_connection_t* c = PanelWindow::connection();
    if (!c)
        return;
    static constexpr char name[] = "XFIXES";
    auto* extension =
        xcb_query_extension_reply(c, xcb_query_extension(c, uint16_t(std::strlen(name)), name), nullptr);
    if (extension && extension->present)
        m_xfixesEvent = extension->first_event; // its selection note is the extension's first event
    std::free(extension);
    // Qt asks the server for notes on the manager's selection itself; they
    // pass through every native filter.
    qGuiApp->installNativeEventFilter(this);
    if (m_xfixesEvent < 0) {
        m_poll.setInterval(1000);
        connect(&m_poll, &QTimer::timeout, this, &CompositorWatch::refresh);
        m_poll.start();
    }
}

CompositorWatch::~CompositorWatch()
{
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

bool CompositorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (m_xfixesEvent < 0 || eventType != "xcb_generic_event_t" || m_refreshQueued)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) == m_xfixesEvent) {
        // Not inside Qt's event handling: asked on the next turn.
        m_refreshQueued = true;
        QMetaObject::invokeMethod(this, &CompositorWatch::refresh, Qt::QueuedConnection);
    }
    return false;
}

void CompositorWatch::refresh()
{
    m_refreshQueued = false;
    const bool running = PanelWindow::hasCompositor();
    if (running == m_running)
        return;
    m_running = running;
    emit changed(running);
}

// ---- StackingGuard ------------------------------------------------------------------

StackingGuard::StackingGuard(QWindow* window, QObject* parent) : QObject(parent), m_window(window)
{
    xcb_connection_t* c = PanelWindow::connection();
    if (!c || !window)
        return;
    // The window manager publishes each new stacking on the root window.
    const xcb_window_t root = PanelWindow::rootWindow(c);
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
    const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    qGuiApp->installNativeEventFilter(this);
}

StackingGuard::~StackingGuard()
{
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

bool StackingGuard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || m_checkQueued)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_MAP_NOTIFY: // one of ours, mapped on top (no window manager)
        checkSoon();
        break;
    case XCB_PROPERTY_NOTIFY: {
        static xcb_atom_t stacking = PanelWindow::atom(PanelWindow::connection(), "_NET_CLIENT_LIST_STACKING");
        if (reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == stacking)
            checkSoon();
        break;
    }
    default:
        break;
    }
    return false;
}

void StackingGuard::checkSoon()
{
    m_checkQueued = true;
    QMetaObject::invokeMethod(this, &StackingGuard::check, Qt::QueuedConnection);
}

int StackingGuard::windowsAbove() const
{
    xcb_connection_t* c = PanelWindow::connection();
    return c ? windowsAbove(PanelWindow::stackingOrder(c)) : 0;
}

int StackingGuard::windowsAbove(const std::vector<unsigned>& order) const
{
    if (!m_window || !m_window->handle() || !m_window->isVisible())
        return 0;
    const auto at = [&order](WId id) {
        const auto it = std::find(order.begin(), order.end(), static_cast<xcb_window_t>(id));
        return it == order.end() ? -1 : int(it - order.begin());
    };
    const int own = at(m_window->winId());
    if (own < 0)
        return 0;
    int above = 0;
    for (QWindow* other : QGuiApplication::topLevelWindows()) {
        if (other == m_window || !other->handle() || !other->isVisible() || other->type() == Qt::Popup ||
            other->type() == Qt::ToolTip)
            continue;
        above += at(other->winId()) > own ? 1 : 0;
    }
    return above;
}

void StackingGuard::check()
{
    m_checkQueued = false;
    xcb_connection_t* c = PanelWindow::connection();
    if (!c)
        return;
    std::vector<unsigned> order = PanelWindow::stackingOrder(c);
    if (windowsAbove(order) == 0) {
        m_raisedAt.clear(); // on top: the next raise gets its tries again
        return;
    }
    // The window manager may raise the other window once more as it
    // activates it; one that keeps it higher (a full-screen window) answers
    // every raise with the same stacking: a few tries, then none until the
    // stacking changes or the window was on top again.
    if (order == m_raisedAt) {
        if (++m_triesAtSameStacking > maximumTries)
            return;
    } else {
        m_raisedAt = std::move(order);
        m_triesAtSameStacking = 1;
    }
    ++m_raises;
    m_window->raise();
}

InputShapeFollower::InputShapeFollower(QQuickWindow* window, std::function<QRegion()> region, QObject* parent)
    : InputShapeFollower(window, std::move(region),
                         PanelWindow::hasCompositor() ? Mode::inputShape : Mode::windowMask, parent)
{
}

InputShapeFollower::InputShapeFollower(QQuickWindow* window, std::function<QRegion()> region, Mode mode,
                                       QObject* parent)
    : QObject(parent), m_window(window), m_region(std::move(region)), m_mode(mode)
{
    // afterAnimating comes once per frame on the GUI thread, before the scene
    // is synchronised: the region then matches what that frame draws.
    connect(window, &QQuickWindow::afterAnimating, this, &InputShapeFollower::frame);
    // A screen of another scale changes the device pixels of the same region,
    // and the window's size in them: until a frame at the new scale is out,
    // the window would show an undrawn buffer.
    connect(window, &QWindow::screenChanged, this, [this] {
        if (m_hasApplied && m_window->isVisible() && m_window->devicePixelRatio() != m_appliedRatio)
            hideUntilNextFrame();
        else
            invalidate();
    });
    // Emitted on the render thread once a frame is on screen.
    connect(window, &QQuickWindow::frameSwapped, this, &InputShapeFollower::frameShown, Qt::QueuedConnection);
}

void InputShapeFollower::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_hasApplied = false;
    if (!m_hidden) {
        if (mode == Mode::inputShape)
            m_window->setMask(QRegion()); // drawn whole again, the compositor blends the edges
        else
            PanelWindow::clearInputShape(m_window); // the window's shape takes the clicks
        applyNow();
    }
    m_window->update();
}

void InputShapeFollower::invalidate()
{
    if (m_dirty)
        return;
    m_dirty = true;
    m_window->update();
}

void InputShapeFollower::frame()
{
    if (m_hidden)
        m_frameAfterHide = true; // the frame now being made is one for the new place
    else if (m_dirty)
        applyNow();
}

void InputShapeFollower::hideUntilNextFrame()
{
    // The empty bounding shape hides the window's pixels with or without a
    // compositor, and clicks with them.
    m_window->setMask(QRegion(-1, -1, 1, 1));
    m_hidden = true;
    m_frameAfterHide = false;
    m_hasApplied = false;
    m_dirty = true;
    m_window->update();
    // Should no frame come (the window not exposed), it shows again anyway.
    const int generation = ++m_hideGeneration;
    QTimer::singleShot(500, this, [this, generation] {
        if (m_hidden && generation == m_hideGeneration) {
            m_frameAfterHide = true;
            frameShown();
        }
    });
}

void InputShapeFollower::frameShown()
{
    // A frame made before the hide may still come out: wait for a later one.
    if (!m_hidden || !m_frameAfterHide)
        return;
    m_hidden = false;
    if (m_mode == Mode::inputShape)
        m_window->setMask(QRegion());
    applyNow();
}

void InputShapeFollower::applyNow()
{
    if (m_hidden)
        return;
    m_dirty = false;
    const QRegion region = m_region ? m_region() : QRegion();
    const qreal ratio = m_window->devicePixelRatio();
    if (m_hasApplied && region == m_applied && ratio == m_appliedRatio)
        return;
    m_hasApplied = true;
    m_applied = region;
    m_appliedRatio = ratio;
    ++m_applyCount;
    if (m_mode == Mode::inputShape) {
        PanelWindow::setInputShape(m_window, region);
    } else {
        // setMask on xcb shapes both drawing and input; an empty mask would
        // mean "no mask", so keep one pixel-free region out of it.
        m_window->setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
    }
}

} // namespace Platform
