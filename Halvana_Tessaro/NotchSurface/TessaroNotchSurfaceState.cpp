/*
 * Gathers the notch model's values, the scroll handler's effects and the live activity records
 * into groups of plain values that the notch surface draws from. Each refresh method works out a
 * whole new set and hands it to its group's assign, and mostly goes on to counters and regions
 * when something changed. Order matters: the appearance comes first, then the content, then the
 * outline, then the capsule beside the notch, since each reads what the earlier ones stored.
 * Signals wired up at construction start these chains. The input and drawn regions are marked
 * stale and built again when next asked for.
 */
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceState.h"

#include "HalvanaKit/LiveActivity/ScreenMeasurements.h"
#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"
#include "HalvanaKit/Shape/HalvanaNotchShape.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Motion/TessaroNotchAnimations.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchScrollHandler.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginViewModels.h"
#include "Halvana_Tessaro/Screens/TessaroScreens.h"

#include <QPolygonF>
#include <QUuid>

#include <algorithm>
#include <utility>
#include <cmath>
#include <initializer_list>

namespace V = TessaroNotchSurfaceValues;
using Kind = TessaroLiveActivityKind;

namespace {

Halvana::Size toSize(const QSizeF& s) { return {s.width(), s.height()}; }

// No source gives none, so callers can switch on the result without testing the optional first.
Kind kindOf(const std::optional<TessaroLiveActivitySource>& source)
{
    if (!source)
        return Kind::none;
    switch (source->kind) {
    case TessaroLiveActivitySource::Kind::extensionActivity: return Kind::extensionActivity;
    case TessaroLiveActivitySource::Kind::jsonPluginActivity: return Kind::jsonPluginActivity;
    case TessaroLiveActivitySource::Kind::music: return Kind::music;
    }
    return Kind::none;
}

// Joins the polygons into one region by union, so overlapping outlines count once and an empty
// list gives an empty region.
QRegion regionOf(const std::vector<std::vector<HalvanaPathPoint>>& polygons)
{
    QRegion region;
    for (const auto& polygon : polygons) {
        QPolygonF poly;
        for (const auto& point : polygon)
            poly << QPointF(point.x, point.y);
        // toPolygon rounds every point to whole numbers, so 10.6 becomes 11. The winding rule
        // keeps an outline that crosses itself filled where the odd-even rule would leave a hole.
        region += QRegion(poly.toPolygon(), Qt::WindingFill);
    }
    return region;
}

} // namespace

// This object's own copy of the model's extra activity. The kind promises its record: refreshExtra
// reads plugin for a JSON plugin and extension for an extension without testing them, so the three
// must be replaced together.
struct TessaroNotchSurfaceState::ExtraChoice {
    Kind kind = Kind::none;
    std::optional<HalvanaJSONPluginActivityRecord> plugin;
    std::optional<TessaroExtensionActivityRecord> extension;
};

// The choice is allocated before the body runs because refreshGeometry already reaches
// refreshExtra, which reads it. At that point its kind is none, so no record is touched, and the
// later refreshExtra puts the real choice in.
TessaroNotchSurfaceState::TessaroNotchSurfaceState(const Services& services, QObject* parent)
    : QObject(parent), m_model(&services.model), m_scroll(services.scrollHandler), m_plugins(services.plugins),
      m_extensions(services.extensions), m_music(services.music), m_lakes(services.lakes), m_pluginNotch(services.pluginNotch), m_extensionHost(services.extensionHost),
      m_appearance(this), m_outline(this), m_shadow(this), m_content(this), m_sneakPeek(this), m_extra(this),
      m_extraChoice(std::make_unique<ExtraChoice>())
{
    // Its own animated values run on the model's clock.
    for (TessaroAnimatedReal* value :
         {&m_pressFactor, m_sneakPeek.presence(), m_extra.presence(), m_extra.feedbackScale(), m_extra.shadowFade()})
        value->setClock(services.model.animationClock());
    // Style comes first because the content, the sneak peek and the outline all read the pill flag
    // or the music geometry. The signals are connected last, once every group holds a full set of
    // values.
    refreshStyle();
    refreshContent();
    refreshGeometry();
    refreshShadow();
    refreshExtraChoice();
    refreshSneakPeek();
    refreshExtra();
    // Both presences start at their end value, so a surface built while a sneak peek is open
    // begins with it at 1 instead of fading it in.
    m_sneakPeek.presence()->setValue(m_sneakPeek.shows() ? 1 : 0);
    m_extra.presence()->setValue(m_extra.visible() ? 1 : 0);
    connectInputs();
}

// Defined here because ExtraChoice is complete only in this file, and deleting it through its
// smart pointer needs the full type.
TessaroNotchSurfaceState::~TessaroNotchSurfaceState() = default;

// Meant to run once, at the end of construction: a second call would double every connection and
// so every refresh.
void TessaroNotchSurfaceState::connectInputs()
{
    TessaroNotchModel* model = m_model;
    // A frame steps the outline's values one by one: it is worked out once,
    // after the last of them (each its own change re-read the whole outline).
    TessaroAnimationClock& clock = model->animationClock();
    // If the width, the height and both corner radii move in one step, the flag is set four times
    // and the outline is worked out once. A value changed outside a step has no advanced signal to
    // wait for, so it is handled at once.
    auto geometry = [this, &clock] {
        if (clock.isAdvancing())
            m_geometryDue = true;
        else
            refreshGeometry();
    };
    connect(&clock, &TessaroAnimationClock::advanced, this, [this] {
        // The flag is cleared before the refresh, and a frame in which no outline value moved
        // costs nothing here.
        if (std::exchange(m_geometryDue, false))
            refreshGeometry();
    });
    connect(&m_pressFactor, &TessaroAnimatedReal::valueChanged, this, geometry);
    for (TessaroAnimatedReal* value :
         {model->geometry().animatedViewWidth(), model->geometry().animatedViewHeight(),
          model->geometry().animatedTopCornerRadius(), model->geometry().animatedBottomCornerRadius(),
          model->geometry().animatedNotchHoverScaleX(), model->geometry().animatedNotchHoverScaleY()})
        connect(value, &TessaroAnimatedReal::valueChanged, this, geometry);
    for (TessaroAnimatedReal* value : {m_scroll.animatedScrollSqueezeAmount(), m_scroll.animatedSqueezeDownEffect(),
                                       m_scroll.animatedScrollUpHeightReduction()})
        connect(value, &TessaroAnimatedReal::valueChanged, this, geometry);
    // The shadow feeds neither the outline nor the regions, so its values go straight to
    // refreshShadow without waiting for the end of the frame.
    for (TessaroAnimatedReal* value : {model->geometry().animatedShadowOpacity(), model->geometry().animatedShadowRadius()})
        connect(value, &TessaroAnimatedReal::valueChanged, this, [this] { refreshShadow(); });

    // refreshExtra is called by itself at the end because refreshGeometry reaches it only when the
    // outline changed. The capsule also depends on the compact panel size, which can change while
    // the outline stays put.
    auto style = [this] {
        refreshStyle();
        refreshContent();
        refreshSneakPeek();
        refreshGeometry();
        refreshExtra();
    };
    for (TessaroSetting* setting : std::initializer_list<TessaroSetting*>{
             &model->preferences().glassStyle, &model->preferences().isPillEnabledOnExternalDisplays})
        connect(setting, &TessaroSetting::valueChanged, this, style);

    // The same chain without the style. The content goes before the outline because the content
    // frame depends on which content is rendered.
    auto content = [this] {
        refreshContent();
        refreshSneakPeek();
        refreshGeometry();
        refreshExtra();
    };
    for (auto signal : {&TessaroNotchContentPresentation::renderedContentChanged,
                        &TessaroNotchContentPresentation::isContentPresentedChanged,
                        &TessaroNotchContentPresentation::pluginLakeSizeChanged,
                        &TessaroNotchContentPresentation::pluginLakeBottomHeightChanged})
        connect(&model->content(), signal, this, content);
    connect(model, &TessaroNotchModel::liveActivitySourceChanged, this, content);
    for (auto signal :
         {&TessaroNotchVisualGeometry::liveActivityPanelSizeChanged, &TessaroNotchVisualGeometry::viewHeightChanged})
        connect(&model->geometry(), signal, this, content);
    // Connected after the content handler for the same signal. Qt calls slots in the order they
    // were connected, so the compact panel size and the outline are already up to date when the
    // capsule is placed.
    connect(model, &TessaroNotchModel::liveActivitySourceChanged, this, [this] {
        refreshExtraChoice();
        refreshExtra();
    });
    // The same source, only its record's content new: its views are handed
    // the record; what the surface shows around them stays as it is.
    connect(model, &TessaroNotchModel::liveActivitySourceRecordChanged, this, [this] {
        const auto& source = m_model->liveActivitySource();
        if (source && source->pluginRecord) {
            m_content.pluginActivity()->setRecord(*source->pluginRecord);
            // The sneak peek's frames read only whether the record has one and
            // its size: new content alone goes to its row, nothing re-measured.
            if (sneakPeekRecordInputs() == m_sneakPeekRecordInputs) {
                m_sneakPeek.handRecord(*source->pluginRecord);
                return;
            }
        }
        // Reached when the source has no plugin record, or when the record's size or its sneak
        // peek support changed. The full refresh also stores the new inputs for the next
        // comparison.
        refreshSneakPeek();
    });
    connect(&model->content(), &TessaroNotchContentPresentation::contentStateChanged, this, [this] {
        refreshSneakPeek();
        refreshExtra(true);
        invalidateRegions(); // idle tests against the outline, other states against the rectangle
    });
    connect(&m_scroll, &TessaroNotchScrollHandler::isClosingBySwipeUpChanged, this, [this] { refreshContent(); });

    // The capsule's choice, which the model keeps.
    connect(model, &TessaroNotchModel::extraLiveActivityChanged, this, [this] {
        refreshExtraChoice();
        refreshExtra();
    });
    // The sneak peek reads the model's copy of the source record, which comes
    // with liveActivitySourceChanged: a change of the manager's records alone
    // leaves it as it was, so it is not worked out again for one.

    // A closed sneak peek stays on screen until its presence has faded out.
    TessaroAnimatedReal* presence = m_sneakPeek.presence();
    connect(presence, &TessaroAnimatedReal::valueChanged, this, [this, presence] {
        // All three conditions must hold: closed, faded to 0.001 or less, and at rest. A presence
        // that passes near zero while still moving does not end the sneak peek early.
        if (!m_sneakPeek.shows() && presence->value() <= 0.001 && !presence->isAnimating())
            refreshSneakPeek();
    });
    // The last value change may arrive while the animation still counts as running, and the
    // handler above then skips it. The end of the animation is the second chance to clear up.
    connect(presence, &TessaroAnimatedReal::isAnimatingChanged, this, [this, presence] {
        if (!presence->isAnimating())
            refreshSneakPeek();
    });
}

// The shadow and the capsule's choice are left out because neither reads the screen. The regions
// are marked stale even if no group changed, since the hit test takes its centering offset
// directly from the screen.
void TessaroNotchSurfaceState::setScreen(const std::optional<Platform::ScreenInfo>& screen)
{
    m_screen = screen;
    refreshStyle();
    refreshContent();
    refreshSneakPeek();
    refreshGeometry();
    refreshExtra();
    invalidateRegions();
}

// ---- groups ----

void TessaroNotchSurfaceState::refreshStyle()
{
    TessaroNotchSurfaceAppearance::Values next;
    next.usesPill = V::usesExternalPill(m_screen, m_model->preferences().isPillEnabledOnExternalDisplays.value());
    next.screenHasNotch = V::screenHasNotch(m_screen, next.usesPill, LiveActivityScreenKind::current().isNonNotch());
    next.isLiquidGlass = m_model->preferences().glassStyle.value() == TessaroNotchGlassStyle::liquidGlass;
    // The new flags are passed as arguments because m_appearance still holds the old ones until
    // assign below.
    next.musicGeometry = computeMusicGeometry(next.usesPill, next.screenHasNotch);
    if (m_appearance.assign(next))
        invalidateRegions();
}

// Reads the animated values as they stand in this frame, not their targets. The pill flag and the
// rendered content come from the appearance and content groups, so both must be refreshed first.
TessaroNotchSurfaceOutline::Values TessaroNotchSurfaceState::computeGeometry() const
{
    TessaroNotchSurfaceOutline::Values g;
    g.viewWidth = m_model->geometry().animatedViewWidth()->value();
    g.viewHeight = m_model->geometry().animatedViewHeight()->value();
    g.topCornerRadius = m_model->geometry().animatedTopCornerRadius()->value();
    g.bottomCornerRadius = m_model->geometry().animatedBottomCornerRadius()->value();
    g.isPill = m_appearance.usesExternalPill();
    // The press factor moves on its own spring; 0.94 while pressed.
    const double p = m_pressFactor.value();
    // The press factor multiplies the hover scale on both axes: a hover scale of 1.05 under a full
    // press passes 1.05 × 0.94 = 0.987. The scroll's vertical scale goes in separately.
    g.scale = V::notchScale(m_model->geometry().animatedNotchHoverScaleX()->value() * p,
                            m_model->geometry().animatedNotchHoverScaleY()->value() * p, false,
                            m_scroll.animatedVerticalScale(g.viewHeight));
    g.topPadding = V::notchTopPadding(m_screen, m_appearance.usesExternalPill(), g.viewHeight, m_model->geometry().compactMenuBarHeight());
    const TessaroNotchContentState rendered = m_content.rendered();
    g.contentFrame = V::contentFrameSize(rendered == TessaroNotchContentState::lake ? V::RenderedContent::lake
                                         : rendered == TessaroNotchContentState::pluginLake
                                             ? V::RenderedContent::pluginLake
                                             : V::RenderedContent::idle,
                                         toSize(m_model->content().pluginLakeSize()), m_model->content().pluginLakeBottomHeight(),
                                         g.viewWidth, g.viewHeight);
    g.contentBlur = V::contentBlurRadius(m_scroll.animatedScrollUpHeightReduction()->value(),
                                         m_scroll.animatedSqueezeDownEffect()->value());
    g.contentOpacity = V::contentOpacity(m_scroll.animatedScrollUpHeightReduction()->value());
    return g;
}

void TessaroNotchSurfaceState::refreshGeometry()
{
    const bool moved = m_outline.assign(computeGeometry());
    m_extra.setNotchView(m_outline.viewWidth(), m_outline.scaleX());
    // An outline that came out the same ends here, so the regions are not marked stale and the
    // capsule's rect is not worked out again. There is no loop with refreshExtra, which does not
    // call back into this method.
    if (!moved)
        return;
    ++m_counters.geometry;
    invalidateRegions();
    refreshExtra(); // the capsule sits beside the notch
}

void TessaroNotchSurfaceState::refreshShadow()
{
    TessaroNotchSurfaceShadow::Values next;
    next.radius = m_model->geometry().animatedShadowRadius()->value();
    // Values outside the range are held at its ends, so 1.08 becomes 1, and the layer opacity
    // below is worked out from the held value.
    next.opacity = std::clamp(m_model->geometry().animatedShadowOpacity()->value(), 0.0, 1.0);
    next.layerOpacity = V::shadowLayerOpacity(next.radius, next.opacity);
    m_shadow.assign(next);
}

// The size of the compact content for the current source, or the model's own panel size when there
// is none. A source's kind promises its record, which is read without a test. The pill flag and
// the music geometry come from the appearance, so refreshStyle must have run.
Halvana::Size TessaroNotchSurfaceState::computeCompactPanelSize() const
{
    const auto& source = m_model->liveActivitySource();
    if (!source)
        return toSize(m_model->geometry().liveActivityPanelSize());
    switch (source->kind) {
    case TessaroLiveActivitySource::Kind::extensionActivity: {
        const Halvana::Size size = TessaroScreen::liveActivityPanelSize(m_screen, source->extensionRecord->size);
        return m_appearance.usesExternalPill() ? V::pillReduced(size) : size;
    }
    case TessaroLiveActivitySource::Kind::jsonPluginActivity: {
        const QSizeF size = currentLiveActivityPanelSize(source->pluginRecord->size, &m_pluginNotch);
        // Each side is held to at least 1, so a record that yields a zero width still gives a
        // panel with an area.
        return {std::max(1.0, size.width()), std::max(1.0, size.height())};
    }
    case TessaroLiveActivitySource::Kind::music: {
        const auto& g = m_appearance.musicGeometry();
        return {g.totalWidth(), g.height()};
    }
    }
    return {1, 1};
}

// Builds the whole set from scratch, so fields that belong to another kind of source fall back to
// their defaults instead of keeping an earlier source's identifiers.
TessaroNotchSurfaceContent::Values TessaroNotchSurfaceState::computeContent() const
{
    TessaroNotchSurfaceContent::Values c;
    const auto& source = m_model->liveActivitySource();
    c.sourceKind = kindOf(source);
    switch (c.sourceKind) {
    case Kind::none: c.idleIdentity = QString::fromStdString(V::idleIdentityNone()); break;
    case Kind::music: c.idleIdentity = QString::fromStdString(V::idleIdentityMusic()); break;
    case Kind::jsonPluginActivity: {
        const auto& key = source->pluginRecord->key;
        c.idleIdentity = QString::fromStdString(
            V::idleIdentityPlugin(key.clientIdentityID, key.activityIdentifier, halvanaUUIDText(key.clientID)));
        c.sourcePluginIdentifier = QString::fromStdString(source->pluginRecord->identifier());
        break;
    }
    case Kind::extensionActivity: {
        const auto& key = source->extensionRecord->key;
        c.idleIdentity = QString::fromStdString(V::idleIdentityExtension(key.bundleIdentifier, key.activityIdentifier));
        c.sourceExtensionBundle = QString::fromStdString(key.bundleIdentifier);
        c.sourceExtensionActivity = QString::fromStdString(key.activityIdentifier);
        break;
    }
    }
    switch (m_model->content().renderedContent()) {
    // The lakes have fixed identities, so a change of source while one is rendered changes
    // idleIdentity but leaves contentIdentity as it was.
    case TessaroNotchContentState::lake:
        c.rendered = TessaroNotchContentState::lake;
        c.contentIdentity = QStringLiteral("lake");
        break;
    case TessaroNotchContentState::pluginLake:
        c.rendered = TessaroNotchContentState::pluginLake;
        c.contentIdentity = QStringLiteral("pluginLake");
        break;
    // Every state that is not a lake, the sneak peek included, renders as idle and takes the
    // identity of its source. Opening a sneak peek therefore does not change the content's
    // identity.
    default:
        c.rendered = TessaroNotchContentState::idle;
        c.contentIdentity = c.idleIdentity;
        break;
    }
    c.isPresented = m_model->content().isContentPresented();
    // Both lakes pass the music lake's case here, unlike the content frame in computeGeometry,
    // which tells them apart.
    c.horizontalPadding = V::contentHorizontalPadding(
        c.rendered == TessaroNotchContentState::idle ? V::RenderedContent::idle : V::RenderedContent::lake,
        m_model->hasLiveActivitySource());
    c.isClosingBySwipeUp = m_scroll.isClosingBySwipeUp();
    c.compactPanel = computeCompactPanelSize();
    // The body is measured from the compact panel set just above, so this must stay after it.
    // Other kinds of source leave the scene's position and width at their defaults.
    if (c.sourceKind == Kind::extensionActivity) {
        const HalvanaPathRect body = TessaroScreen::compactBody(c.compactPanel, m_model->geometry().compactTopRadius(),
                                                                m_model->sourceGeometry().compactBottomRadius,
                                                                m_appearance.usesExternalPill());
        c.extensionSceneX = body.x;
        c.extensionSceneWidth = body.width;
    }
    c.pluginLake = toSize(m_model->content().pluginLakeSize());
    using Layer = TessaroNotchSurfaceContent::Layer;
    // The rendered content decides first and the source second: while a lake is rendered no
    // compact layer is chosen, whatever the source is.
    switch (c.rendered) {
    case TessaroNotchContentState::lake: c.layer = Layer::musicLake; break;
    case TessaroNotchContentState::pluginLake: c.layer = Layer::pluginLake; break;
    default:
        c.layer = c.sourceKind == Kind::jsonPluginActivity ? Layer::compactPlugin
                  : c.sourceKind == Kind::music            ? Layer::compactMusic
                  : c.sourceKind == Kind::extensionActivity ? Layer::compactExtension
                                                            : Layer::none;
        break;
    }
    return c;
}

// Does not mark the regions stale, as they are built from the outline and the capsule. A caller
// whose change can reach those runs refreshGeometry and refreshExtra afterwards.
void TessaroNotchSurfaceState::refreshContent()
{
    // The compact view is handed the source's record before it hears of a new source.
    const auto& source = m_model->liveActivitySource();
    if (source && source->pluginRecord)
        m_content.pluginActivity()->setRecord(*source->pluginRecord);
    if (m_content.assign(computeContent()))
        ++m_counters.content;
}

// The kind, identity and frames are filled in even while shows is false, so a sneak peek that is
// closing still has its frames to fade out with.
TessaroNotchSurfaceSneakPeek::Values TessaroNotchSurfaceState::computeSneakPeek() const
{
    TessaroNotchSurfaceSneakPeek::Values p;
    p.shows = m_model->contentState() == TessaroNotchContentState::sneakPeek;
    const auto& source = m_model->liveActivitySource();
    // Music is the fallback: it stands for having no source, and also for an extension or plugin
    // whose record does not support a sneak peek.
    p.kind = Kind::music;
    if (source && source->kind == TessaroLiveActivitySource::Kind::extensionActivity &&
        source->extensionRecord->supportsSneakPeek)
        p.kind = Kind::extensionActivity;
    else if (source && source->kind == TessaroLiveActivitySource::Kind::jsonPluginActivity &&
             source->pluginRecord->supportsSneakPeek())
        p.kind = Kind::jsonPluginActivity;

    switch (p.kind) {
    case Kind::extensionActivity: {
        const auto& record = *source->extensionRecord;
        p.identity = QString::fromStdString(record.key.id());
        p.extensionBundle = QString::fromStdString(record.key.bundleIdentifier);
        p.extensionActivity = QString::fromStdString(record.key.activityIdentifier);
        Halvana::Size compact = TessaroScreen::liveActivityPanelSize(m_screen, record.size);
        // The same reduction as in computeCompactPanelSize, so the compact size the frames start
        // from matches the one the content shows.
        if (m_appearance.usesExternalPill())
            compact = V::pillReduced(compact);
        p.frames = V::withPaddedRow(V::sneakPeekFrames(compact, extensionActivityPanelSize(record.size, m_screen, m_appearance.usesExternalPill())),
                                    m_model->geometry().compactTopRadius(), m_model->sneakPeekBottomRadius(), m_appearance.usesExternalPill());
        break;
    }
    case Kind::jsonPluginActivity: {
        const auto& record = *source->pluginRecord;
        p.identity = p.pluginIdentifier = QString::fromStdString(record.identifier());
        p.frames = V::withPaddedRow(V::sneakPeekFrames(toSize(currentLiveActivityPanelSize(record.size, &m_pluginNotch)),
                                                       toSize(currentSneakPeekPanelSize(record.size, &m_pluginNotch))),
                                    m_model->geometry().compactTopRadius(), m_model->sneakPeekBottomRadius(), m_appearance.usesExternalPill());
        break;
    }
    default: {
        p.identity = QStringLiteral("musicSneakPeek");
        const auto& g = m_appearance.musicGeometry();
        // On a pill the peek is half as wide again as the compact music view, so 200 becomes 300,
        // and it is at least 1 wide. Beside a notch it keeps the compact width.
        const double width =
            m_appearance.usesExternalPill() ? std::max(1.0, V::roundHalfAway(1.5 * g.totalWidth())) : g.totalWidth();
        p.frames = V::withPaddedRow(V::musicSneakPeekFrames(g.totalWidth(), g.height(), width),
                                    m_model->geometry().compactTopRadius(), m_model->sneakPeekBottomRadius(), m_appearance.usesExternalPill());
        break;
    }
    }
    return p;
}

// The parts of a plugin record that decide the sneak peek's kind and frames, or nothing without
// such a record. If computeSneakPeek comes to measure from another field, it has to be added here,
// or a change of that field alone would skip the new measurement.
std::optional<std::pair<bool, LiveActivitySize>> TessaroNotchSurfaceState::sneakPeekRecordInputs() const
{
    const auto& source = m_model->liveActivitySource();
    if (!source || !source->pluginRecord)
        return std::nullopt;
    return std::pair{source->pluginRecord->supportsSneakPeek(), source->pluginRecord->size};
}

// The inputs are stored together with the values worked out from them, so a later record is
// compared with what was last measured. Unlike the content and outline counters, this one goes up
// on every call, changed or not.
void TessaroNotchSurfaceState::refreshSneakPeek()
{
    ++m_counters.sneakPeek;
    m_sneakPeekRecordInputs = sneakPeekRecordInputs();
    const auto& source = m_model->liveActivitySource();
    // The pointer leads into the model's source, and is null when that has no plugin record.
    m_sneakPeek.assign(computeSneakPeek(), source && source->pluginRecord ? &*source->pluginRecord : nullptr);
}

// Changes the stored choice and nothing on screen, so callers follow it with refreshExtra.
void TessaroNotchSurfaceState::refreshExtraChoice()
{
    // The model works the choice out once per change; this only reads it.
    const TessaroExtraLiveActivity& extra = m_model->extraLiveActivity();
    ExtraChoice choice;
    switch (extra.kind) {
    case TessaroExtraLiveActivity::Kind::plugin:
        choice.kind = Kind::jsonPluginActivity;
        break;
    case TessaroExtraLiveActivity::Kind::extension:
        choice.kind = Kind::extensionActivity;
        break;
    case TessaroExtraLiveActivity::Kind::music:
        choice.kind = Kind::music;
        break;
    case TessaroExtraLiveActivity::Kind::none:
        break;
    }
    // Both records are copied whatever the kind, so an empty one clears what an earlier choice
    // left behind.
    choice.plugin = extra.plugin;
    choice.extension = extra.extension;
    *m_extraChoice = std::move(choice);
}

// Places and identifies the capsule from the stored choice. byStateChange is passed on to the
// group and tells it that the refresh came from a new content state and not from new data.
void TessaroNotchSurfaceState::refreshExtra(bool byStateChange)
{
    const ExtraChoice& c = *m_extraChoice;
    TessaroNotchSurfaceExtra::Values next;
    const auto state = m_model->contentState();
    const bool lake = state == TessaroNotchContentState::lake || state == TessaroNotchContentState::pluginLake;
    // The capsule needs a main activity to sit beside, so an extra choice alone does not show it.
    // It hides in both lakes but stays during a sneak peek.
    next.visible = !lake && m_model->hasLiveActivitySource() && c.kind != Kind::none;
    next.kind = c.kind;
    switch (c.kind) {
    case Kind::jsonPluginActivity:
        next.identity = QString::fromStdString(V::extraIdentityPlugin(
            c.plugin->key.clientIdentityID, c.plugin->key.activityIdentifier, halvanaUUIDText(c.plugin->key.clientID)));
        next.pluginIdentifier = QString::fromStdString(c.plugin->identifier());
        break;
    case Kind::extensionActivity:
        next.identity = QString::fromStdString(
            V::extraIdentityExtension(c.extension->key.bundleIdentifier, c.extension->key.activityIdentifier));
        next.extensionBundle = QString::fromStdString(c.extension->key.bundleIdentifier);
        next.extensionActivity = QString::fromStdString(c.extension->key.activityIdentifier);
        break;
    case Kind::music: next.identity = QStringLiteral("extra.music"); break;
    case Kind::none: next.identity = QStringLiteral("extra.none"); break;
    }
    // Worked out from the content's compact panel and the outline's padding and width, which is
    // why refreshExtra comes after both in every chain. The rect is filled in for a hidden capsule
    // too.
    next.rect = V::extraCapsuleRect(m_content.compactPanelSize(), V::menuBarHeight(m_screen, 32),
                                    m_outline.topPadding(), m_outline.viewWidth());
    // The capsule's view is handed its record before it hears of a new activity.
    if (c.plugin)
        m_extra.pluginActivity()->setRecord(*c.plugin);
    if (!m_extra.assign(next, byStateChange))
        return;
    ++m_counters.extra;
    invalidateRegions();
}

// The flags are set before the signal, so a listener that reads a region inside its slot gets a
// fresh one. Several calls in a row cost one rebuild each only if a region is read in between.
void TessaroNotchSurfaceState::invalidateRegions()
{
    m_inputRegionStale = m_drawnRegionStale = true;
    emit regionsChanged();
}

// ---- music geometry ----

LiveActivityGeometry TessaroNotchSurfaceState::computeMusicGeometry(bool pill, bool screenHasNotch) const
{
    return TessaroScreen::musicCompactGeometry(m_screen, pill, screenHasNotch);
}

// ---- actions ----

void TessaroNotchSurfaceState::setNotchPressed(bool pressed)
{
    // Sets a target and returns: the outline follows through the press factor's valueChanged as
    // the animation runs.
    m_pressFactor.animateTo(pressed ? V::pressedScale : 1.0, TessaroNotchAnimations::notchPressAnimation());
}

// The notch springs back on every release, but the model hears of it only when dx and dy still
// count as a tap, so a drag that ends on the notch does not open anything.
void TessaroNotchSurfaceState::notchReleased(double dx, double dy)
{
    setNotchPressed(false);
    if (V::isTap(dx, dy))
        m_model->handleTap();
}

void TessaroNotchSurfaceState::notchHoverChanged(bool hovered) { m_model->handleHover(hovered); }

// Keeps no copy of the height. The content frame follows when the content presentation signals its
// changed bottom height.
void TessaroNotchSurfaceState::setPluginLakeBottomHeight(double height)
{
    if (m_model)
        m_model->setPluginLakeBottomHeight(height);
}

// Returns whether the release was a tap, not whether something opened: a tap with an extension or
// no choice does nothing and still gives true.
bool TessaroNotchSurfaceState::extraReleased(double dx, double dy)
{
    m_extra.setPressed(false);
    if (!V::isTap(dx, dy))
        return false;
    const ExtraChoice& c = *m_extraChoice;
    switch (c.kind) {
    case Kind::jsonPluginActivity: {
        // A copy, because opening a lake can make the model choose another extra activity, and
        // refreshExtraChoice would then overwrite the record that c refers to.
        const HalvanaJSONPluginActivityRecord record = *c.plugin;
        // The plugin's own lake is tried first, and the activity is activated by its key when none
        // was opened.
        if (!m_lakes.openLakeForActivity(record))
            m_plugins.activateActivity(record.key);
        break;
    }
    case Kind::music: m_music.openPlayerApp(); break;
    case Kind::extensionActivity:
    case Kind::none: break;
    }
    return true;
}

// ---- hit test ----

V::HitTestInput TessaroNotchSurfaceState::hitTestInput() const
{
    V::HitTestInput in;
    in.viewWidth = m_outline.viewWidth();
    in.viewHeight = m_outline.viewHeight();
    in.hoverScaleX = m_model->geometry().animatedNotchHoverScaleX()->value();
    in.hoverScaleY = m_model->geometry().animatedNotchHoverScaleY()->value();
    in.verticalScale = m_scroll.animatedVerticalScale(in.viewHeight);
    in.isPill = m_appearance.usesExternalPill();
    in.topGap = V::hitTopGap(in.isPill, m_model->geometry().menuBarCenteringOffset(m_screen));
    in.isIdle = m_model->contentState() == TessaroNotchContentState::idle;
    in.topCornerRadius = m_outline.topCornerRadius();
    in.bottomCornerRadius = m_outline.bottomCornerRadius();
    return in;
}

bool TessaroNotchSurfaceState::isPointInsideVisualNotch(QPointF p) const
{
    return V::isPointInsideVisualNotch(hitTestInput(), {p.x(), p.y()});
}

// Where the surface takes the pointer: the notch's hit path joined with the visible capsule. It is
// rebuilt only when stale, and the returned reference is to the cached region, which a later
// rebuild overwrites.
const QRegion& TessaroNotchSurfaceState::inputRegion() const
{
    if (m_inputRegionStale) {
        m_inputRegionStale = false;
        ++m_counters.inputRegions;
        QRegion capsule;
        if (m_extra.visible()) {
            const Halvana::Rect r = m_extra.values().rect;
            // Rounded outwards to cover every pixel the capsule touches. With x 10.9 and width
            // 50.2 the right edge is at 61.1: the rect starts at 10 and is 51 + 1 = 52 wide,
            // reaching 62, where 51 would stop short at 61.
            capsule = QRect(int(std::floor(r.x)), int(std::floor(r.y)), int(std::ceil(r.width)) + 1,
                            int(std::ceil(r.height)) + 1);
        }
        QRegion input;
        // Without a hit path the notch adds nothing, and the capsule alone takes input.
        if (const auto path = V::hitPath(hitTestInput()))
            input = regionOf(path->polygons(8));
        m_inputRegion = input + capsule;
    }
    return m_inputRegion;
}

// Where something is drawn, cached apart from the input region with its own stale flag, so reading
// one does not rebuild the other. The capsule goes in with its round ends here, while the input
// region takes its whole rectangle.
const QRegion& TessaroNotchSurfaceState::drawnRegion() const
{
    if (m_drawnRegionStale) {
        m_drawnRegionStale = false;
        ++m_counters.drawnRegions;
        QRegion drawnCapsule;
        if (m_extra.visible()) {
            const Halvana::Rect r = m_extra.values().rect;
            // Half the shorter side makes the ends fully round: a capsule of 80 by 30 gets a
            // radius of 15.
            const double radius = std::min(r.width, r.height) / 2;
            drawnCapsule = regionOf(halvanaContinuousRoundedRect({r.x, r.y, r.width, r.height}, radius, radius).polygons(8));
        }
        // The drawn notch at the place and scale it is drawn: the notch's own
        // press scale included.
        V::HitTestInput drawn = hitTestInput();
        drawn.hoverScaleX = m_outline.scaleX();
        drawn.hoverScaleY = m_outline.scaleY();
        // The outline's scale was already worked out with the scroll's vertical scale, so leaving
        // that in here would apply it twice.
        drawn.verticalScale = 1;
        drawn.topGap = m_outline.topPadding();
        m_drawnRegion = regionOf(V::drawnOutline(drawn)) + drawnCapsule;
    }
    return m_drawnRegion;
}
