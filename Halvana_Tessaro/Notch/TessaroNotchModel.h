#pragma once

#include "Halvana_Tessaro/Notch/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Notch/TessaroExtraLiveActivity.h"
#include "Halvana_Tessaro/Notch/TessaroLiveActivityRecords.h"
#include "Halvana_Tessaro/Notch/TessaroLiveActivitySourceSelection.h"
#include "Halvana_Tessaro/Notch/TessaroMusicLiveActivityGrace.h"
#include "Halvana_Tessaro/Notch/TessaroNotchContentState.h"
#include "Halvana_Tessaro/Notch/TessaroNotchGeometry.h"
#include "Halvana_Tessaro/Notch/TessaroNotchHoverController.h"
#include "Halvana_Tessaro/Notch/TessaroNotchPluginRuntime.h"
#include "Halvana_Tessaro/Notch/TessaroNotchScrollHandler.h"
#include "Halvana_Tessaro/Notch/TessaroNotchSettings.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"

#include "Platform/Dispatch/OwnedTask.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Interfaces/ScreenInfo.h"

#include <QColor>
#include <QObject>
#include <QProperty>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TessaroMusicModel;
class TessaroNotchPluginNotchHost;
namespace Platform {
class DefaultsStore;
}

// The one state object behind the notch panel: settings, content state,
// live-activity source, visual geometry and timers. Main thread only.
class TessaroNotchModel : public QObject, public TessaroNotchGestureTarget {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the notch controller")
    Q_PROPERTY(TessaroNotchTypes::TessaroNotchGlassStyle glassStyle READ glassStyle WRITE setGlassStyle NOTIFY glassStyleChanged)
    Q_PROPERTY(bool isPillEnabledOnExternalDisplays READ isPillEnabledOnExternalDisplays WRITE setIsPillEnabledOnExternalDisplays NOTIFY isPillEnabledOnExternalDisplaysChanged)
    Q_PROPERTY(bool opensMusicLakeOnHover READ opensMusicLakeOnHover WRITE setOpensMusicLakeOnHover NOTIFY opensMusicLakeOnHoverChanged)
    Q_PROPERTY(TessaroNotchTypes::TessaroNotchContentState contentState READ contentState NOTIFY contentStateChanged)
    Q_PROPERTY(QSizeF pluginLakeSize READ pluginLakeSize NOTIFY pluginLakeSizeChanged)
    Q_PROPERTY(double pluginLakeBottomHeight READ pluginLakeBottomHeight NOTIFY pluginLakeBottomHeightChanged)
    Q_PROPERTY(TessaroNotchTypes::TessaroNotchContentState renderedContent READ renderedContent NOTIFY renderedContentChanged)
    Q_PROPERTY(bool isContentPresented READ isContentPresented NOTIFY isContentPresentedChanged)
    Q_PROPERTY(bool isHovering READ isHovering NOTIFY isHoveringChanged)
    Q_PROPERTY(bool hasLiveActivitySource READ hasLiveActivitySource NOTIFY liveActivitySourceChanged)
    Q_PROPERTY(SourceKind liveActivitySourceKind READ liveActivitySourceKind NOTIFY liveActivitySourceChanged)
    Q_PROPERTY(bool isMusicLiveActivityEnabled READ isMusicLiveActivityEnabled WRITE setIsMusicLiveActivityEnabled NOTIFY isMusicLiveActivityEnabledChanged)
    Q_PROPERTY(double viewWidth READ viewWidth NOTIFY viewWidthChanged)
    Q_PROPERTY(double viewHeight READ viewHeight NOTIFY viewHeightChanged)
    Q_PROPERTY(double topCornerRadius READ topCornerRadius NOTIFY topCornerRadiusChanged)
    Q_PROPERTY(double bottomCornerRadius READ bottomCornerRadius NOTIFY bottomCornerRadiusChanged)
    Q_PROPERTY(double notchHoverScaleX READ notchHoverScaleX NOTIFY notchHoverScaleXChanged)
    Q_PROPERTY(double notchHoverScaleY READ notchHoverScaleY NOTIFY notchHoverScaleYChanged)
    Q_PROPERTY(QColor shadowColor READ shadowColor NOTIFY shadowColorChanged)
    Q_PROPERTY(double shadowRadius READ shadowRadius NOTIFY shadowRadiusChanged)
    Q_PROPERTY(QSizeF liveActivityPanelSize READ liveActivityPanelSize NOTIFY liveActivityPanelSizeChanged)
    Q_PROPERTY(double liveActivityPanelRadius READ liveActivityPanelRadius NOTIFY liveActivityPanelRadiusChanged)
    // The animation the last change of the content state or the presentation
    // flag ran in (none when it jumped); the surface's transitions use it.
    Q_PROPERTY(TessaroAnimation contentAnimation READ contentAnimation NOTIFY contentAnimationChanged)
    // The visual geometry as drawn, moving with the animations of each change.
    Q_PROPERTY(TessaroAnimatedReal* animatedViewWidth READ animatedViewWidth CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* animatedViewHeight READ animatedViewHeight CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* animatedTopCornerRadius READ animatedTopCornerRadius CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* animatedBottomCornerRadius READ animatedBottomCornerRadius CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* animatedNotchHoverScaleX READ animatedNotchHoverScaleX CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* animatedNotchHoverScaleY READ animatedNotchHoverScaleY CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* animatedShadowOpacity READ animatedShadowOpacity CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* animatedShadowRadius READ animatedShadowRadius CONSTANT)

public:
    enum class SourceKind { noSource, extensionActivity, jsonPluginActivity, music };
    Q_ENUM(SourceKind)

    static constexpr const char* glassStyleKey = TessaroNotchSettings::glassStyleKey;
    static constexpr const char* externalPillKey = TessaroNotchSettings::externalPillKey;
    static constexpr const char* opensMusicLakeOnHoverKey = TessaroNotchSettings::opensMusicLakeOnHoverKey;
    static constexpr const char* musicLiveActivityKey = TessaroNotchSettings::musicLiveActivityKey;

    static constexpr double hoverOpenDelay = TessaroNotchHoverController::openDelay;
    static constexpr double hoverCloseDelay = TessaroNotchHoverController::closeDelay;
    static constexpr double hoverContainmentInterval = TessaroNotchHoverController::containmentInterval;
    static constexpr double sneakPeekReleaseDelay = 0.2;
    static constexpr double idleReleaseDelay = 0.2;
    static constexpr double lakeReleaseDelay = 0.07;
    static constexpr double musicGraceDuration = TessaroMusicLiveActivityGrace::duration;

    // What the model reads and drives; each outlives the model.
    struct Services {
        TessaroMusicModel& music;
        TessaroExtensionsManager& extensions;
        TessaroNotchPluginRuntime& plugins;
        TessaroNotchScrollHandler& scrollHandler;
        Platform::DefaultsStore& defaults;
    };

    // The model attaches itself as the plug-in runtime's notch for its life.
    explicit TessaroNotchModel(const Services& services, QObject* parent = nullptr);
    ~TessaroNotchModel() override;

    // Settings.
    TessaroNotchGlassStyle glassStyle() const { return m_glassStyle; }
    void setGlassStyle(TessaroNotchGlassStyle style);
    Q_INVOKABLE void persistGlassStyle();
    bool isPillEnabledOnExternalDisplays() const { return m_isPillEnabledOnExternalDisplays; }
    void setIsPillEnabledOnExternalDisplays(bool enabled);
    bool opensMusicLakeOnHover() const { return m_opensMusicLakeOnHover; }
    void setOpensMusicLakeOnHover(bool enabled);
    bool isMusicLiveActivityEnabled() const { return m_isMusicLiveActivityEnabled; }
    void setIsMusicLiveActivityEnabled(bool enabled);

    // Content state. Every assignment runs contentStateDidChange.
    TessaroNotchContentState contentState() const { return m_contentState; }
    void setContentState(TessaroNotchContentState state);
    TessaroNotchContentState renderedContent() const { return m_renderedContent; }
    bool isContentPresented() const { return m_isContentPresented; }
    bool isHovering() const { return m_isHovering; }
    QSizeF pluginLakeSize() const { return m_pluginLakeSize; }
    double pluginLakeBottomHeight() const { return m_pluginLakeBottomHeight; }
    double pluginLakeRadius() const { return m_pluginLakeRadius; }
    TessaroAnimation contentAnimation() const { return m_contentAnimation; }

    // Source.
    const std::optional<TessaroLiveActivitySource>& liveActivitySource() const { return m_liveActivitySource; }
    Q_INVOKABLE bool hasLiveActivitySource() const { return m_liveActivitySource.has_value(); }
    SourceKind liveActivitySourceKind() const;

    // Visual geometry.
    double viewWidth() const { return m_viewWidth; }
    double viewHeight() const { return m_viewHeight; }
    double topCornerRadius() const { return m_topCornerRadius; }
    double bottomCornerRadius() const { return m_bottomCornerRadius; }
    double notchHoverScaleX() const { return m_notchHoverScaleX; }
    double notchHoverScaleY() const { return m_notchHoverScaleY; }
    QColor shadowColor() const { return m_shadowColor; }
    double shadowRadius() const { return m_shadowRadius; }
    QSizeF liveActivityPanelSize() const { return m_liveActivityPanelSize; }
    double liveActivityPanelRadius() const { return m_liveActivityPanelRadius; }
    TessaroAnimatedReal* animatedViewWidth() { return &m_animatedViewWidth; }
    TessaroAnimatedReal* animatedViewHeight() { return &m_animatedViewHeight; }
    TessaroAnimatedReal* animatedTopCornerRadius() { return &m_animatedTopCornerRadius; }
    TessaroAnimatedReal* animatedBottomCornerRadius() { return &m_animatedBottomCornerRadius; }
    TessaroAnimatedReal* animatedNotchHoverScaleX() { return &m_animatedNotchHoverScaleX; }
    TessaroAnimatedReal* animatedNotchHoverScaleY() { return &m_animatedNotchHoverScaleY; }
    TessaroAnimatedReal* animatedShadowOpacity() { return &m_animatedShadowOpacity; }
    TessaroAnimatedReal* animatedShadowRadius() { return &m_animatedShadowRadius; }

    // Compact metrics of the screen the panel stands on.
    QSizeF compactSize() const { return m_metrics.compactSize; }
    double compactTopRadius() const { return m_metrics.compactTopRadius; }
    double compactBottomRadius() const { return m_metrics.compactBottomRadius; }
    double compactMenuBarHeight() const { return m_metrics.compactMenuBarHeight; }
    const std::optional<Platform::ScreenInfo>& activeScreen() const { return m_activeScreen; }

    // Set by the notch controller: re-place the panel (with animation).
    std::function<void()> layoutDidChange;
    // Set by the notch panel: whether the pointer is inside the visible notch now.
    std::function<bool()> cursorInsideVisualNotch;
    // Set by the notch controller: its target screen (none: no screen).
    std::function<std::optional<Platform::ScreenInfo>()> targetScreen;

    // Geometry (the notch controller calls applyScreen whenever it places the panel).
    void applyScreen(const std::optional<Platform::ScreenInfo>& screen);
    Q_INVOKABLE bool currentSourceSupportsSneakPeek() const;
    Q_INVOKABLE QSizeF currentSourcePanelSize() const;
    Q_INVOKABLE double currentSourceCompactBottomRadius() const;
    Q_INVOKABLE double sneakPeekPanelWidth() const;
    Q_INVOKABLE double sneakPeekBottomRadius() const;
    void applyIdleGeometry();
    void applyExpandedGeometry(double width, double height, double bottomRadius);
    double menuBarCenteringOffset(const std::optional<Platform::ScreenInfo>& screen) const;
    // The pill rule for a screen.
    bool usesPill(const std::optional<Platform::ScreenInfo>& screen) const;
    // The plug-in panel geometry on the target screen (pill on external displays).
    QSizeF currentLiveActivityPanelSize(LiveActivitySize size) const;
    double currentLiveActivityPanelRadius(LiveActivitySize size) const;

    // Source selection.
    bool isMusicEligible() const;
    void updateMusicLiveActivity();
    void startMusicGrace();
    bool isMusicLiveActivityGraceActive() const { return m_musicGrace.isActive(); }
    std::optional<TessaroLiveActivitySource> liveActivityCandidates() const;
    void selectLiveActivitySource();
    // The selection for records change `ticket`, unless a newer change's
    // task follows and the last selection is less than a frame old.
    void selectForChange(std::uint64_t ticket);
    // On screen, at most one selection of a records change a frame (the
    // newest change then waits for the frame); off by default.
    void setSelectsOncePerFrame(bool once);
    // The log text of a source ("none", "music", "extension(...)", "plugin(...)").
    static std::string liveActivitySourceDescription(const std::optional<TessaroLiveActivitySource>& source)
    {
        return TessaroLiveActivitySourceSelection::description(source);
    }
    // The records as the notch reads them, once per change.
    const std::vector<TessaroPluginActivityEntry>& orderedPluginRecords() { return m_records.orderedPluginRecords(); }
    // The extra capsule's choice, worked out once per change of its inputs;
    // extraLiveActivityChanged tells when it became another one.
    const TessaroExtraLiveActivity& extraLiveActivity() const;

    // Transitions.
    enum class HoverPhase { active, ended };
    void handleHover(HoverPhase phase);
    Q_INVOKABLE void handleHover(bool active) { handleHover(active ? HoverPhase::active : HoverPhase::ended); }
    Q_INVOKABLE void endHover();
    Q_INVOKABLE void handleTap();
    Q_INVOKABLE void openFromGesture() override;
    Q_INVOKABLE void presentMusicLake();
    Q_INVOKABLE void presentSneakPeek();
    void applySneakPeekGeometry();
    void presentPluginLake(double width, double height, double radius);
    Q_INVOKABLE void setPluginLakeBottomHeight(double height);
    bool presentJSONPluginSneakPeek(const HalvanaJSONPluginActivityKey& key, double seconds);
    Q_INVOKABLE void close(bool suppressHoverOpenUntilPointerExit) override;
    void scheduleContentRelease(double delay);
    bool isHoverPresentedContent() const { return m_isHoverPresentedContent; }
    bool suppressHoverOpenUntilPointerExit() const { return m_suppressHoverOpenUntilPointerExit; }

    // Pending timers, for the surface and tests.
    bool hasPendingHoverOpen() const { return m_hover.hasPendingOpen(); }
    bool hasPendingHoverClose() const { return m_hover.hasPendingClose(); }
    bool hasPendingSneakPeekClose() const { return m_presentedSneakPeekCloseTask.isActive(); }
    bool hasPendingContentRelease() const { return m_contentReleaseTask.isActive(); }
    bool hasPendingMusicGraceEnd() const { return m_musicGrace.hasPendingEnd(); }

    TessaroNotchContentState gestureContentState() const override { return m_contentState; }
    // What the plug-in runtime calls of the notch.
    HalvanaJSONPluginNotchHost& pluginNotchHost();

signals:
    void glassStyleChanged();
    void isPillEnabledOnExternalDisplaysChanged();
    void opensMusicLakeOnHoverChanged();
    void contentStateChanged();
    void pluginLakeSizeChanged();
    void pluginLakeBottomHeightChanged();
    void renderedContentChanged();
    void isContentPresentedChanged();
    void isHoveringChanged();
    void liveActivitySourceChanged();
    void isMusicLiveActivityEnabledChanged();
    void viewWidthChanged();
    void viewHeightChanged();
    void topCornerRadiusChanged();
    void bottomCornerRadiusChanged();
    void notchHoverScaleXChanged();
    void notchHoverScaleYChanged();
    void shadowColorChanged();
    void shadowRadiusChanged();
    void liveActivityPanelSizeChanged();
    void liveActivityPanelRadiusChanged();
    void contentAnimationChanged();
    void extraLiveActivityChanged();

private:
    void start();
    void readSettings();
    void subscribe();
    void contentStateDidChange(TessaroNotchContentState previous);
    void beginHover();
    void cancelHoverTasks() { m_hover.cancel(); }
    void resetHoverScale(const std::optional<TessaroAnimation>& animation);
    void animateHoverFeedback();
    void hoverPointerLeft();
    void hoverOpenDidFire();
    void hoverCloseDidFire();
    void fadeShadow();
    void setLakeShadow();
    void extraInputsDidChange() { m_extraIsCurrent = false; }
    void publishExtraLiveActivity();
    std::optional<Platform::ScreenInfo> currentTargetScreen() const;
    TessaroNotchSourceGeometry sourceGeometry() const;
    void applyShape(const TessaroNotchShapeValues& shape);

    void setIsContentPresented(bool presented);
    void setLiveActivitySource(std::optional<TessaroLiveActivitySource> source);
    void setHoverScale(double x, double y);
    void setShadow(const QColor& color, double radius);
    void noteContentAnimation();

    Services m_services;
    TessaroNotchSettings m_settings;
    mutable TessaroLiveActivityRecords m_records;
    TessaroNotchHoverController m_hover;
    TessaroMusicLiveActivityGrace m_musicGrace;
    std::unique_ptr<TessaroNotchPluginNotchHost> m_pluginNotchHost;

    // Published values emit their signal only when they change.
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, TessaroNotchGlassStyle, m_glassStyle,
                                         TessaroNotchGlassStyle::black, &TessaroNotchModel::glassStyleChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, bool, m_isPillEnabledOnExternalDisplays, true,
                                         &TessaroNotchModel::isPillEnabledOnExternalDisplaysChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, bool, m_opensMusicLakeOnHover, false,
                                         &TessaroNotchModel::opensMusicLakeOnHoverChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, TessaroNotchContentState, m_contentState,
                                         TessaroNotchContentState::idle, &TessaroNotchModel::contentStateChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, QSizeF, m_pluginLakeSize, QSizeF(410, 192),
                                         &TessaroNotchModel::pluginLakeSizeChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, double, m_pluginLakeBottomHeight, 0,
                                         &TessaroNotchModel::pluginLakeBottomHeightChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, TessaroNotchContentState, m_renderedContent,
                                         TessaroNotchContentState::idle, &TessaroNotchModel::renderedContentChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, bool, m_isContentPresented, false,
                                         &TessaroNotchModel::isContentPresentedChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, bool, m_isHovering, false,
                                         &TessaroNotchModel::isHoveringChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, bool, m_isMusicLiveActivityEnabled, true,
                                         &TessaroNotchModel::isMusicLiveActivityEnabledChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, double, m_viewWidth, 170, &TessaroNotchModel::viewWidthChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, double, m_viewHeight, 32, &TessaroNotchModel::viewHeightChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, double, m_topCornerRadius, 10,
                                         &TessaroNotchModel::topCornerRadiusChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, double, m_bottomCornerRadius, 17,
                                         &TessaroNotchModel::bottomCornerRadiusChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, double, m_notchHoverScaleX, 1,
                                         &TessaroNotchModel::notchHoverScaleXChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, double, m_notchHoverScaleY, 1,
                                         &TessaroNotchModel::notchHoverScaleYChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, QColor, m_shadowColor, QColor(0, 0, 0, 0),
                                         &TessaroNotchModel::shadowColorChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, double, m_shadowRadius, 0, &TessaroNotchModel::shadowRadiusChanged)
    Q_OBJECT_BINDABLE_PROPERTY(TessaroNotchModel, QSizeF, m_liveActivityPanelSize, &TessaroNotchModel::liveActivityPanelSizeChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchModel, double, m_liveActivityPanelRadius, 0,
                                         &TessaroNotchModel::liveActivityPanelRadiusChanged)
    Q_OBJECT_BINDABLE_PROPERTY(TessaroNotchModel, TessaroAnimation, m_contentAnimation, &TessaroNotchModel::contentAnimationChanged)

    double m_pluginLakeRadius = 64;
    std::optional<TessaroLiveActivitySource> m_liveActivitySource;
    TessaroNotchScreenMetrics m_metrics;
    std::optional<Platform::ScreenInfo> m_activeScreen;
    Platform::OwnedTask m_presentedSneakPeekCloseTask;
    Platform::OwnedTask m_contentReleaseTask;
    std::vector<QMetaObject::Connection> m_cancellables;
    bool m_isHoverPresentedContent = false;
    bool m_suppressHoverOpenUntilPointerExit = false;

    mutable TessaroExtraLiveActivity m_extra;
    mutable bool m_extraIsCurrent = false;
    // The newest records change's task, and when a selection last ran.
    std::uint64_t m_selectionTicket = 0;
    Platform::MonotonicClock::time_point m_lastSelection{};
    bool m_selectsOncePerFrame = false;
    // A selection is due at the next frame; changes before it need no other.
    bool m_selectionWaitsForFrame = false;
    TessaroExtraLiveActivity m_publishedExtra;

    TessaroAnimatedReal m_animatedViewWidth;
    TessaroAnimatedReal m_animatedViewHeight;
    TessaroAnimatedReal m_animatedTopCornerRadius;
    TessaroAnimatedReal m_animatedBottomCornerRadius;
    TessaroAnimatedReal m_animatedNotchHoverScaleX;
    TessaroAnimatedReal m_animatedNotchHoverScaleY;
    TessaroAnimatedReal m_animatedShadowOpacity;
    TessaroAnimatedReal m_animatedShadowRadius;
};
