/*
 * Turns taps, hovers, source changes and screen changes into transitions between idle, sneak peek,
 * music lake and plug-in lake. m_content holds what is shown and the animation it changes in,
 * while m_geometry holds shape, hover scale and shadow. Presenting cancels the hover timers, sets
 * the state in an animation and then applies the shape; close goes back to idle and lets a delayed
 * task drop the rendered content. Three flags carry a hover through this: whether one is running,
 * whether it opened the content, and whether opening is held back until the pointer leaves.
 */
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"

#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"
#include "Halvana_Tessaro/Motion/TessaroNotchAnimations.h"
#include "Halvana_Tessaro/Notch/TessaroNotchPluginNotchHost.h"
#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"

#include "Platform/Dispatch/Scheduler.h"

namespace {

using Anim = TessaroNotchAnimations;

// Seconds between a close and the release of the rendered content, chosen by the state that was
// closed.
constexpr double kSneakPeekReleaseDelay = 0.2;
constexpr double kIdleReleaseDelay = 0.2;
constexpr double kLakeReleaseDelay = 0.07;

const QColor kClear(0, 0, 0, 0);

QColor blackAt(double opacity)
{
    return QColor::fromRgbF(0, 0, 0, float(opacity));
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

// Creation ----------------------------------------------------------------

TessaroNotchModel::TessaroNotchModel(const Services& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_preferences(services.defaults)
    , m_geometry(services.animationClock)
    , m_musicPlayback(services.music)
    , m_sources({m_musicPlayback, services.extensions, services.plugins,
                 [this] { return m_preferences.isMusicLiveActivityEnabled.value(); }, [this] { selectionDidRun(); },
                 services.scheduler})
    , m_hover({[this] { hoverOpenDidFire(); }, [this] { hoverCloseDidFire(); }, [this] { return isHovering(); },
               [this] { return cursorInsideVisualNotch ? std::optional<bool>(cursorInsideVisualNotch()) : std::nullopt; },
               [this] { hoverPointerLeft(); }},
              services.scheduler)
    , m_pluginNotchHost(std::make_unique<TessaroNotchPluginNotchHost>(*this))
{
    connect(&m_sources, &TessaroLiveActivitySourceSelector::liveActivitySourceChanged, this,
            &TessaroNotchModel::liveActivitySourceChanged);
    connect(&m_sources, &TessaroLiveActivitySourceSelector::liveActivitySourceRecordChanged, this,
            &TessaroNotchModel::liveActivitySourceRecordChanged);
    connect(&m_sources, &TessaroLiveActivitySourceSelector::extraLiveActivityChanged, this,
            &TessaroNotchModel::extraLiveActivityChanged);
    // The setting can change the panel while the screen stays the same, so the signal and the
    // layout hook go out from here without waiting for the next applyScreen.
    m_preferences.isPillEnabledOnExternalDisplays.setAfterAssignment([this] {
        emit targetPanelChanged();
        if (layoutDidChange)
            layoutDidChange();
    });
    m_preferences.isMusicLiveActivityEnabled.setAfterAssignment([this] { m_sources.musicSettingDidChange(); });
    m_services.plugins.attachNotch(m_pluginNotchHost.get());
    // Restored before the selector's first music update, because the selector reads the music
    // setting through its hook and would otherwise decide on the value from before the restore.
    m_preferences.restore();
    m_sources.subscribe();
    m_sources.updateMusicLiveActivity();
}

TessaroNotchModel::~TessaroNotchModel()
{
    // Takes back the raw pointer given out in the constructor while the host still exists;
    // m_pluginNotchHost is destroyed after this body.
    m_services.plugins.attachNotch(nullptr);
}

// Content state --------------------------------------------------------------

void TessaroNotchModel::setContentState(TessaroNotchContentState state)
{
    // Read before the setter overwrites it; contentStateDidChange needs the old state to tell that
    // a plug-in lake was left.
    const TessaroNotchContentState previous = m_content.contentState();
    m_content.setContentState(state);
    contentStateDidChange(previous);
}

void TessaroNotchModel::contentStateDidChange(TessaroNotchContentState previous)
{
    // Going from pluginLake to idle or to the music lake passes; replacing one plug-in lake with
    // another does not count as a close.
    if (previous != TessaroNotchContentState::pluginLake || contentState() == TessaroNotchContentState::pluginLake)
        return;
    // Held as a copy, so it is still there for the notice after the stored identifier has been
    // cleared.
    const auto identifier = m_services.plugins.lakeOpenedIdentifier();
    if (!identifier)
        return;
    // Cleared first, so a second change cannot send a second event.
    m_services.plugins.setLakeOpenedIdentifier(std::nullopt);
    m_services.plugins.lakeDidClose(*identifier);
}

// Geometry -------------------------------------------------------------------

bool TessaroNotchModel::usesPill(const std::optional<Platform::ScreenInfo>& screen) const
{
    return TessaroNotchGeometry::usesPill(screen, m_preferences.isPillEnabledOnExternalDisplays.value());
}

std::optional<Platform::ScreenInfo> TessaroNotchModel::currentTargetScreen() const
{
    // The hook may be unset, which reads as an unknown screen and therefore as no pill.
    return targetScreen ? targetScreen() : std::nullopt;
}

void TessaroNotchModel::applyScreen(const std::optional<Platform::ScreenInfo>& screen)
{
    m_geometry.standOn(screen, usesPill(screen));
    const std::pair panel{screen, usesPill(screen)};
    // Screen and pill are compared as a pair: the same screen with the pill switched on counts as
    // a new panel, while a repeated call with equal values emits nothing.
    if (m_appliedPanel != panel) {
        m_appliedPanel = panel;
        emit targetPanelChanged();
    }
    // An open sneak peek or lake keeps its shape on a screen change; the new idle measures reach
    // the shape when it closes.
    if (contentState() == TessaroNotchContentState::idle)
        applyIdleGeometry();
}

QSizeF TessaroNotchModel::currentLiveActivityPanelSize(LiveActivitySize size) const
{
    return TessaroNotchGeometry::pluginPanelSize(currentTargetScreen(), m_preferences.isPillEnabledOnExternalDisplays.value(),
                                                 size);
}

TessaroNotchSourceGeometry TessaroNotchModel::sourceGeometry() const
{
    // The kept panel values are the published ones, as the surface reads them.
    TessaroNotchScreenMetrics metrics = m_geometry.metrics();
    metrics.liveActivityPanelSize = m_geometry.liveActivityPanelSize();
    metrics.liveActivityPanelRadius = m_geometry.liveActivityPanelRadius();
    const auto& source = liveActivitySource();
    // The target screen is looked up for a plug-in source alone, since ofSource sizes the other
    // kinds without it.
    const auto target = source && source->kind == TessaroLiveActivitySource::Kind::jsonPluginActivity
                            ? currentTargetScreen()
                            : std::nullopt;
    return TessaroNotchGeometry::ofSource(source, m_geometry.activeScreen(), target,
                                          m_preferences.isPillEnabledOnExternalDisplays.value(), metrics);
}

bool TessaroNotchModel::currentSourceSupportsSneakPeek() const
{
    return liveActivitySource() && liveActivitySource()->supportsSneakPeek();
}

void TessaroNotchModel::applyIdleGeometry()
{
    m_geometry.applyShape(TessaroNotchGeometry::idle(hasLiveActivitySource(), sourceGeometry(), m_geometry.metrics()));
}

void TessaroNotchModel::applyExpandedGeometry(double width, double height, double bottomRadius)
{
    // The current bottom radius goes along so that expanded can tell a repeated radius and nudge
    // it.
    m_geometry.applyShape(TessaroNotchGeometry::expanded(width, height, bottomRadius, m_geometry.bottomCornerRadius(),
                                                         sourceGeometry(), m_geometry.compactTopRadius()));
}

void TessaroNotchModel::applySneakPeekGeometry()
{
    const TessaroNotchSourceGeometry source = sourceGeometry();
    // The radius comes from the same source geometry that applyExpandedGeometry computes again, so
    // expanded finds them equal and keeps the compact top corners.
    applyExpandedGeometry(source.sneakPeekPanelWidth, source.panelSize.height() + SneakPeekGeometry::defaultContentHeight,
                          source.sneakPeekBottomRadius);
}

// Source ---------------------------------------------------------------------

void TessaroNotchModel::selectionDidRun()
{
    // The new source may differ in size or have no sneak peek. An open sneak peek is resized or
    // closed, and the idle notch is resized.
    switch (contentState()) {
    case TessaroNotchContentState::sneakPeek:
        if (!currentSourceSupportsSneakPeek()) {
            close(false);
            break;
        }
        withAnimation(Anim::sneakPeekResizeAnimation(), [&] { applySneakPeekGeometry(); });
        break;
    case TessaroNotchContentState::idle:
        withAnimation(hasLiveActivitySource() ? Anim::liveActivityResizeAnimation() : Anim::compactResizeAnimation(),
                      [&] { applyIdleGeometry(); });
        break;
    case TessaroNotchContentState::lake:
    // A lake does not take its shape from the source; close applies the new source's idle shape
    // later.
    case TessaroNotchContentState::pluginLake:
        break;
    }
}

// Transitions ----------------------------------------------------------------

void TessaroNotchModel::resetHoverScale(const std::optional<TessaroAnimation>& animation)
{
    // Nothing to undo at scale 1, so no animation is started.
    if (m_geometry.notchHoverScaleX() == 1 && m_geometry.notchHoverScaleY() == 1)
        return;
    withAnimation(animation.value_or(Anim::defaultHoverScaleResetAnimation()), [&] { m_geometry.setHoverScale(1, 1); });
}

void TessaroNotchModel::setLakeShadow()
{
    withAnimation(Anim::openAccentAnimation(), [&] { m_geometry.setShadow(blackAt(0.5), 20); });
}

void TessaroNotchModel::fadeShadow()
{
    withAnimation(Anim::shadowFadeAnimation(), [&] { m_geometry.setShadow(kClear, 0); });
}

void TessaroNotchModel::presentMusicLake()
{
    // A pending open, close or containment pass of an earlier hover must not act on the lake.
    // m_isHovering stays as it was, so a hover that opened the lake can still end and close it.
    m_hover.cancel();
    m_contentReleaseTask.cancel();
    // The lake's content is put in place without animation and ahead of the state, so the opening
    // animation starts with it already rendered.
    withoutAnimation([&] { m_content.setRenderedContent(TessaroNotchContentState::lake); });
    withAnimation(Anim::lakeOpenAnimation(), [&] {
        // Called inside the animation because the content setters record the transaction they run
        // in; outside it the change would be noted as a jump.
        setContentState(TessaroNotchContentState::lake);
        m_content.setIsContentPresented(true);
        const auto& lake = TessaroDesignSizes::musicLake;
        applyExpandedGeometry(lake.width, lake.height, lake.bottomRadius);
    });
    resetHoverScale(Anim::hoverScaleResetAnimation());
    setLakeShadow();
}

void TessaroNotchModel::presentPluginLake(double width, double height, double radius)
{
    m_hover.cancel();
    m_contentReleaseTask.cancel();
    // Stored before the state changes, so whoever reacts to pluginLake finds this lake's size. It
    // also resets the bottom height to 0, which matches the shape applied below.
    m_content.setPluginLake(QSizeF(width, height), radius);
    withoutAnimation([&] { m_content.setRenderedContent(TessaroNotchContentState::pluginLake); });
    withAnimation(Anim::lakeOpenAnimation(), [&] {
        setContentState(TessaroNotchContentState::pluginLake);
        m_content.setIsContentPresented(true);
        applyExpandedGeometry(width, height, radius);
    });
    resetHoverScale(Anim::hoverScaleResetAnimation());
    setLakeShadow();
}

void TessaroNotchModel::setPluginLakeBottomHeight(double height)
{
    // A late height for a lake that is no longer open is dropped, as is an unchanged one.
    if (contentState() != TessaroNotchContentState::pluginLake || height == m_content.pluginLakeBottomHeight())
        return;
    m_content.setPluginLakeBottomHeight(height);
    const QSizeF lake = m_content.pluginLakeSize();
    // The sum starts from the kept lake size, not from the current shape, so heights do not pile
    // up: a lake 200 high goes to 260 for a bottom of 60 and to 240 for 40.
    withAnimation(Anim::sneakPeekResizeAnimation(),
                  [&] { applyExpandedGeometry(lake.width(), lake.height() + height, m_content.pluginLakeRadius()); });
}

void TessaroNotchModel::presentSneakPeek()
{
    // Runs before the check below, so the hover timers are cancelled even when no sneak peek
    // follows. The containment check that beginHover started stops here too.
    m_hover.cancel();
    // Its callers ask only for a source that has one; the music lake is no
    // stand-in for a missing sneak peek.
    if (!currentSourceSupportsSneakPeek())
        return;
    m_contentReleaseTask.cancel();
    // The rendered content names a lake or idle; a lake still waiting for its release is dropped
    // at once.
    m_content.setRenderedContent(TessaroNotchContentState::idle);
    withAnimation(Anim::sneakPeekOpenAnimation(), [&] {
        setContentState(TessaroNotchContentState::sneakPeek);
        m_content.setIsContentPresented(true);
    });
    // The shape has its own animation, apart from the one the state is noted with, and
    // selectionDidRun uses the same one for later resizes.
    withAnimation(Anim::sneakPeekResizeAnimation(), [&] { applySneakPeekGeometry(); });
    if (m_isHovering)
        withAnimation(Anim::openAccentAnimation(), [&] { m_geometry.setHoverScale(1.2, 1.2); });
    else
        resetHoverScale(Anim::hoverScaleResetAnimation());
    setLakeShadow();
}

bool TessaroNotchModel::presentJSONPluginSneakPeek(const HalvanaJSONPluginActivityKey& key, double seconds)
{
    const auto& source = liveActivitySource();
    // True is returned if the sneak peek is opened or its time is set anew. A source of another
    // kind, another activity's key, a record without a sneak peek or an open lake gives false and
    // changes nothing.
    if (!source || source->kind != TessaroLiveActivitySource::Kind::jsonPluginActivity)
        return false;
    const auto& record = *source->pluginRecord;
    if (!(record.key == key) || !record.supportsSneakPeek())
        return false;
    if (contentState() != TessaroNotchContentState::idle && contentState() != TessaroNotchContentState::sneakPeek)
        return false;
    if (contentState() == TessaroNotchContentState::idle) {
        presentSneakPeek();
        // The timer below decides when this one closes, not the end of a hover. A sneak peek that
        // was already open keeps its flag, so one opened by a hover still closes with that hover.
        m_isHoverPresentedContent = false;
    }
    // A repeated call restarts the time: 3 seconds asked at 0 and again at 2 close it at 5.
    m_presentedSneakPeekCloseTask.start(Platform::seconds(seconds), [this]() {
        // A tap may have turned the sneak peek into a lake in the meantime, which this timer must
        // leave open.
        if (contentState() != TessaroNotchContentState::sneakPeek)
            return;
        m_presentedSneakPeekCloseTask.cancel();
        if (m_isHovering)
            m_isHoverPresentedContent = true; // closes when the hover ends
        else
            close(false);
    });
    return true;
}

// Returns to idle from whatever state is current. Called while idle it still ends the hover and
// settles shape, scale and shadow.
void TessaroNotchModel::close(bool suppressHoverOpenUntilPointerExit)
{
    m_presentedSneakPeekCloseTask.cancel();
    // Taken before the state changes, as the switch below picks animations and delay by what is
    // being closed.
    const TessaroNotchContentState previous = contentState();
    // Raised here but not lowered: close(false) leaves an earlier hold in place. Without the hold,
    // a pointer still resting on the notch could begin a new hover and reopen what was just
    // closed.
    if (suppressHoverOpenUntilPointerExit)
        m_suppressHoverOpenUntilPointerExit = true;
    m_hover.cancel();
    m_isHovering = false;
    m_isHoverPresentedContent = false;

    TessaroAnimation stateAnimation = Anim::closeStateAnimation();
    double releaseDelay = kLakeReleaseDelay;
    TessaroAnimation geometryAnimation = Anim::compactResizeAnimation();
    TessaroAnimation scaleAnimation = Anim::defaultHoverScaleResetAnimation();
    switch (previous) {
    case TessaroNotchContentState::sneakPeek:
        stateAnimation = Anim::sneakPeekCloseAnimation();
        releaseDelay = kSneakPeekReleaseDelay;
        geometryAnimation = Anim::sneakPeekCloseResizeAnimation();
        scaleAnimation = Anim::hoverScaleResetAnimation();
        break;
    case TessaroNotchContentState::idle:
        releaseDelay = kIdleReleaseDelay;
        break;
    case TessaroNotchContentState::lake:
    case TessaroNotchContentState::pluginLake:
        break;
    }
    withAnimation(stateAnimation, [&] {
        m_content.setIsContentPresented(false);
        setContentState(TessaroNotchContentState::idle);
    });
    // The rendered content stays as it is until the delay has passed, so the closing animation
    // still has something to draw.
    scheduleContentRelease(releaseDelay);
    // Comes after the state change and uses the current source, so the notch shrinks to the
    // source's panel or, with none, to the compact size.
    withAnimation(geometryAnimation, [&] { applyIdleGeometry(); });
    withAnimation(scaleAnimation, [&] { m_geometry.setHoverScale(1, 1); });
    fadeShadow();
}

void TessaroNotchModel::scheduleContentRelease(double delay)
{
    m_contentReleaseTask.start(Platform::seconds(delay), [this]() {
        // Something may have been presented during the delay; its content must not be cleared.
        if (contentState() != TessaroNotchContentState::idle)
            return;
        withoutAnimation([&] { m_content.setRenderedContent(TessaroNotchContentState::idle); });
        // The flag is already false after close, but setting it again notes the release animation
        // as the content's current one.
        withAnimation(Anim::contentReleaseAnimation(), [&] { m_content.setIsContentPresented(false); });
    });
}

void TessaroNotchModel::handleTap()
{
    // Otherwise an open scheduled by the hover could still fire 0.08 s after it began and compete
    // with the tap.
    m_hover.cancel();
    switch (contentState()) {
    case TessaroNotchContentState::idle:
        // A tap is an explicit request and lifts the hold. With the hover flag lowered as well, a
        // lake opened by a tap stays open when the pointer leaves.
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
        // The pointer is still over the notch after the tap, so hover opening is held back until
        // it leaves.
        close(true);
        break;
    }
}

void TessaroNotchModel::openFromGesture()
{
    const auto& source = liveActivitySource();
    if (source && source->kind == TessaroLiveActivitySource::Kind::jsonPluginActivity) {
        // When it agrees, the lake manager presents the plug-in lake itself.
        if (m_services.plugins.openLakeForActivity(*source->pluginRecord))
            return;
    }
    // Reached with no source, with another kind of source, or when the lake manager declines; a
    // tap therefore opens something in each case, unlike a hover.
    presentMusicLake();
}

// Hover ----------------------------------------------------------------------

void TessaroNotchModel::handleHover(HoverPhase phase)
{
    if (phase == HoverPhase::ended) {
        // Leaving lifts the hold even if no hover was running, which is the normal case after a
        // tap closed a lake.
        m_suppressHoverOpenUntilPointerExit = false;
        if (m_isHovering)
            endHover();
        return;
    }
    // Hovering an open lake or sneak peek is not a hover.
    if (!m_suppressHoverOpenUntilPointerExit && contentState() == TessaroNotchContentState::idle && !m_isHovering)
        beginHover();
}

void TessaroNotchModel::beginHover()
{
    if (m_suppressHoverOpenUntilPointerExit)
        return;
    // Set before the check starts, because a containment pass stops as soon as isHovering is
    // false.
    m_isHovering = true;
    animateHoverFeedback();
    m_hover.startContainmentCheck();
    // The check passes every 0.05 s and the open waits 0.08 s: a pointer gone after 0.03 s is
    // found outside at 0.05, and endHover cancels the open before it fires.
    m_hover.scheduleOpen();
}

void TessaroNotchModel::animateHoverFeedback()
{
    if (contentState() != TessaroNotchContentState::idle)
        return;
    withAnimation(Anim::hoverFeedbackShadowAnimation(), [&] {
        withAnimation(Anim::openAccentAnimation(), [&] { m_geometry.setShadow(blackAt(0.5), 12); });
    });
    withAnimation(Anim::hoverFeedbackScaleAnimation(), [&] {
        // A source without a sneak peek opens nothing on a hover: it grows as the empty notch does.
        if (hasLiveActivitySource() && currentSourceSupportsSneakPeek())
            m_geometry.setHoverScale(1, 1);
        else
            m_geometry.setHoverScale(1.1, 1.4);
    });
}

void TessaroNotchModel::hoverOpenDidFire()
{
    // Asked again because a tap, a close or a new state may have come during the delay.
    if (m_suppressHoverOpenUntilPointerExit || !m_isHovering || contentState() != TessaroNotchContentState::idle)
        return;
    if (hasLiveActivitySource()) {
        // The music lake is no stand-in for another source's missing sneak peek.
        if (!currentSourceSupportsSneakPeek())
            return;
        // Set before presenting, so the end of this hover closes what it opened.
        m_isHoverPresentedContent = true;
        if (m_isHovering && hasLiveActivitySource())
            presentSneakPeek();
    } else if (m_preferences.opensMusicLakeOnHover.value()) {
        m_isHoverPresentedContent = true;
        presentMusicLake();
    }
}

void TessaroNotchModel::hoverPointerLeft()
{
    m_suppressHoverOpenUntilPointerExit = false;
    if (m_isHovering) {
        // A scroll gesture in progress is dropped too, which the ended phase in handleHover does
        // not do.
        m_services.scrollHandler.resetGesture();
        endHover();
    }
}

void TessaroNotchModel::endHover()
{
    m_suppressHoverOpenUntilPointerExit = false;
    m_isHovering = false;
    // Must come before scheduleClose, since cancel also drops a pending close. It stops an open
    // that has not fired yet.
    m_hover.cancel();
    m_hover.scheduleClose();
}

void TessaroNotchModel::hoverCloseDidFire()
{
    // The scale goes back in the animation that fits the state; none selects the default one.
    if (contentState() == TessaroNotchContentState::sneakPeek)
        resetHoverScale(Anim::hoverScaleResetAnimation());
    else
        resetHoverScale(std::nullopt);
    // Content opened by a tap is left alone and keeps its shadow. With nothing open, the shadow
    // from the hover feedback is all that remains to fade.
    if (m_isHoverPresentedContent)
        close(false);
    else if (contentState() == TessaroNotchContentState::idle)
        fadeShadow();
}
