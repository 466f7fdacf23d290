#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceState.h"

#include "HalvanaKit/LiveActivity/ScreenMeasurements.h"
#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"
#include "HalvanaKit/Shape/HalvanaNotchShape.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchScrollHandler.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/Screens/TessaroScreens.h"

#include <QPolygonF>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace V = TessaroNotchSurfaceValues;
using Kind = TessaroLiveActivityKind;

namespace {

Halvana::Size toSize(const QSizeF& s) { return {s.width(), s.height()}; }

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

// Replaces `current` and reports whether anything changed.
template <typename T> bool replace(T& current, T next)
{
    if (current == next)
        return false;
    current = std::move(next);
    return true;
}

QRegion regionOf(const std::vector<std::vector<HalvanaPathPoint>>& polygons)
{
    QRegion region;
    for (const auto& polygon : polygons) {
        QPolygonF poly;
        for (const auto& point : polygon)
            poly << QPointF(point.x, point.y);
        region += QRegion(poly.toPolygon(), Qt::WindingFill);
    }
    return region;
}

} // namespace

struct TessaroNotchSurfaceState::ExtraChoice {
    Kind kind = Kind::none;
    std::optional<HalvanaJSONPluginActivityRecord> plugin;
    std::optional<TessaroExtensionActivityRecord> extension;
};

TessaroNotchSurfaceState::TessaroNotchSurfaceState(const Services& services, QObject* parent)
    : QObject(parent), m_model(&services.model), m_scroll(services.scrollHandler), m_plugins(services.plugins),
      m_extensions(services.extensions), m_music(services.music), m_lakes(services.lakes), m_pluginNotch(services.pluginNotch), m_extensionHost(services.extensionHost),
      m_extraChoice(std::make_unique<ExtraChoice>())
{
    refreshStyle();
    refreshContent();
    refreshGeometry();
    refreshShadow();
    refreshExtraChoice();
    refreshSneakPeek();
    refreshExtra();
    m_sneakPeekPresence.setValue(m_sneakPeek.shows ? 1 : 0);
    m_extraPresence.setValue(m_extra.visible ? 1 : 0);
    connectInputs();
}

TessaroNotchSurfaceState::~TessaroNotchSurfaceState() = default;

void TessaroNotchSurfaceState::connectInputs()
{
    TessaroNotchModel* model = m_model;
    auto geometry = [this] { refreshGeometry(); };
    connect(&m_pressFactor, &TessaroAnimatedReal::valueChanged, this, geometry);
    for (TessaroAnimatedReal* value :
         {model->animatedViewWidth(), model->animatedViewHeight(), model->animatedTopCornerRadius(),
          model->animatedBottomCornerRadius(), model->animatedNotchHoverScaleX(), model->animatedNotchHoverScaleY()})
        connect(value, &TessaroAnimatedReal::valueChanged, this, geometry);
    for (TessaroAnimatedReal* value : {m_scroll.animatedScrollSqueezeAmount(), m_scroll.animatedSqueezeDownEffect(),
                                       m_scroll.animatedScrollUpHeightReduction()})
        connect(value, &TessaroAnimatedReal::valueChanged, this, geometry);
    for (TessaroAnimatedReal* value : {model->animatedShadowOpacity(), model->animatedShadowRadius()})
        connect(value, &TessaroAnimatedReal::valueChanged, this, [this] { refreshShadow(); });

    auto style = [this] {
        refreshStyle();
        refreshContent();
        refreshSneakPeek();
        refreshGeometry();
        refreshExtra();
    };
    for (auto signal : {&TessaroNotchModel::glassStyleChanged, &TessaroNotchModel::isPillEnabledOnExternalDisplaysChanged})
        connect(model, signal, this, style);

    auto content = [this] {
        refreshContent();
        refreshSneakPeek();
        refreshGeometry();
        refreshExtra();
    };
    for (auto signal : {&TessaroNotchModel::renderedContentChanged, &TessaroNotchModel::isContentPresentedChanged,
                        &TessaroNotchModel::liveActivitySourceChanged, &TessaroNotchModel::pluginLakeSizeChanged,
                        &TessaroNotchModel::pluginLakeBottomHeightChanged,
                        &TessaroNotchModel::liveActivityPanelSizeChanged, &TessaroNotchModel::viewHeightChanged})
        connect(model, signal, this, content);
    connect(model, &TessaroNotchModel::liveActivitySourceChanged, this, [this] {
        refreshExtraChoice();
        refreshExtra();
    });
    connect(model, &TessaroNotchModel::contentStateChanged, this, [this] {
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
    connect(&m_sneakPeekPresence, &TessaroAnimatedReal::valueChanged, this, [this] {
        if (!m_sneakPeek.shows && m_sneakPeekPresence.value() <= 0.001 && !m_sneakPeekPresence.isAnimating())
            refreshSneakPeek();
    });
    connect(&m_sneakPeekPresence, &TessaroAnimatedReal::isAnimatingChanged, this, [this] {
        if (!m_sneakPeekPresence.isAnimating())
            refreshSneakPeek();
    });
}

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
    Style next;
    next.usesPill = V::usesExternalPill(m_screen, m_model->isPillEnabledOnExternalDisplays());
    next.screenHasNotch = V::screenHasNotch(m_screen, next.usesPill, LiveActivityScreenKind::current().isNonNotch());
    next.isLiquidGlass = m_model->glassStyle() == TessaroNotchGlassStyle::liquidGlass;
    if (replace(m_style, next)) {
        invalidateRegions();
        emit styleChanged();
    }
}

TessaroNotchSurfaceState::Geometry TessaroNotchSurfaceState::computeGeometry() const
{
    Geometry g;
    g.viewWidth = m_model->animatedViewWidth()->value();
    g.viewHeight = m_model->animatedViewHeight()->value();
    g.topCornerRadius = m_model->animatedTopCornerRadius()->value();
    g.bottomCornerRadius = m_model->animatedBottomCornerRadius()->value();
    g.isPill = m_style.usesPill;
    // The press factor moves on its own spring; 0.94 while pressed.
    const double p = m_pressFactor.value();
    g.scale = V::notchScale(m_model->animatedNotchHoverScaleX()->value() * p,
                            m_model->animatedNotchHoverScaleY()->value() * p, false,
                            m_scroll.animatedVerticalScale(g.viewHeight));
    g.topPadding = V::notchTopPadding(m_screen, m_style.usesPill, g.viewHeight, m_model->compactMenuBarHeight());
    g.contentFrame = V::contentFrameSize(m_content.rendered == TessaroNotchContentState::lake ? V::RenderedContent::lake
                                         : m_content.rendered == TessaroNotchContentState::pluginLake
                                             ? V::RenderedContent::pluginLake
                                             : V::RenderedContent::idle,
                                         toSize(m_model->pluginLakeSize()), m_model->pluginLakeBottomHeight(),
                                         g.viewWidth, g.viewHeight);
    g.contentBlur = V::contentBlurRadius(m_scroll.animatedScrollUpHeightReduction()->value(),
                                         m_scroll.animatedSqueezeDownEffect()->value());
    g.contentOpacity = V::contentOpacity(m_scroll.animatedScrollUpHeightReduction()->value());
    return g;
}

void TessaroNotchSurfaceState::refreshGeometry()
{
    Geometry next = computeGeometry();
    // The outline text is built only when what it is drawn from moved.
    const bool sameOutline = next.viewWidth == m_geometry.viewWidth && next.viewHeight == m_geometry.viewHeight &&
                             next.topCornerRadius == m_geometry.topCornerRadius &&
                             next.bottomCornerRadius == m_geometry.bottomCornerRadius &&
                             next.isPill == m_geometry.isPill && !m_geometry.shapePath.isEmpty();
    if (sameOutline) {
        next.shapePath = m_geometry.shapePath;
    } else {
        const HalvanaNotchShape shape(next.topCornerRadius, next.bottomCornerRadius, V::shapeSmoothness, next.isPill,
                                      V::shapeCornerCap);
        next.shapePath = QString::fromStdString(
            shape.path({0, 0, std::max(0.0, next.viewWidth), std::max(0.0, next.viewHeight)}).svg());
    }
    if (!replace(m_geometry, std::move(next)))
        return;
    ++m_counters.geometry;
    invalidateRegions();
    emit geometryChanged();
    refreshExtra(); // the capsule sits beside the notch
}

void TessaroNotchSurfaceState::refreshShadow()
{
    Shadow next;
    next.radius = m_model->animatedShadowRadius()->value();
    next.opacity = std::clamp(m_model->animatedShadowOpacity()->value(), 0.0, 1.0);
    next.layerOpacity = V::shadowLayerOpacity(next.radius, next.opacity);
    if (replace(m_shadow, next))
        emit shadowChanged();
}

Halvana::Size TessaroNotchSurfaceState::computeCompactPanelSize() const
{
    const auto& source = m_model->liveActivitySource();
    if (!source)
        return toSize(m_model->liveActivityPanelSize());
    switch (source->kind) {
    case TessaroLiveActivitySource::Kind::extensionActivity: {
        const Halvana::Size size = TessaroScreen::liveActivityPanelSize(m_screen, source->extensionRecord->size);
        return m_style.usesPill ? V::pillReduced(size) : size;
    }
    case TessaroLiveActivitySource::Kind::jsonPluginActivity: {
        const QSizeF size = currentLiveActivityPanelSize(source->pluginRecord->size, &m_pluginNotch);
        return {std::max(1.0, size.width()), std::max(1.0, size.height())};
    }
    case TessaroLiveActivitySource::Kind::music: {
        const auto g = musicLiveActivityGeometry();
        return {g.totalWidth(), g.height()};
    }
    }
    return {1, 1};
}

TessaroNotchSurfaceState::Content TessaroNotchSurfaceState::computeContent() const
{
    Content c;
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
    switch (m_model->renderedContent()) {
    case TessaroNotchContentState::lake:
        c.rendered = TessaroNotchContentState::lake;
        c.contentIdentity = QStringLiteral("lake");
        break;
    case TessaroNotchContentState::pluginLake:
        c.rendered = TessaroNotchContentState::pluginLake;
        c.contentIdentity = QStringLiteral("pluginLake");
        break;
    default:
        c.rendered = TessaroNotchContentState::idle;
        c.contentIdentity = c.idleIdentity;
        break;
    }
    c.isPresented = m_model->isContentPresented();
    c.horizontalPadding = V::contentHorizontalPadding(
        c.rendered == TessaroNotchContentState::idle ? V::RenderedContent::idle : V::RenderedContent::lake,
        m_model->hasLiveActivitySource());
    c.isClosingBySwipeUp = m_scroll.isClosingBySwipeUp();
    c.compactPanel = computeCompactPanelSize();
    return c;
}

void TessaroNotchSurfaceState::refreshContent()
{
    if (!replace(m_content, computeContent()))
        return;
    ++m_counters.content;
    emit contentChanged();
    emit extensionReadyChanged();
}

TessaroNotchSurfaceState::SneakPeek TessaroNotchSurfaceState::computeSneakPeek() const
{
    SneakPeek p;
    p.shows = m_model->contentState() == TessaroNotchContentState::sneakPeek;
    const auto& source = m_model->liveActivitySource();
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
        if (m_style.usesPill)
            compact = V::pillReduced(compact);
        p.frames = V::withPaddedRow(V::sneakPeekFrames(compact, extensionActivityPanelSize(record.size, m_screen, m_style.usesPill)),
                                    m_model->compactTopRadius(), m_model->sneakPeekBottomRadius(), m_style.usesPill);
        break;
    }
    case Kind::jsonPluginActivity: {
        const auto& record = *source->pluginRecord;
        p.identity = p.pluginIdentifier = QString::fromStdString(record.identifier());
        p.frames = V::withPaddedRow(V::sneakPeekFrames(toSize(currentLiveActivityPanelSize(record.size, &m_pluginNotch)),
                                                       toSize(currentSneakPeekPanelSize(record.size, &m_pluginNotch))),
                                    m_model->compactTopRadius(), m_model->sneakPeekBottomRadius(), m_style.usesPill);
        break;
    }
    default: {
        p.identity = QStringLiteral("musicSneakPeek");
        const auto g = musicLiveActivityGeometry();
        const double width =
            m_style.usesPill ? std::max(1.0, V::roundHalfAway(1.5 * g.totalWidth())) : g.totalWidth();
        p.frames = V::withPaddedRow(V::musicSneakPeekFrames(g.totalWidth(), g.height(), width),
                                    m_model->compactTopRadius(), m_model->sneakPeekBottomRadius(), m_style.usesPill);
        break;
    }
    }
    return p;
}

void TessaroNotchSurfaceState::refreshSneakPeek()
{
    ++m_counters.sneakPeek;
    SneakPeek next = computeSneakPeek();
    if (next.shows != m_sneakPeek.shows) {
        // Opening and closing move the presentation's blur, scale and opacity
        // with the panel's own springs.
        m_sneakPeekPresence.animateTo(next.shows ? 1 : 0,
                                      next.shows ? TessaroAnimation::spring(0.35, 1) : TessaroAnimation::spring(0.42, 1));
    }
    const bool fading = m_sneakPeekPresence.isAnimating() && m_sneakPeekPresence.target() == 0 &&
                        m_sneakPeekPresence.value() > 0.001;
    next.onScreen = next.shows || (m_sneakPeek.onScreen && fading);
    if (!next.shows && next.onScreen) {
        // The closing presentation keeps what it showed while it fades.
        next.kind = m_sneakPeek.kind;
        next.identity = m_sneakPeek.identity;
        next.pluginIdentifier = m_sneakPeek.pluginIdentifier;
        next.frames = m_sneakPeek.frames;
    }
    if (replace(m_sneakPeek, std::move(next)))
        emit sneakPeekChanged();
}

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
    choice.plugin = extra.plugin;
    choice.extension = extra.extension;
    *m_extraChoice = std::move(choice);
}

void TessaroNotchSurfaceState::refreshExtra(bool byStateChange)
{
    const ExtraChoice& c = *m_extraChoice;
    Extra next;
    const auto state = m_model->contentState();
    const bool lake = state == TessaroNotchContentState::lake || state == TessaroNotchContentState::pluginLake;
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
    next.rect = V::extraCapsuleRect(m_content.compactPanel, V::menuBarHeight(m_screen, 32), m_geometry.topPadding,
                                    m_geometry.viewWidth);
    if (next.visible != m_extra.visible) {
        // A change of state fades it with the state's ease-out; a new or
        // vanished activity with the capsule's own spring.
        m_extraPresence.animateTo(next.visible ? 1 : 0, byStateChange ? TessaroAnimation::easeOut(0.16)
                                                                      : TessaroAnimation::spring(0.3, 0.8));
    }
    if (!replace(m_extra, std::move(next)))
        return;
    ++m_counters.extra;
    invalidateRegions();
    emit extraChanged();
}

void TessaroNotchSurfaceState::invalidateRegions()
{
    m_regionsStale = true;
    emit regionsChanged();
}

// ---- music geometry ----

LiveActivityGeometry TessaroNotchSurfaceState::musicLiveActivityGeometry() const
{
    return TessaroScreen::musicCompactGeometry(m_screen, m_style.usesPill, m_style.screenHasNotch);
}

// ---- capsule feedback ----

double TessaroNotchSurfaceState::extraScale() const
{
    return (m_isExtraHovered ? 1.04 : 1.0) * (m_isExtraPressed ? 0.92 : 1.0);
}

TessaroAnimation TessaroNotchSurfaceState::separatorGrowth()
{
    return TessaroAnimation::interpolatingSpringDuration(0.24, 0.16, 0.95);
}

// ---- actions ----

void TessaroNotchSurfaceState::setNotchPressed(bool pressed)
{
    m_pressFactor.animateTo(pressed ? V::pressedScale : 1.0, TessaroAnimation::interpolatingSpringDuration(0.18, 0.22, 0));
}

void TessaroNotchSurfaceState::notchReleased(double dx, double dy)
{
    setNotchPressed(false);
    if (V::isTap(dx, dy))
        m_model->handleTap();
}

void TessaroNotchSurfaceState::notchHoverChanged(bool hovered) { m_model->handleHover(hovered); }

double TessaroNotchSurfaceState::pluginLakeWidth() const { return m_model->pluginLakeSize().width(); }

double TessaroNotchSurfaceState::pluginLakeHeight() const { return m_model->pluginLakeSize().height(); }

void TessaroNotchSurfaceState::setPluginLakeBottomHeight(double height)
{
    if (m_model)
        m_model->setPluginLakeBottomHeight(height);
}

void TessaroNotchSurfaceState::setExtraHovered(bool hovered)
{
    if (hovered == m_isExtraHovered)
        return;
    m_isExtraHovered = hovered;
    const TessaroAnimation hover = TessaroAnimation::spring(0.2, 1);
    m_extraFeedbackScale.animateTo(extraScale(), hover);
    m_extraShadowFade.animateTo(hovered ? 1 : 0, hover);
    emit extraFeedbackChanged();
}

void TessaroNotchSurfaceState::setExtraPressed(bool pressed)
{
    if (pressed == m_isExtraPressed)
        return;
    m_isExtraPressed = pressed;
    m_extraFeedbackScale.animateTo(extraScale(), TessaroAnimation::spring(0.2, 1));
    emit extraFeedbackChanged();
}

bool TessaroNotchSurfaceState::extraReleased(double dx, double dy)
{
    setExtraPressed(false);
    if (!V::isTap(dx, dy))
        return false;
    const ExtraChoice& c = *m_extraChoice;
    switch (c.kind) {
    case Kind::jsonPluginActivity: {
        const HalvanaJSONPluginActivityRecord record = *c.plugin;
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
    in.viewWidth = viewWidth();
    in.viewHeight = viewHeight();
    in.hoverScaleX = m_model->animatedNotchHoverScaleX()->value();
    in.hoverScaleY = m_model->animatedNotchHoverScaleY()->value();
    in.verticalScale = m_scroll.animatedVerticalScale(in.viewHeight);
    in.isPill = usesExternalPill();
    in.topGap = V::hitTopGap(in.isPill, m_model->menuBarCenteringOffset(m_screen));
    in.isIdle = m_model->contentState() == TessaroNotchContentState::idle;
    in.topCornerRadius = topCornerRadius();
    in.bottomCornerRadius = bottomCornerRadius();
    return in;
}

bool TessaroNotchSurfaceState::isPointInsideVisualNotch(QPointF p) const
{
    return V::isPointInsideVisualNotch(hitTestInput(), {p.x(), p.y()});
}

const QRegion& TessaroNotchSurfaceState::inputRegion() const
{
    if (m_regionsStale) {
        m_regionsStale = false;
        ++m_counters.regions;
        QRegion capsule, drawnCapsule;
        if (m_extra.visible) {
            const Halvana::Rect r = m_extra.rect;
            capsule = QRect(int(std::floor(r.x)), int(std::floor(r.y)), int(std::ceil(r.width)) + 1,
                            int(std::ceil(r.height)) + 1);
            const double radius = std::min(r.width, r.height) / 2;
            drawnCapsule = regionOf(halvanaContinuousRoundedRect({r.x, r.y, r.width, r.height}, radius, radius).polygons(8));
        }
        QRegion input;
        if (const auto path = V::hitPath(hitTestInput()))
            input = regionOf(path->polygons(8));
        m_inputRegion = input + capsule;
        // The drawn notch at the place and scale it is drawn: the notch's own
        // press scale included.
        V::HitTestInput drawn = hitTestInput();
        drawn.hoverScaleX = notchScaleX();
        drawn.hoverScaleY = notchScaleY();
        drawn.verticalScale = 1;
        drawn.topGap = notchTopPadding();
        m_drawnRegion = regionOf(V::drawnOutline(drawn)) + drawnCapsule;
    }
    return m_inputRegion;
}

const QRegion& TessaroNotchSurfaceState::drawnRegion() const
{
    inputRegion();
    return m_drawnRegion;
}

void TessaroNotchSurfaceState::extensionCompactAppeared()
{
    if (m_readyExtensionIdentity.isEmpty())
        return;
    m_readyExtensionIdentity.clear();
    emit extensionReadyChanged();
}

void TessaroNotchSurfaceState::extensionCompactDisappeared(const QString& identity)
{
    if (m_readyExtensionIdentity.isEmpty() || m_readyExtensionIdentity != identity)
        return;
    m_readyExtensionIdentity.clear();
    emit extensionReadyChanged();
}

void TessaroNotchSurfaceState::extensionCompactReported(const QString& identity)
{
    // A late call of a replaced scene never marks the new one ready.
    if (identity != m_content.idleIdentity || identity == m_readyExtensionIdentity)
        return;
    m_readyExtensionIdentity = identity;
    emit extensionReadyChanged();
}
