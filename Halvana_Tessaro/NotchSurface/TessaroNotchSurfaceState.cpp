#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceState.h"

#include "HalvanaKit/LiveActivity/ScreenMeasurements.h"
#include "HalvanaKit/Shape/HalvanaNotchShape.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchScrollHandler.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/Screens/TessaroScreens.h"

#include <QPolygonF>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace V = TessaroNotchSurfaceValues;

namespace {

std::string uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper().toStdString(); }

Halvana::Size toSize(const QSizeF& s) { return {s.width(), s.height()}; }

bool sameKey(const HalvanaJSONPluginActivityKey& a, const HalvanaJSONPluginActivityKey& b)
{
    return a.clientID == b.clientID && a.clientIdentityID == b.clientIdentityID &&
           a.activityIdentifier == b.activityIdentifier;
}

} // namespace

struct TessaroNotchSurfaceState::ExtraChoice {
    Kind kind = Kind::none;
    std::optional<HalvanaJSONPluginActivityRecord> plugin;
    std::optional<TessaroExtensionActivityRecord> extension;
};

TessaroNotchSurfaceState::TessaroNotchSurfaceState(const Services& services, QObject* parent)
    : QObject(parent), m_model(services.model),
      m_scroll(services.scrollHandler ? services.scrollHandler : &TessaroNotchScrollHandler::shared()),
      m_plugins(services.plugins ? services.plugins : &HalvanaJSONPluginManager::shared()),
      m_extensions(services.extensions ? services.extensions : &TessaroExtensionsManager::shared()),
      m_music(services.music ? services.music : &TessaroMusicModel::shared())
{
    connectInputs();
}

TessaroNotchSurfaceState::~TessaroNotchSurfaceState() = default;

void TessaroNotchSurfaceState::connectInputs()
{
    auto geometry = [this] { emit geometryChanged(); };
    auto state = [this] {
        emit stateChanged();
        emit geometryChanged();
    };
    connect(&m_pressFactor, &TessaroAnimatedReal::valueChanged, this, geometry);
    if (m_model) {
        for (TessaroAnimatedReal* value :
             {m_model->animatedViewWidth(), m_model->animatedViewHeight(), m_model->animatedTopCornerRadius(),
              m_model->animatedBottomCornerRadius(), m_model->animatedNotchHoverScaleX(),
              m_model->animatedNotchHoverScaleY(), m_model->animatedShadowOpacity(), m_model->animatedShadowRadius()})
            connect(value, &TessaroAnimatedReal::valueChanged, this, geometry);
        for (auto signal : {&TessaroNotchModel::glassStyleChanged, &TessaroNotchModel::isPillEnabledOnExternalDisplaysChanged,
                            &TessaroNotchModel::contentStateChanged, &TessaroNotchModel::renderedContentChanged,
                            &TessaroNotchModel::isContentPresentedChanged, &TessaroNotchModel::liveActivitySourceChanged,
                            &TessaroNotchModel::isMusicLiveActivityEnabledChanged,
                            &TessaroNotchModel::pluginLakeSizeChanged, &TessaroNotchModel::pluginLakeBottomHeightChanged,
                            &TessaroNotchModel::liveActivityPanelSizeChanged, &TessaroNotchModel::viewHeightChanged})
            connect(m_model, signal, this, state);
    }
    for (TessaroAnimatedReal* value : {m_scroll->animatedScrollSqueezeAmount(), m_scroll->animatedSqueezeDownEffect(),
                                       m_scroll->animatedScrollUpHeightReduction()})
        connect(value, &TessaroAnimatedReal::valueChanged, this, geometry);
    connect(m_scroll, &TessaroNotchScrollHandler::isClosingBySwipeUpChanged, this, state);
    connect(m_plugins, &HalvanaJSONPluginManager::activeActivityRecordsChanged, this, state);
    connect(m_extensions, &TessaroExtensionsManager::activeActivityRecordsChanged, this, state);
    connect(m_extensions, &TessaroExtensionsManager::extensionsChanged, this, state);
    connect(m_music, &TessaroMusicModel::isPlayingChanged, this, state);
    connect(m_music, &TessaroMusicModel::hasUsableTrackChanged, this, state);
}

void TessaroNotchSurfaceState::setScreen(const std::optional<Platform::ScreenInfo>& screen)
{
    if (screen == m_screen)
        return;
    m_screen = screen;
    emit stateChanged();
    emit geometryChanged();
}

// ---- geometry ----

double TessaroNotchSurfaceState::viewWidth() const { return m_model ? m_model->animatedViewWidth()->value() : 170; }
double TessaroNotchSurfaceState::viewHeight() const { return m_model ? m_model->animatedViewHeight()->value() : 32; }
double TessaroNotchSurfaceState::topCornerRadius() const
{
    return m_model ? m_model->animatedTopCornerRadius()->value() : 10;
}
double TessaroNotchSurfaceState::bottomCornerRadius() const
{
    return m_model ? m_model->animatedBottomCornerRadius()->value() : 17;
}

V::NotchScale TessaroNotchSurfaceState::scale() const
{
    if (!m_model)
        return {};
    const double s = m_scroll->animatedVerticalScale(viewHeight());
    // The press factor moves on its own spring; 0.94 while pressed.
    const double p = m_pressFactor.value();
    return V::notchScale(m_model->animatedNotchHoverScaleX()->value() * p,
                         m_model->animatedNotchHoverScaleY()->value() * p, false, s);
}

QString TessaroNotchSurfaceState::shapePath() const
{
    const HalvanaNotchShape shape(topCornerRadius(), bottomCornerRadius(), V::shapeSmoothness, usesExternalPill(),
                                  V::shapeCornerCap);
    return QString::fromStdString(shape.path({0, 0, std::max(0.0, viewWidth()), std::max(0.0, viewHeight())}).svg());
}

double TessaroNotchSurfaceState::notchTopPadding() const
{
    return V::notchTopPadding(m_screen, usesExternalPill(), viewHeight(), m_model ? m_model->compactMenuBarHeight() : 32);
}

Halvana::Size TessaroNotchSurfaceState::contentFrame() const
{
    if (!m_model)
        return {viewWidth(), viewHeight()};
    return V::contentFrameSize(V::RenderedContent(renderedContent()), toSize(m_model->pluginLakeSize()),
                               m_model->pluginLakeBottomHeight(), viewWidth(), viewHeight());
}

double TessaroNotchSurfaceState::contentHorizontalPadding() const
{
    return V::contentHorizontalPadding(V::RenderedContent(renderedContent()), m_model && m_model->hasLiveActivitySource());
}

double TessaroNotchSurfaceState::contentBlurRadius() const
{
    return V::contentBlurRadius(m_scroll->animatedScrollUpHeightReduction()->value(),
                                m_scroll->animatedSqueezeDownEffect()->value());
}

double TessaroNotchSurfaceState::contentOpacity() const
{
    return V::contentOpacity(m_scroll->animatedScrollUpHeightReduction()->value());
}

double TessaroNotchSurfaceState::shadowRadius() const { return m_model ? m_model->animatedShadowRadius()->value() : 0; }
double TessaroNotchSurfaceState::shadowOpacity() const
{
    return m_model ? std::clamp(m_model->animatedShadowOpacity()->value(), 0.0, 1.0) : 0;
}

// ---- screen and style ----

bool TessaroNotchSurfaceState::usesExternalPill() const
{
    return V::usesExternalPill(m_screen, m_model && m_model->isPillEnabledOnExternalDisplays());
}

bool TessaroNotchSurfaceState::screenHasNotch() const
{
    return V::screenHasNotch(m_screen, usesExternalPill(), LiveActivityScreenKind::current().isNonNotch());
}

bool TessaroNotchSurfaceState::isLiquidGlass() const
{
    return m_model && m_model->glassStyle() == TessaroNotchGlassStyle::liquidGlass;
}

// ---- content ----

QString TessaroNotchSurfaceState::idleIdentity() const
{
    if (!m_model || !m_model->liveActivitySource())
        return QString::fromStdString(V::idleIdentityNone());
    const auto& source = *m_model->liveActivitySource();
    switch (source.kind) {
    case TessaroLiveActivitySource::Kind::music: return QString::fromStdString(V::idleIdentityMusic());
    case TessaroLiveActivitySource::Kind::jsonPluginActivity: {
        const auto& key = source.pluginRecord->key;
        return QString::fromStdString(V::idleIdentityPlugin(key.clientIdentityID, key.activityIdentifier, uuidText(key.clientID)));
    }
    case TessaroLiveActivitySource::Kind::extensionActivity: {
        const auto& key = source.extensionRecord->key;
        return QString::fromStdString(V::idleIdentityExtension(key.bundleIdentifier, key.activityIdentifier));
    }
    }
    return QString::fromStdString(V::idleIdentityNone());
}

QString TessaroNotchSurfaceState::contentIdentity() const
{
    return QString::fromStdString(V::contentIdentity(V::RenderedContent(renderedContent()), idleIdentity().toStdString()));
}

int TessaroNotchSurfaceState::renderedContent() const
{
    if (!m_model)
        return 0;
    switch (m_model->renderedContent()) {
    case TessaroNotchContentState::lake: return int(V::RenderedContent::lake);
    case TessaroNotchContentState::pluginLake: return int(V::RenderedContent::pluginLake);
    default: return int(V::RenderedContent::idle);
    }
}

bool TessaroNotchSurfaceState::isContentPresented() const { return m_model && m_model->isContentPresented(); }

bool TessaroNotchSurfaceState::showsSneakPeek() const
{
    return m_model && m_model->contentState() == TessaroNotchContentState::sneakPeek;
}

bool TessaroNotchSurfaceState::isClosingBySwipeUp() const { return m_scroll->isClosingBySwipeUp(); }

int TessaroNotchSurfaceState::sourceKind() const
{
    if (!m_model || !m_model->liveActivitySource())
        return int(Kind::none);
    switch (m_model->liveActivitySource()->kind) {
    case TessaroLiveActivitySource::Kind::extensionActivity: return int(Kind::extension);
    case TessaroLiveActivitySource::Kind::jsonPluginActivity: return int(Kind::plugin);
    case TessaroLiveActivitySource::Kind::music: return int(Kind::music);
    }
    return int(Kind::none);
}

QString TessaroNotchSurfaceState::sourcePluginIdentifier() const
{
    if (sourceKind() != int(Kind::plugin))
        return {};
    return QString::fromStdString(m_model->liveActivitySource()->pluginRecord->identifier());
}

double TessaroNotchSurfaceState::compactPillScale() const { return V::compactPillScale(usesExternalPill()); }
double TessaroNotchSurfaceState::sneakPeekPillScale() const { return V::sneakPeekPillScale(usesExternalPill()); }

LiveActivityGeometry TessaroNotchSurfaceState::musicLiveActivityGeometry() const
{
    const bool pill = usesExternalPill();
    Halvana::Size total = TessaroScreen::liveActivityPanelSize(m_screen, LiveActivitySize::small);
    if (pill)
        total = V::pillReduced(total);
    const double notchWidth = pill ? std::max(1.0, V::roundHalfAway(0.48 * total.width))
                                   : ScreenMeasurements::physicalNotchWidth(m_screen);
    const bool enforces = pill ? false : screenHasNotch();
    const LiveActivityScreenKind kind = TessaroScreen::idleNotchMetrics(m_screen, false).hasNotch
                                            ? LiveActivityScreenKind::notch()
                                            : LiveActivityScreenKind::nonNotch(false);
    return LiveActivityGeometry::currentOnActiveScreen(LiveActivitySize::small, total, notchWidth, enforces,
                                                       LiveActivitySlotInsets::standard, std::nullopt, kind);
}

Halvana::Size TessaroNotchSurfaceState::compactPanelSize() const
{
    if (!m_model || !m_model->liveActivitySource())
        return m_model ? toSize(m_model->liveActivityPanelSize()) : Halvana::Size{1, 1};
    const auto& source = *m_model->liveActivitySource();
    switch (source.kind) {
    case TessaroLiveActivitySource::Kind::extensionActivity: {
        const Halvana::Size size = TessaroScreen::liveActivityPanelSize(m_screen, source.extensionRecord->size);
        return usesExternalPill() ? V::pillReduced(size) : size;
    }
    case TessaroLiveActivitySource::Kind::jsonPluginActivity: {
        const QSizeF size = currentLiveActivityPanelSize(source.pluginRecord->size);
        return {std::max(1.0, size.width()), std::max(1.0, size.height())};
    }
    case TessaroLiveActivitySource::Kind::music: {
        const auto g = musicLiveActivityGeometry();
        return {g.totalWidth(), g.height()};
    }
    }
    return {1, 1};
}

int TessaroNotchSurfaceState::sneakPeekKind() const
{
    if (m_model && m_model->liveActivitySource()) {
        const auto& source = *m_model->liveActivitySource();
        if (source.kind == TessaroLiveActivitySource::Kind::extensionActivity && source.extensionRecord->supportsSneakPeek)
            return int(Kind::extension);
        if (source.kind == TessaroLiveActivitySource::Kind::jsonPluginActivity && source.pluginRecord->supportsSneakPeek())
            return int(Kind::plugin);
    }
    return int(Kind::music);
}

QString TessaroNotchSurfaceState::sneakPeekIdentity() const
{
    const int kind = sneakPeekKind();
    if (kind == int(Kind::music))
        return QStringLiteral("musicSneakPeek");
    const auto& source = *m_model->liveActivitySource();
    if (kind == int(Kind::extension))
        return QString::fromStdString(source.extensionRecord->key.id());
    return QString::fromStdString(source.pluginRecord->identifier());
}

V::SneakPeekFrames TessaroNotchSurfaceState::sneakPeekFrames() const
{
    const int kind = sneakPeekKind();
    const bool pill = usesExternalPill();
    if (kind == int(Kind::extension)) {
        const auto& record = *m_model->liveActivitySource()->extensionRecord;
        Halvana::Size compact = TessaroScreen::liveActivityPanelSize(m_screen, record.size);
        if (pill)
            compact = V::pillReduced(compact);
        return V::sneakPeekFrames(compact, extensionActivityPanelSize(record.size, m_screen, pill));
    }
    if (kind == int(Kind::plugin)) {
        const auto size = m_model->liveActivitySource()->pluginRecord->size;
        return V::sneakPeekFrames(toSize(currentLiveActivityPanelSize(size)), toSize(currentSneakPeekPanelSize(size)));
    }
    const auto g = musicLiveActivityGeometry();
    const double width = pill ? std::max(1.0, V::roundHalfAway(1.5 * g.totalWidth())) : g.totalWidth();
    return V::musicSneakPeekFrames(g.totalWidth(), g.height(), width);
}

// ---- extra capsule ----

TessaroNotchSurfaceState::ExtraChoice TessaroNotchSurfaceState::chooseExtra() const
{
    ExtraChoice choice;
    if (!m_model)
        return choice;
    const auto& source = m_model->liveActivitySource();
    for (const auto& record : m_plugins->orderedActivityRecords()) {
        if (!record.surfaces.extraLiveActivity)
            continue;
        const bool isSource = source && source->kind == TessaroLiveActivitySource::Kind::jsonPluginActivity &&
                              sameKey(source->pluginRecord->key, record.key);
        if (!isSource) {
            choice.kind = Kind::plugin;
            choice.plugin = record;
            return choice;
        }
    }
    for (const auto& record : m_extensions->visibleActivityRecords()) {
        const bool isSource = source && source->kind == TessaroLiveActivitySource::Kind::extensionActivity &&
                              source->extensionRecord->key == record.key;
        if (!isSource) {
            choice.kind = Kind::extension;
            choice.extension = record;
            return choice;
        }
    }
    const bool sourceIsMusic = source && source->kind == TessaroLiveActivitySource::Kind::music;
    if (!sourceIsMusic && m_model->isMusicLiveActivityEnabled() && m_music->hasUsableTrack() && m_music->isPlaying())
        choice.kind = Kind::music;
    return choice;
}

bool TessaroNotchSurfaceState::extraVisible() const
{
    if (!m_model)
        return false;
    const auto state = m_model->contentState();
    if (state == TessaroNotchContentState::lake || state == TessaroNotchContentState::pluginLake)
        return false;
    return m_model->hasLiveActivitySource() && chooseExtra().kind != Kind::none;
}

int TessaroNotchSurfaceState::extraKind() const { return int(chooseExtra().kind); }

QString TessaroNotchSurfaceState::extraIdentity() const
{
    const ExtraChoice c = chooseExtra();
    switch (c.kind) {
    case Kind::plugin:
        return QString::fromStdString(V::extraIdentityPlugin(c.plugin->key.clientIdentityID, c.plugin->key.activityIdentifier,
                                                             uuidText(c.plugin->key.clientID)));
    case Kind::extension:
        return QString::fromStdString(V::extraIdentityExtension(c.extension->key.bundleIdentifier,
                                                                c.extension->key.activityIdentifier));
    case Kind::music: return QStringLiteral("extra.music");
    case Kind::none: break;
    }
    return QStringLiteral("extra.none");
}

QString TessaroNotchSurfaceState::extraPluginIdentifier() const
{
    const ExtraChoice c = chooseExtra();
    return c.kind == Kind::plugin ? QString::fromStdString(c.plugin->identifier()) : QString();
}

double TessaroNotchSurfaceState::menuBarHeightForCapsule() const { return V::menuBarHeight(m_screen, 32); }

Halvana::Rect TessaroNotchSurfaceState::extraRect() const
{
    return V::extraCapsuleRect(compactPanelSize(), menuBarHeightForCapsule(), notchTopPadding(), viewWidth());
}

double TessaroNotchSurfaceState::extraScale() const
{
    return (m_isExtraHovered ? 1.04 : 1.0) * (m_isExtraPressed ? 0.92 : 1.0);
}

// ---- actions ----

void TessaroNotchSurfaceState::setNotchPressed(bool pressed)
{
    m_pressFactor.animateTo(pressed ? V::pressedScale : 1.0, TessaroAnimation::interpolatingSpringDuration(0.18, 0.22, 0));
}

void TessaroNotchSurfaceState::notchReleased(double dx, double dy)
{
    setNotchPressed(false);
    if (m_model && V::isTap(dx, dy))
        m_model->handleTap();
}

void TessaroNotchSurfaceState::notchHoverChanged(bool hovered)
{
    if (m_model)
        m_model->handleHover(hovered);
}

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
    emit stateChanged();
}

void TessaroNotchSurfaceState::setExtraPressed(bool pressed)
{
    if (pressed == m_isExtraPressed)
        return;
    m_isExtraPressed = pressed;
    emit stateChanged();
}

bool TessaroNotchSurfaceState::extraReleased(double dx, double dy)
{
    setExtraPressed(false);
    if (!V::isTap(dx, dy))
        return false;
    const ExtraChoice c = chooseExtra();
    switch (c.kind) {
    case Kind::plugin:
        if (!HalvanaJSONPluginLakeManager::shared().openLakeForActivity(*c.plugin))
            m_plugins->activateActivity(c.plugin->key);
        break;
    case Kind::music: m_music->openPlayerApp(); break;
    case Kind::extension:
    case Kind::none: break;
    }
    return true;
}

// ---- hit test ----

V::HitTestInput TessaroNotchSurfaceState::hitTestInput() const
{
    V::HitTestInput in;
    if (!m_model)
        return in;
    in.viewWidth = viewWidth();
    in.viewHeight = viewHeight();
    in.hoverScaleX = m_model->animatedNotchHoverScaleX()->value();
    in.hoverScaleY = m_model->animatedNotchHoverScaleY()->value();
    in.verticalScale = m_scroll->animatedVerticalScale(in.viewHeight);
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

QRegion TessaroNotchSurfaceState::inputRegion() const
{
    QRegion region;
    if (const auto path = V::hitPath(hitTestInput())) {
        for (const auto& polygon : path->polygons(8)) {
            QPolygonF poly;
            for (const auto& point : polygon)
                poly << QPointF(point.x, point.y);
            region += QRegion(poly.toPolygon(), Qt::WindingFill);
        }
    }
    if (extraVisible()) {
        const Halvana::Rect r = extraRect();
        region += QRect(int(std::floor(r.x)), int(std::floor(r.y)), int(std::ceil(r.width)) + 1,
                        int(std::ceil(r.height)) + 1);
    }
    return region;
}
