/*
 * Turns a plug-in activity's record into the sizes, frames and slot placements that the views bind
 * to. A new record emits recordChanged, which runs rebuild() in each model that follows the
 * activity; rebuild() works out the layout, announces it if a compared number moved, and then
 * hands the slots their components. The compact and sneak peek models keep their geometry per
 * record size, and a screen or notch signal empties that cache before rebuilding. The extra model
 * has a fixed size and follows the record alone. Services should be set before the activity, as
 * classBegin() does in QML, so that the first content is built with them.
 */
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginViewModels.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginAssetStore.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Halvana_Tessaro/Screens/TessaroScreens.h"
#include "HalvanaKit/LiveActivity/ScreenMeasurements.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Symbols/SymbolCatalog.h"
#include "Platform/Symbols/SymbolImageProvider.h"
#include "Platform/Text/QtTextMeasurer.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>

#include <chrono>
#include <cmath>
#include <tuple>

using Type = HalvanaJSONPluginComponentType;
using Surface = HalvanaJSONPluginRenderSurface;

// ---- hit shape ----

void HalvanaJSONPluginCircleHitShape::setWidth(double width)
{
    // Exact comparison is enough here: it stops a binding that writes the same number again from
    // signalling.
    if (m_width == width)
        return;
    m_width = width;
    emit sizeChanged();
}

void HalvanaJSONPluginCircleHitShape::setHeight(double height)
{
    if (m_height == height)
        return;
    m_height = height;
    emit sizeChanged();
}

// Measures from the item's centre, with the shorter side setting the radius. For a 40 by 20 item
// the radius is 10 and the centre is (20, 10): the point (28, 10) gives 64 <= 100 and is inside,
// while (32, 10) gives 144 and is outside, although it lies within the item's rectangle.
bool HalvanaJSONPluginCircleHitShape::contains(const QPointF& point) const
{
    const double r = std::min(m_width, m_height) / 2;
    const double dx = point.x() - m_width / 2;
    const double dy = point.y() - m_height / 2;
    // Without r > 0 an item of size zero would contain the point (0, 0), since 0 <= 0 holds.
    return r > 0 && dx * dx + dy * dy <= r * r;
}

// ---- activity ----

HalvanaJSONPluginActivity::HalvanaJSONPluginActivity(QObject* parent) : QObject(parent) {}

void HalvanaJSONPluginActivity::setRecord(const HalvanaJSONPluginActivityRecord& record)
{
    const QString identifier = QString::fromStdString(record.identifier());
    // The identifier is announced first, so a handler of identifierChanged still finds the
    // previous record in record().
    if (m_identifier != identifier) {
        m_identifier = identifier;
        emit identifierChanged();
    }
    // An empty optional equals no record, so the first record gets through whatever it holds. An
    // equal one stops here, which spares the following models a rebuild.
    if (m_record == record)
        return;
    m_record = record;
    emit recordChanged();
}

// ---- compact ----

namespace {
// The geometry comes from the active screen: work it out again when screens
// change, a screen resized or moved in place too.
void followScreens(QObject* owner, std::function<void()> changed)
{
    // The cast gives null when there is no application object or it is not a GUI one; the owner
    // then follows no screens, and nothing here tries again later.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // Passing the owner as context ends these connections when it is destroyed, so `changed` may
    // capture the owner's bare pointer. The lambda holds its captures by value because the
    // screenAdded handler uses it long after this function has returned.
    auto watch = [owner, changed](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, owner, changed);
        QObject::connect(screen, &QScreen::availableGeometryChanged, owner, changed);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    // A screen plugged in later needs its own geometry connections before the owner recalculates;
    // otherwise its later resizes would go unnoticed.
    QObject::connect(app, &QGuiApplication::screenAdded, owner, [watch, changed](QScreen* screen) {
        watch(screen);
        changed();
    });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, owner, changed);
    QObject::connect(app, &QGuiApplication::screenRemoved, owner, changed);
}

// Follows the notch whose target screen and pill mode size the panels.
void followNotch(QObject* owner, HalvanaJSONPluginRendererServices* services, QMetaObject::Connection& connection,
                 std::function<void()> changed)
{
    // Drops the connection to the earlier services, so that replacing them does not leave two
    // sources triggering rebuilds. On the first call the handle is empty and disconnecting it does
    // nothing. With null services the handle stays disconnected.
    QObject::disconnect(connection);
    if (services)
        connection = QObject::connect(services, &HalvanaJSONPluginRendererServices::notchPanelChanged, owner, changed);
}

// Points a view model at another activity and follows its record changes.
// False when it already follows that activity.
template <typename Model>
bool followActivity(Model* model, void (Model::*rebuild)(), QPointer<HalvanaJSONPluginActivity>& field,
                    QMetaObject::Connection& connection, HalvanaJSONPluginActivity* activity)
{
    // The callers emit activityChanged and rebuild only on true, so setting the same activity
    // again costs nothing.
    if (field == activity)
        return false;
    if (connection)
        QObject::disconnect(connection);
    field = activity;
    // The model is the receiver, so the connection ends with whichever of the two objects goes
    // first. A null activity leaves nothing connected, and the caller's rebuild then clears the
    // slots.
    if (activity)
        connection = QObject::connect(activity, &HalvanaJSONPluginActivity::recordChanged, model, rebuild);
    return true;
}
} // namespace

HalvanaJSONPluginCompactModel::HalvanaJSONPluginCompactModel(QObject* parent)
    : QObject(parent),
      m_geometry(geometryFor(LiveActivitySize::normal, nullptr)),
      m_left(new HalvanaJSONPluginComponentModel(nullptr, this)),
      m_right(new HalvanaJSONPluginComponentModel(nullptr, this))
{
    // The constructor does not rebuild: m_geometry starts as the normal size without a notch, and
    // m_geometrySize stays empty, so the first rebuild works the geometry out afresh even for the
    // normal size.
    followScreens(this, [this] { panelInputsDidChange(); });
}

void HalvanaJSONPluginCompactModel::panelInputsDidChange()
{
    // An empty optional differs from any size, which forces rebuild() to call geometryFor() again.
    // Without this, a screen change under an unchanged record size would keep the old geometry.
    m_geometrySize.reset();
    rebuild();
}

// The QML engine calls this before it assigns properties, so the services are in place when the
// activity binding first triggers a rebuild. Objects made in C++ don't get this call and need
// setServices() from their maker.
void HalvanaJSONPluginCompactModel::classBegin()
{
    if (auto* services = HalvanaJSONPluginRendererServices::of(qmlEngine(this)))
        setServices(services);
}

// The slots get the services before the rebuild at the end updates them, and m_services is set
// first because that rebuild reads the notch from it. Null is accepted here and means no notch.
void HalvanaJSONPluginCompactModel::setServices(HalvanaJSONPluginRendererServices* services)
{
    m_services = services;
    m_left->setServices(services);
    m_right->setServices(services);
    followNotch(this, services, m_notchConnection, [this] { panelInputsDidChange(); });
    panelInputsDidChange(); // the panel is sized by the services' notch
}

void HalvanaJSONPluginCompactModel::setActivity(HalvanaJSONPluginActivity* activity)
{
    if (!followActivity(this, &HalvanaJSONPluginCompactModel::rebuild, m_activity, m_connection, activity))
        return;
    // Sent before the rebuild, so handlers of this signal still read the previous activity's
    // layout; layoutChanged follows if the numbers differ.
    emit activityChanged();
    rebuild();
}

// Depends only on the size, the notch and the current screens, which is why callers can cache the
// result per size. A null notch counts as not being in pill mode. The sneak peek model builds its
// default geometry on this too.
LiveActivityGeometry HalvanaJSONPluginCompactModel::geometryFor(LiveActivitySize size, const HalvanaJSONPluginNotchHost* notch)
{
    const QSizeF panel = currentLiveActivityPanelSize(size, notch);
    return TessaroScreen::compactGeometry(ScreenMeasurements::mainScreen(), notch && notch->isPillMode(), size,
                                          Halvana::Size{panel.width(), panel.height()}, LiveActivityScreenKind::current());
}

// Returns two measures that need not agree: the placement says how large the component is drawn,
// and the second value is the width its slot is fitted with. For images and status they are the
// same number; for buttons and progress they are taken from different metrics.
std::pair<HalvanaJSONPluginComponentModel::Placement, double>
HalvanaJSONPluginCompactModel::slotPlacement(const LiveActivityGeometry& geometry,
                                             const std::optional<HalvanaJSONPluginComponent>& component)
{
    HalvanaJSONPluginComponentModel::Placement placement;
    placement.surface = Surface::compactLiveActivity;
    double visualWidth = 0;
    const CompactButtonMetrics metrics{geometry.compactAccessoryButtonVisualWidth(), geometry.compactTextFontSize(),
                                       geometry.sideSlotWidth(), geometry.height()};
    switch (compactSlotKind(component)) {
    case CompactSlotKind::image:
        placement.size = visualWidth = geometry.compactSymbolVisualWidth();
        break;
    case CompactSlotKind::button:
        placement.size = geometry.compactAccessoryButtonVisualWidth();
        // The component is dereferenced without a check, so compactSlotKind() must report a button
        // only when a component is present.
        placement.buttonWidth = visualWidth = compactButtonVisualWidth(metrics, *component);
        placement.buttonHeight = compactRoundedRectButtonHeight(metrics);
        break;
    case CompactSlotKind::progress:
        // The ring is drawn at its own width, while the slot is fitted to the width of the whole
        // progress accessory.
        placement.size = geometry.compactProgressRingVisualWidth();
        visualWidth = geometry.compactProgressAccessoryVisualWidth();
        break;
    case CompactSlotKind::status:
        placement.size = visualWidth = geometry.compactAccessoryButtonVisualWidth();
        break;
    // Kinds without a case above are sized by the text font and keep a visual width of 0, which
    // marks the slot as not placed.
    default:
        placement.size = geometry.compactTextFontSize();
        break;
    }
    return {placement, visualWidth};
}

void HalvanaJSONPluginCompactModel::rebuild()
{
    // Mixing an optional with nullopt makes this expression a copy, which the reference keeps
    // alive. The record read here therefore stays the same to the end of the function, whatever
    // the handlers of layoutChanged do.
    const auto& record = m_activity ? m_activity->record() : std::nullopt;
    const LiveActivityGeometry before = m_geometry;
    const double leftBefore = m_leftVisualWidth, rightBefore = m_rightVisualWidth;
    // New content of the same size keeps the geometry: it changes with the
    // size, the screens and the notch alone.
    const LiveActivitySize size = record ? record->size : LiveActivitySize(LiveActivitySize::normal);
    if (m_geometrySize != size) {
        m_geometry = geometryFor(size, m_services ? m_services->notch() : nullptr);
        m_geometrySize = size;
    }
    // A record without a compact surface, or no record at all, leaves both components empty; the
    // updates below still run and so clear what the slots showed before.
    std::optional<HalvanaJSONPluginComponent> leftComponent, rightComponent;
    if (record && record->surfaces.compactLiveActivity) {
        leftComponent = record->surfaces.compactLiveActivity->leftSlot;
        rightComponent = record->surfaces.compactLiveActivity->rightSlot;
    }
    const auto [leftPlacement, leftWidth] = slotPlacement(m_geometry, leftComponent);
    const auto [rightPlacement, rightWidth] = slotPlacement(m_geometry, rightComponent);
    m_leftVisualWidth = leftWidth;
    m_rightVisualWidth = rightWidth;
    // An update that moves nothing leaves the views' bindings alone.
    if (!(before == m_geometry) || leftBefore != leftWidth || rightBefore != rightWidth)
        emit layoutChanged();
    // Runs even when the layout stayed the same, because new content can have the same widths. It
    // comes after layoutChanged, so the slots' new content arrives once the new geometry is in
    // place.
    m_left->update(record, leftComponent, leftPlacement);
    m_right->update(record, rightComponent, rightPlacement);
}

// ---- sneak peek ----

HalvanaJSONPluginSneakPeekModel::HalvanaJSONPluginSneakPeekModel(QObject* parent)
    : QObject(parent),
      m_geometry(defaultGeometry(LiveActivitySize::normal, nullptr)),
      m_defaultGeometry(m_geometry),
      m_left(new HalvanaJSONPluginComponentModel(nullptr, this)),
      m_center(new HalvanaJSONPluginComponentModel(nullptr, this)),
      m_right(new HalvanaJSONPluginComponentModel(nullptr, this))
{
    followScreens(this, [this] { panelInputsDidChange(); });
}

void HalvanaJSONPluginSneakPeekModel::panelInputsDidChange()
{
    // Only the default geometry is dropped. While a given geometry is set, rebuild() does not work
    // out the default one, so a screen or notch change leaves the given one in force.
    m_defaultGeometrySize.reset();
    rebuild();
}

// The sneak peek panel and the compact geometry inside it are derived from the same size and
// notch, so the two parts always describe the same screen situation.
SneakPeekGeometry HalvanaJSONPluginSneakPeekModel::defaultGeometry(LiveActivitySize size, const HalvanaJSONPluginNotchHost* notch)
{
    const QSizeF panel = currentSneakPeekPanelSize(size, notch);
    return SneakPeekGeometry(panel.width(), panel.height(), HalvanaJSONPluginCompactModel::geometryFor(size, notch), std::nullopt,
                             std::nullopt, 0, 0);
}

void HalvanaJSONPluginSneakPeekModel::classBegin()
{
    if (auto* services = HalvanaJSONPluginRendererServices::of(qmlEngine(this)))
        setServices(services);
}

void HalvanaJSONPluginSneakPeekModel::setServices(HalvanaJSONPluginRendererServices* services)
{
    m_services = services;
    m_left->setServices(services);
    m_center->setServices(services);
    m_right->setServices(services);
    followNotch(this, services, m_notchConnection, [this] { panelInputsDidChange(); });
    panelInputsDidChange(); // the panel is sized by the services' notch
}

void HalvanaJSONPluginSneakPeekModel::setActivity(HalvanaJSONPluginActivity* activity)
{
    if (!followActivity(this, &HalvanaJSONPluginSneakPeekModel::rebuild, m_activity, m_connection, activity))
        return;
    emit activityChanged();
    rebuild();
}

void HalvanaJSONPluginSneakPeekModel::setPanelWidth(double width)
{
    if (m_panelWidth == width)
        return;
    // The panel size shares activityChanged as its notify signal, so bindings on the activity are
    // evaluated again too. Width and height each cause a rebuild of their own.
    m_panelWidth = width;
    emit activityChanged();
    rebuild();
}

void HalvanaJSONPluginSneakPeekModel::setPanelHeight(double height)
{
    if (m_panelHeight == height)
        return;
    m_panelHeight = height;
    emit activityChanged();
    rebuild();
}

void HalvanaJSONPluginSneakPeekModel::setGeometry(const SneakPeekGeometry& geometry)
{
    // Takes precedence over the default geometry from now on, since nothing in this class clears
    // it again. A panel width or height that is set is still fitted on top of it.
    m_givenGeometry = geometry;
    rebuild();
}

namespace {
QRectF toRect(const Halvana::Rect& r) { return QRectF(r.x, r.y, r.width, r.height); }
// Keeps an absent slot apart from a slot of width 0: the first becomes an empty sizing, the second
// a fixed one.
SneakPeekSlotSizing toSizing(const std::optional<double>& width)
{
    return width ? SneakPeekSlotSizing::fixed(*width) : SneakPeekSlotSizing::empty();
}
} // namespace

void HalvanaJSONPluginSneakPeekModel::rebuild()
{
    const auto& record = m_activity ? m_activity->record() : std::nullopt;
    // Holds the values the views read before this pass. It is compared with the same tuple below,
    // so both must list the same fields in the same order; a field missing from them could change
    // without a signal.
    const auto before = std::make_tuple(m_geometry.width(), m_geometry.height(), m_leftFrame, m_centerFrame, m_rightFrame,
                                        m_leftSlotWidth, m_rightSlotWidth, m_centerSlotWidth);
    const LiveActivitySize size = record ? record->size : LiveActivitySize(LiveActivitySize::normal);
    if (!m_givenGeometry && m_defaultGeometrySize != size) {
        m_defaultGeometry = defaultGeometry(size, m_services ? m_services->notch() : nullptr);
        m_defaultGeometrySize = size;
    }
    // Starts again from the unfitted geometry on each pass. Fitting the previous result instead
    // would let successive panel sizes build on one another.
    m_geometry = m_givenGeometry ? *m_givenGeometry : m_defaultGeometry;
    // Each side is fitted on its own: a panel width of 300 with a height of 0 passes 300 and
    // nullopt, so only the width is imposed. Zero and negative values count as not set.
    if (m_panelWidth > 0 || m_panelHeight > 0)
        m_geometry = m_geometry.fitting(m_panelWidth > 0 ? std::optional<double>(m_panelWidth) : std::nullopt,
                                        m_panelHeight > 0 ? std::optional<double>(m_panelHeight) : std::nullopt);
    std::optional<HalvanaJSONPluginComponent> l, c, r;
    if (record && record->surfaces.sneakPeek) {
        l = record->surfaces.sneakPeek->leftSlot;
        c = record->surfaces.sneakPeek->center;
        r = record->surfaces.sneakPeek->rightSlot;
    }
    const auto leftWidth = sneakPeekSlotSizing(l);
    const auto rightWidth = sneakPeekSlotSizing(r);
    // Only the side slots' widths go in; the centre's frame comes out of the layout.
    const auto layout = m_geometry.layout(toSizing(leftWidth), toSizing(rightWidth), 8);
    m_leftFrame = toRect(layout.left.frame);
    m_centerFrame = toRect(layout.center.frame);
    m_rightFrame = toRect(layout.right.frame);
    // The layout above needed to know whether a slot is absent; the views get a plain 0 for that
    // case.
    m_leftSlotWidth = leftWidth.value_or(0);
    m_rightSlotWidth = rightWidth.value_or(0);
    // A centre that is drawn as a side slot is framed to that slot's width.
    m_centerSlotWidth = c && sneakPeekCenterKind(c) == SneakPeekCenterKind::slot ? sneakPeekSlotWidth(*c) : 0;
    if (before != std::make_tuple(m_geometry.width(), m_geometry.height(), m_leftFrame, m_centerFrame, m_rightFrame,
                                  m_leftSlotWidth, m_rightSlotWidth, m_centerSlotWidth))
        emit layoutChanged();
    // All three slots share the same circle size and button height, and only the button width
    // depends on the component, being 0 when there is none.
    auto placement = [](const std::optional<HalvanaJSONPluginComponent>& component) {
        HalvanaJSONPluginComponentModel::Placement p;
        p.surface = Surface::sneakPeek;
        p.size = sneakPeekCircleSize;
        p.buttonWidth = component ? sneakPeekSlotWidth(*component) : 0;
        p.buttonHeight = sneakPeekSlotSize;
        return p;
    };
    m_left->update(record, l, placement(l));
    m_center->update(record, c, placement(c));
    m_right->update(record, r, placement(r));
}

// ---- extra ----

HalvanaJSONPluginExtraModel::HalvanaJSONPluginExtraModel(QObject* parent)
    : QObject(parent), m_glyph(new HalvanaJSONPluginComponentModel(nullptr, this))
{
}

void HalvanaJSONPluginExtraModel::classBegin()
{
    if (auto* services = HalvanaJSONPluginRendererServices::of(qmlEngine(this)))
        setServices(services);
}

// Unlike in the other two models, no rebuild and no notch connection are needed: the services only
// go to the glyph, and no size here depends on the notch or the screens.
void HalvanaJSONPluginExtraModel::setServices(HalvanaJSONPluginRendererServices* services)
{
    m_glyph->setServices(services);
}

void HalvanaJSONPluginExtraModel::setActivity(HalvanaJSONPluginActivity* activity)
{
    if (!followActivity(this, &HalvanaJSONPluginExtraModel::rebuild, m_activity, m_connection, activity))
        return;
    emit activityChanged();
    rebuild();
}

void HalvanaJSONPluginExtraModel::rebuild()
{
    const auto& record = m_activity ? m_activity->record() : std::nullopt;
    // The whole set of surfaces is passed on, so the choice of component is made outside this
    // model. Without a record the glyph is updated with no component.
    const auto component = record ? extraLiveActivityComponent(record->surfaces) : std::nullopt;
    HalvanaJSONPluginComponentModel::Placement placement;
    placement.surface = Surface::extraLiveActivity;
    // The glyph and its button box are the same 17 by 17 square, so no layout signal is needed
    // when the record changes.
    placement.size = 17;
    placement.buttonWidth = 17;
    placement.buttonHeight = 17;
    m_glyph->update(record, component, placement);
}
