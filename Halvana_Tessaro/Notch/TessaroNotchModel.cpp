#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"

#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchAnimations.h"
#include "Halvana_Tessaro/Notch/TessaroNotchConsole.h"
#include "Halvana_Tessaro/Notch/TessaroNotchPluginNotchHost.h"
#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"

#include "Platform/Dispatch/Scheduler.h"

#include <QPointer>

#include <algorithm>

namespace {

using Anim = TessaroNotchAnimations;

const QColor kClear(0, 0, 0, 0);

QColor blackAt(double opacity)
{
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

const TessaroAnimation& defaultHoverScaleReset()
{
    static const TessaroAnimation a = TessaroAnimation::interpolatingSpring(1, 438.6490844928604, 31.41592653589793, 0);
    return a;
}

const TessaroAnimation& shadowFade()
{
    static const TessaroAnimation a = TessaroAnimation::spring(0.25, 1.0);
    return a;
}

template <class F>
void withAnimation(const TessaroAnimation& animation, F&& body)
{
    TessaroTransaction::withAnimation(animation, std::forward<F>(body));
}

template <class F>
void withoutAnimation(F&& body)
{
    TessaroTransaction::withoutAnimation(std::forward<F>(body));
}

} // namespace

HalvanaJSONPluginNotchHost& TessaroNotchModel::pluginNotchHost()
{
    return *m_pluginNotchHost;
}

// Creation ----------------------------------------------------------------

TessaroNotchModel::TessaroNotchModel(const Services& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_settings(services.defaults)
    , m_records(services.plugins, services.extensions)
    , m_hover({[this] { hoverOpenDidFire(); }, [this] { hoverCloseDidFire(); }, [this] { return isHovering(); },
               [this] { return cursorInsideVisualNotch ? std::optional<bool>(cursorInsideVisualNotch()) : std::nullopt; },
               [this] { hoverPointerLeft(); }})
    , m_musicGrace([this] { selectLiveActivitySource(); })
    , m_pluginNotchHost(std::make_unique<TessaroNotchPluginNotchHost>(*this))
    , m_animatedViewWidth(170, this)
    , m_animatedViewHeight(32, this)
    , m_animatedTopCornerRadius(10, this)
    , m_animatedBottomCornerRadius(17, this)
    , m_animatedNotchHoverScaleX(1, this)
    , m_animatedNotchHoverScaleY(1, this)
    , m_animatedShadowOpacity(0, this)
    , m_animatedShadowRadius(0, this)
{
    const Halvana::Size small = LiveActivitySize(LiveActivitySize::small).defaultTotalSize();
    m_metrics.liveActivityPanelSize = QSizeF(small.width, small.height);
    m_metrics.liveActivityPanelRadius = LiveActivitySize::panelRadius();
    m_liveActivityPanelSize.setValueBypassingBindings(m_metrics.liveActivityPanelSize);
    m_liveActivityPanelRadius.setValueBypassingBindings(m_metrics.liveActivityPanelRadius);
    m_services.plugins.attachNotch(m_pluginNotchHost.get());
    start();
}

TessaroNotchModel::~TessaroNotchModel()
{
    m_musicGrace.end();
    m_services.plugins.attachNotch(nullptr);
}

void TessaroNotchModel::start()
{
    readSettings();
    subscribe();
    updateMusicLiveActivity();
}

void TessaroNotchModel::readSettings()
{
    // Only a stored value is applied (and written back); an absent key keeps
    // the default and writes nothing.
    const TessaroNotchSettings::Stored stored = m_settings.read();
    if (stored.glassStyle)
        setGlassStyle(*stored.glassStyle);
    if (stored.isPillEnabledOnExternalDisplays)
        setIsPillEnabledOnExternalDisplays(*stored.isPillEnabledOnExternalDisplays);
    if (stored.opensMusicLakeOnHover)
        setOpensMusicLakeOnHover(*stored.opensMusicLakeOnHover);
    if (stored.isMusicLiveActivityEnabled)
        setIsMusicLiveActivityEnabled(*stored.isMusicLiveActivityEnabled);
}

void TessaroNotchModel::subscribe()
{
    // Producers publish before their values settle: each delivery defers its
    // work to its own main-thread task, which reads the state after the change.
    // What the notch read of the producer is dropped at once, so no read sees
    // records of before the change.
    QPointer<TessaroNotchModel> self(this);
    auto deferred = [self](void (TessaroNotchModel::*operation)()) {
        return [self, operation]() {
            Platform::MainQueue::async([self, operation]() {
                if (self)
                    (self.data()->*operation)();
            });
        };
    };
    const auto music = deferred(&TessaroNotchModel::updateMusicLiveActivity);
    const auto select = deferred(&TessaroNotchModel::selectLiveActivitySource);
    // Records change in bursts (many plug-ins at once). Each change still
    // gets its task; the newest one selects, and an older one only when the
    // last selection is a frame old, so a burst shows one source a frame.
    auto selectChanged = [self] {
        if (!self)
            return;
        const std::uint64_t ticket = ++self->m_selectionTicket;
        Platform::MainQueue::async([self, ticket] {
            if (self)
                self->selectForChange(ticket);
        });
    };
    // A producer may outlive the model and still call its subscriber.
    auto musicChanged = [self, music] {
        if (self)
            self->extraInputsDidChange();
        music();
    };
    auto extensionsChanged = [self, selectChanged] {
        if (!self)
            return;
        self->m_records.extensionRecordsDidChange();
        self->extraInputsDidChange();
        selectChanged();
    };
    auto pluginsChanged = [self, selectChanged] {
        if (!self)
            return;
        self->m_records.pluginRecordsDidChange();
        self->extraInputsDidChange();
        selectChanged();
    };
    // The installed list and the disabled set change which records are visible.
    auto visibilityChanged = [self] {
        if (!self)
            return;
        self->m_records.extensionRecordsDidChange();
        self->extraInputsDidChange();
        self->publishExtraLiveActivity();
    };
    auto& music_ = m_services.music;
    auto& extensions = m_services.extensions;
    m_cancellables.push_back(connect(&music_, &TessaroMusicModel::hasUsableTrackChanged, this, musicChanged));
    m_cancellables.push_back(connect(&music_, &TessaroMusicModel::isPlayingChanged, this, musicChanged));
    m_cancellables.push_back(
        connect(&extensions, &TessaroExtensionsManager::activeActivityRecordsChanged, this, extensionsChanged));
    m_cancellables.push_back(connect(&extensions, &TessaroExtensionsManager::extensionsChanged, this, visibilityChanged));
    m_cancellables.push_back(connect(&extensions, &TessaroExtensionsManager::disabledExtensionBundleIdentifiersChanged,
                                     this, visibilityChanged));
    m_cancellables.push_back(m_services.plugins.subscribeToActivityRecords(this, pluginsChanged));
    // Subscribing delivers the current values once.
    music();
    select();
    select();
}

// Settings -----------------------------------------------------------------

void TessaroNotchModel::setGlassStyle(TessaroNotchGlassStyle style)
{
    m_glassStyle = style;
    persistGlassStyle();
}

void TessaroNotchModel::persistGlassStyle()
{
    m_settings.writeGlassStyle(m_glassStyle);
}

void TessaroNotchModel::setIsPillEnabledOnExternalDisplays(bool enabled)
{
    m_isPillEnabledOnExternalDisplays = enabled;
    m_settings.writeIsPillEnabledOnExternalDisplays(enabled);
    if (layoutDidChange)
        layoutDidChange();
}

void TessaroNotchModel::setOpensMusicLakeOnHover(bool enabled)
{
    m_opensMusicLakeOnHover = enabled;
    m_settings.writeOpensMusicLakeOnHover(enabled);
}

void TessaroNotchModel::setIsMusicLiveActivityEnabled(bool enabled)
{
    m_isMusicLiveActivityEnabled = enabled;
    m_settings.writeIsMusicLiveActivityEnabled(enabled);
    extraInputsDidChange();
    updateMusicLiveActivity();
}

// Content state --------------------------------------------------------------

void TessaroNotchModel::setContentState(TessaroNotchContentState state)
{
    const TessaroNotchContentState previous = m_contentState;
    noteContentAnimation();
    m_contentState = state;
    contentStateDidChange(previous);
}

void TessaroNotchModel::contentStateDidChange(TessaroNotchContentState previous)
{
    if (previous != TessaroNotchContentState::pluginLake || m_contentState == TessaroNotchContentState::pluginLake)
        return;
    const auto identifier = m_services.plugins.lakeOpenedIdentifier();
    if (!identifier)
        return;
    // Cleared first, so a second change cannot send a second event.
    m_services.plugins.setLakeOpenedIdentifier(std::nullopt);
    m_services.plugins.lakeDidClose(*identifier);
}

TessaroNotchModel::SourceKind TessaroNotchModel::liveActivitySourceKind() const
{
    if (!m_liveActivitySource)
        return SourceKind::noSource;
    switch (m_liveActivitySource->kind) {
    case TessaroLiveActivitySource::Kind::extensionActivity: return SourceKind::extensionActivity;
    case TessaroLiveActivitySource::Kind::jsonPluginActivity: return SourceKind::jsonPluginActivity;
    case TessaroLiveActivitySource::Kind::music: break;
    }
    return SourceKind::music;
}

// Geometry -------------------------------------------------------------------

bool TessaroNotchModel::usesPill(const std::optional<Platform::ScreenInfo>& screen) const
{
    return TessaroNotchGeometry::usesPill(screen, m_isPillEnabledOnExternalDisplays);
}

std::optional<Platform::ScreenInfo> TessaroNotchModel::currentTargetScreen() const
{
    return targetScreen ? targetScreen() : std::nullopt;
}

void TessaroNotchModel::applyScreen(const std::optional<Platform::ScreenInfo>& screen)
{
    m_activeScreen = screen;
    m_metrics = TessaroNotchGeometry::measure(screen, usesPill(screen));
    m_liveActivityPanelSize = m_metrics.liveActivityPanelSize;
    m_liveActivityPanelRadius = m_metrics.liveActivityPanelRadius;
    if (m_contentState == TessaroNotchContentState::idle)
        applyIdleGeometry();
}

QSizeF TessaroNotchModel::currentLiveActivityPanelSize(LiveActivitySize size) const
{
    return TessaroNotchGeometry::pluginPanelSize(currentTargetScreen(), m_isPillEnabledOnExternalDisplays, size);
}

double TessaroNotchModel::currentLiveActivityPanelRadius(LiveActivitySize size) const
{
    return TessaroNotchGeometry::pluginPanelRadius(currentTargetScreen(), m_isPillEnabledOnExternalDisplays, size);
}

TessaroNotchSourceGeometry TessaroNotchModel::sourceGeometry() const
{
    // The kept panel values are the published ones, as the surface reads them.
    TessaroNotchScreenMetrics metrics = m_metrics;
    metrics.liveActivityPanelSize = m_liveActivityPanelSize;
    metrics.liveActivityPanelRadius = m_liveActivityPanelRadius;
    const auto target = m_liveActivitySource && m_liveActivitySource->kind == TessaroLiveActivitySource::Kind::jsonPluginActivity
                            ? currentTargetScreen()
                            : std::nullopt;
    return TessaroNotchGeometry::ofSource(m_liveActivitySource, m_activeScreen, target, m_isPillEnabledOnExternalDisplays,
                                          metrics);
}

bool TessaroNotchModel::currentSourceSupportsSneakPeek() const
{
    return m_liveActivitySource && m_liveActivitySource->supportsSneakPeek();
}

QSizeF TessaroNotchModel::currentSourcePanelSize() const { return sourceGeometry().panelSize; }
double TessaroNotchModel::currentSourceCompactBottomRadius() const { return sourceGeometry().compactBottomRadius; }
double TessaroNotchModel::sneakPeekBottomRadius() const { return sourceGeometry().sneakPeekBottomRadius; }
double TessaroNotchModel::sneakPeekPanelWidth() const { return sourceGeometry().sneakPeekPanelWidth; }

void TessaroNotchModel::applyShape(const TessaroNotchShapeValues& shape)
{
    m_animatedViewWidth.assign(shape.width);
    m_viewWidth = shape.width;
    m_animatedViewHeight.assign(shape.height);
    m_viewHeight = shape.height;
    m_animatedTopCornerRadius.assign(shape.topCornerRadius);
    m_topCornerRadius = shape.topCornerRadius;
    m_animatedBottomCornerRadius.assign(shape.bottomCornerRadius);
    m_bottomCornerRadius = shape.bottomCornerRadius;
}

void TessaroNotchModel::applyIdleGeometry()
{
    applyShape(TessaroNotchGeometry::idle(m_liveActivitySource.has_value(), sourceGeometry(), m_metrics));
}

void TessaroNotchModel::applyExpandedGeometry(double width, double height, double bottomRadius)
{
    applyShape(TessaroNotchGeometry::expanded(width, height, bottomRadius, m_bottomCornerRadius, sourceGeometry(),
                                              m_metrics.compactTopRadius));
}

double TessaroNotchModel::menuBarCenteringOffset(const std::optional<Platform::ScreenInfo>& screen) const
{
    return TessaroNotchGeometry::menuBarCenteringOffset(screen, m_metrics.compactMenuBarHeight, m_viewHeight);
}

// Source selection -----------------------------------------------------------

bool TessaroNotchModel::isMusicEligible() const
{
    return m_isMusicLiveActivityEnabled && m_services.music.hasUsableTrack() && m_services.music.isPlaying();
}

void TessaroNotchModel::updateMusicLiveActivity()
{
    m_musicGrace.update(isMusicEligible(), m_isMusicLiveActivityEnabled,
                        m_liveActivitySource && m_liveActivitySource->kind == TessaroLiveActivitySource::Kind::music);
    selectLiveActivitySource();
}

void TessaroNotchModel::startMusicGrace()
{
    m_musicGrace.start(m_isMusicLiveActivityEnabled);
}

std::optional<TessaroLiveActivitySource> TessaroNotchModel::liveActivityCandidates() const
{
    TessaroLiveActivityCandidates candidates;
    candidates.music = isMusicEligible() || (m_isMusicLiveActivityEnabled && m_musicGrace.isActive());
    const auto& extensions = m_records.visibleExtensionRecords();
    if (!extensions.empty())
        candidates.firstExtension = &extensions.front();
    candidates.plugins = m_records.pluginRecords();
    return TessaroLiveActivitySourceSelection::winner(candidates);
}

void TessaroNotchModel::selectForChange(std::uint64_t ticket)
{
    static constexpr auto frame = std::chrono::microseconds(16'667);
    const auto sinceSelection = Platform::Scheduler::main().now() - m_lastSelection;
    if (ticket != m_selectionTicket && sinceSelection < frame)
        return;
    if (m_selectsOncePerFrame && sinceSelection < frame && !m_selectionWaitsForFrame) {
        // The newest change waits for the next frame; a newer one by then
        // takes its place.
        m_selectionWaitsForFrame = true;
        QPointer<TessaroNotchModel> self(this);
        Platform::MainQueue::asyncAfter(frame - sinceSelection, [self] {
            if (!self)
                return;
            self->m_selectionWaitsForFrame = false;
            self->selectLiveActivitySource();
        });
        return;
    }
    if (m_selectionWaitsForFrame)
        return;
    selectLiveActivitySource();
}

void TessaroNotchModel::setSelectsOncePerFrame(bool once)
{
    m_selectsOncePerFrame = once;
}

void TessaroNotchModel::selectLiveActivitySource()
{
    m_lastSelection = Platform::Scheduler::main().now();
    std::optional<TessaroLiveActivitySource> best = liveActivityCandidates();
    if (best != m_liveActivitySource) {
        tessaroNotchConsole("[Halvana Tessaro][Notch] live activity source=" + liveActivitySourceDescription(best));
        setLiveActivitySource(std::move(best));
    }
    switch (m_contentState) {
    case TessaroNotchContentState::sneakPeek:
        if (!currentSourceSupportsSneakPeek()) {
            close(false);
            break;
        }
        withAnimation(Anim::sneakPeekResizeAnimation(), [&] { applySneakPeekGeometry(); });
        break;
    case TessaroNotchContentState::idle:
        withAnimation(m_liveActivitySource ? Anim::liveActivityResizeAnimation() : Anim::compactResizeAnimation(),
                      [&] { applyIdleGeometry(); });
        break;
    case TessaroNotchContentState::lake:
    case TessaroNotchContentState::pluginLake:
        break;
    }
    publishExtraLiveActivity();
}

const TessaroExtraLiveActivity& TessaroNotchModel::extraLiveActivity() const
{
    if (!m_extraIsCurrent) {
        m_extra = TessaroExtraLiveActivity::choose(m_records.pluginRecords(), m_records.visibleExtensionRecords(),
                                                   m_liveActivitySource, isMusicEligible());
        m_extraIsCurrent = true;
    }
    return m_extra;
}

void TessaroNotchModel::publishExtraLiveActivity()
{
    if (extraLiveActivity() == m_publishedExtra)
        return;
    m_publishedExtra = extraLiveActivity();
    emit extraLiveActivityChanged();
}

// Transitions ----------------------------------------------------------------

void TessaroNotchModel::resetHoverScale(const std::optional<TessaroAnimation>& animation)
{
    if (m_notchHoverScaleX == 1 && m_notchHoverScaleY == 1)
        return;
    withAnimation(animation.value_or(defaultHoverScaleReset()), [&] { setHoverScale(1, 1); });
}

void TessaroNotchModel::setLakeShadow()
{
    withAnimation(Anim::openAccentAnimation(), [&] { setShadow(blackAt(0.5), 20); });
}

void TessaroNotchModel::fadeShadow()
{
    withAnimation(shadowFade(), [&] { setShadow(kClear, 0); });
}

void TessaroNotchModel::presentMusicLake()
{
    cancelHoverTasks();
    m_contentReleaseTask.cancel();
    withoutAnimation([&] { m_renderedContent = TessaroNotchContentState::lake; });
    withAnimation(Anim::lakeOpenAnimation(), [&] {
        setContentState(TessaroNotchContentState::lake);
        setIsContentPresented(true);
        applyExpandedGeometry(410, 192, 64);
    });
    resetHoverScale(Anim::hoverScaleResetAnimation());
    setLakeShadow();
}

void TessaroNotchModel::presentPluginLake(double width, double height, double radius)
{
    cancelHoverTasks();
    m_contentReleaseTask.cancel();
    m_pluginLakeSize = QSizeF(width, height);
    m_pluginLakeRadius = radius;
    m_pluginLakeBottomHeight = 0;
    withoutAnimation([&] { m_renderedContent = TessaroNotchContentState::pluginLake; });
    withAnimation(Anim::lakeOpenAnimation(), [&] {
        setContentState(TessaroNotchContentState::pluginLake);
        setIsContentPresented(true);
        applyExpandedGeometry(width, height, radius);
    });
    resetHoverScale(Anim::hoverScaleResetAnimation());
    setLakeShadow();
}

void TessaroNotchModel::setPluginLakeBottomHeight(double height)
{
    if (m_contentState != TessaroNotchContentState::pluginLake || height == m_pluginLakeBottomHeight)
        return;
    m_pluginLakeBottomHeight = height;
    withAnimation(Anim::sneakPeekResizeAnimation(), [&] {
        applyExpandedGeometry(m_pluginLakeSize.value().width(), m_pluginLakeSize.value().height() + height, m_pluginLakeRadius);
    });
}

void TessaroNotchModel::presentSneakPeek()
{
    cancelHoverTasks();
    if (!currentSourceSupportsSneakPeek()) {
        presentMusicLake();
        return;
    }
    m_contentReleaseTask.cancel();
    m_renderedContent = TessaroNotchContentState::idle;
    withAnimation(Anim::sneakPeekOpenAnimation(), [&] {
        setContentState(TessaroNotchContentState::sneakPeek);
        setIsContentPresented(true);
    });
    withAnimation(Anim::sneakPeekResizeAnimation(), [&] { applySneakPeekGeometry(); });
    if (m_isHovering)
        withAnimation(Anim::openAccentAnimation(), [&] { setHoverScale(1.2, 1.2); });
    else
        resetHoverScale(Anim::hoverScaleResetAnimation());
    setLakeShadow();
}

void TessaroNotchModel::applySneakPeekGeometry()
{
    applyExpandedGeometry(sneakPeekPanelWidth(), currentSourcePanelSize().height() + SneakPeekGeometry::defaultContentHeight,
                          sneakPeekBottomRadius());
}

bool TessaroNotchModel::presentJSONPluginSneakPeek(const HalvanaJSONPluginActivityKey& key, double seconds)
{
    if (!m_liveActivitySource || m_liveActivitySource->kind != TessaroLiveActivitySource::Kind::jsonPluginActivity)
        return false;
    const auto& record = *m_liveActivitySource->pluginRecord;
    if (!(record.key == key) || !record.supportsSneakPeek())
        return false;
    if (m_contentState != TessaroNotchContentState::idle && m_contentState != TessaroNotchContentState::sneakPeek)
        return false;
    if (m_contentState == TessaroNotchContentState::idle) {
        presentSneakPeek();
        m_isHoverPresentedContent = false;
    }
    m_presentedSneakPeekCloseTask.start(Platform::seconds(seconds), [this]() {
        if (m_contentState != TessaroNotchContentState::sneakPeek)
            return;
        m_presentedSneakPeekCloseTask.cancel();
        if (m_isHovering)
            m_isHoverPresentedContent = true; // closes when the hover ends
        else
            close(false);
    });
    return true;
}

void TessaroNotchModel::close(bool suppressHoverOpenUntilPointerExit)
{
    m_presentedSneakPeekCloseTask.cancel();
    const TessaroNotchContentState previous = m_contentState;
    if (suppressHoverOpenUntilPointerExit)
        m_suppressHoverOpenUntilPointerExit = true;
    cancelHoverTasks();
    m_isHovering = false;
    m_isHoverPresentedContent = false;

    TessaroAnimation stateAnimation = TessaroAnimation::easeOut(0.15);
    double releaseDelay = lakeReleaseDelay;
    TessaroAnimation geometryAnimation = Anim::compactResizeAnimation();
    TessaroAnimation scaleAnimation = defaultHoverScaleReset();
    switch (previous) {
    case TessaroNotchContentState::sneakPeek:
        stateAnimation = Anim::sneakPeekCloseAnimation();
        releaseDelay = sneakPeekReleaseDelay;
        geometryAnimation = Anim::sneakPeekCloseResizeAnimation();
        scaleAnimation = Anim::hoverScaleResetAnimation();
        break;
    case TessaroNotchContentState::idle:
        releaseDelay = idleReleaseDelay;
        break;
    case TessaroNotchContentState::lake:
    case TessaroNotchContentState::pluginLake:
        break;
    }
    withAnimation(stateAnimation, [&] {
        setIsContentPresented(false);
        setContentState(TessaroNotchContentState::idle);
    });
    scheduleContentRelease(releaseDelay);
    withAnimation(geometryAnimation, [&] { applyIdleGeometry(); });
    withAnimation(scaleAnimation, [&] { setHoverScale(1, 1); });
    fadeShadow();
}

void TessaroNotchModel::scheduleContentRelease(double delay)
{
    m_contentReleaseTask.start(Platform::seconds(delay), [this]() {
        if (m_contentState != TessaroNotchContentState::idle)
            return;
        withoutAnimation([&] { m_renderedContent = TessaroNotchContentState::idle; });
        withAnimation(TessaroAnimation::easeOut(0.12), [&] { setIsContentPresented(false); });
    });
}

void TessaroNotchModel::handleTap()
{
    cancelHoverTasks();
    switch (m_contentState) {
    case TessaroNotchContentState::idle:
        m_suppressHoverOpenUntilPointerExit = false;
        m_isHoverPresentedContent = false;
        openFromGesture();
        break;
    case TessaroNotchContentState::sneakPeek:
        m_isHovering = false;
        m_isHoverPresentedContent = false;
        openFromGesture();
        break;
    case TessaroNotchContentState::lake:
    case TessaroNotchContentState::pluginLake:
        close(true);
        break;
    }
}

void TessaroNotchModel::openFromGesture()
{
    if (m_liveActivitySource && m_liveActivitySource->kind == TessaroLiveActivitySource::Kind::jsonPluginActivity) {
        // When it agrees, the lake manager presents the plug-in lake itself.
        if (m_services.plugins.openLakeForActivity(*m_liveActivitySource->pluginRecord))
            return;
    }
    presentMusicLake();
}

void TessaroNotchModel::handleHover(HoverPhase phase)
{
    if (phase == HoverPhase::ended) {
        m_suppressHoverOpenUntilPointerExit = false;
        if (m_isHovering)
            endHover();
        return;
    }
    // Hovering an open lake or sneak peek is not a hover.
    if (!m_suppressHoverOpenUntilPointerExit && m_contentState == TessaroNotchContentState::idle && !m_isHovering)
        beginHover();
}

void TessaroNotchModel::beginHover()
{
    if (m_suppressHoverOpenUntilPointerExit)
        return;
    m_isHovering = true;
    animateHoverFeedback();
    m_hover.startContainmentCheck();
    m_hover.scheduleOpen();
}

void TessaroNotchModel::animateHoverFeedback()
{
    if (m_contentState != TessaroNotchContentState::idle)
        return;
    withAnimation(TessaroAnimation::spring(0.4, 1.0), [&] {
        withAnimation(Anim::openAccentAnimation(), [&] { setShadow(blackAt(0.5), 12); });
    });
    withAnimation(TessaroAnimation::spring(0.4, 0.9), [&] {
        if (hasLiveActivitySource())
            setHoverScale(1, 1);
        else
            setHoverScale(1.1, 1.4);
    });
}

void TessaroNotchModel::hoverOpenDidFire()
{
    if (m_suppressHoverOpenUntilPointerExit || !m_isHovering || m_contentState != TessaroNotchContentState::idle)
        return;
    if (hasLiveActivitySource()) {
        m_isHoverPresentedContent = true;
        if (m_isHovering && hasLiveActivitySource())
            presentSneakPeek();
    } else if (m_opensMusicLakeOnHover) {
        m_isHoverPresentedContent = true;
        presentMusicLake();
    }
}

void TessaroNotchModel::hoverPointerLeft()
{
    m_suppressHoverOpenUntilPointerExit = false;
    if (m_isHovering) {
        m_services.scrollHandler.resetGesture();
        endHover();
    }
}

void TessaroNotchModel::endHover()
{
    m_suppressHoverOpenUntilPointerExit = false;
    m_isHovering = false;
    cancelHoverTasks();
    m_hover.scheduleClose();
}

void TessaroNotchModel::hoverCloseDidFire()
{
    if (m_contentState == TessaroNotchContentState::sneakPeek)
        resetHoverScale(Anim::hoverScaleResetAnimation());
    else
        resetHoverScale(std::nullopt);
    if (m_isHoverPresentedContent)
        close(false);
    else if (m_contentState == TessaroNotchContentState::idle)
        fadeShadow();
}

// Published values -----------------------------------------------------------

void TessaroNotchModel::noteContentAnimation()
{
    m_contentAnimation = TessaroTransaction::current().value_or(TessaroAnimation());
}

void TessaroNotchModel::setIsContentPresented(bool presented)
{
    noteContentAnimation();
    m_isContentPresented = presented;
}

void TessaroNotchModel::setLiveActivitySource(std::optional<TessaroLiveActivitySource> source)
{
    m_liveActivitySource = std::move(source);
    extraInputsDidChange();
    emit liveActivitySourceChanged();
}

void TessaroNotchModel::setHoverScale(double x, double y)
{
    m_animatedNotchHoverScaleX.assign(x);
    m_animatedNotchHoverScaleY.assign(y);
    m_notchHoverScaleX = x;
    m_notchHoverScaleY = y;
}

void TessaroNotchModel::setShadow(const QColor& color, double radius)
{
    m_animatedShadowOpacity.assign(color.alphaF());
    m_animatedShadowRadius.assign(radius);
    m_shadowColor = color;
    m_shadowRadius = radius;
}
