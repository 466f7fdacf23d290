#pragma once

#include "Halvana_Tessaro/Notch/TessaroLiveActivitySourceSelector.h"
#include "Halvana_Tessaro/Notch/TessaroNotchContentPresentation.h"
#include "Halvana_Tessaro/Notch/TessaroNotchHoverController.h"
#include "Halvana_Tessaro/Notch/TessaroNotchPluginRuntime.h"
#include "Halvana_Tessaro/Preferences/TessaroNotchPreferences.h"
#include "Halvana_Tessaro/Notch/TessaroNotchScrollHandler.h"
#include "Halvana_Tessaro/Notch/TessaroNotchVisualGeometry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"

#include "Platform/Dispatch/OwnedTask.h"
#include "Platform/Interfaces/ScreenInfo.h"

#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class TessaroExtensionsManager;
class TessaroMusicModel;
class TessaroNotchPluginNotchHost;
namespace Platform {
class DefaultsStore;
}

// The notch panel's state: the transitions between idle, sneak peek and the
// lakes, over its parts (the user's choices, the content shown, the source
// selection and the visual geometry). Main thread only.
class TessaroNotchModel : public QObject, public TessaroNotchGestureTarget {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the notch controller")
    Q_PROPERTY(TessaroNotchContentPresentation* content READ contentObject CONSTANT)
    Q_PROPERTY(TessaroLiveActivitySourceSelector* sources READ sourcesObject CONSTANT)
    Q_PROPERTY(TessaroNotchVisualGeometry* geometry READ geometryObject CONSTANT)

public:
    // What the model reads and drives; each outlives the model.
    struct Services {
        TessaroMusicModel& music;
        TessaroExtensionsManager& extensions;
        TessaroNotchPluginRuntime& plugins;
        TessaroNotchScrollHandler& scrollHandler;
        Platform::DefaultsStore& defaults;
        // Moves the model's animated values; the surface's run on it too.
        TessaroAnimationClock& animationClock;
        // The main thread's scheduler.
        Platform::Scheduler& scheduler;
    };

    // The model attaches itself as the plug-in runtime's notch for its life.
    explicit TessaroNotchModel(const Services& services, QObject* parent = nullptr);
    ~TessaroNotchModel() override;

    // The parts.
    TessaroNotchPreferences& preferences() { return m_preferences; }
    const TessaroNotchContentPresentation& content() const { return m_content; }
    TessaroLiveActivitySourceSelector& sources() { return m_sources; }
    TessaroNotchVisualGeometry& geometry() { return m_geometry; }
    const TessaroNotchHoverController& hover() const { return m_hover; }
    TessaroAnimationClock& animationClock() const { return m_services.animationClock; }

    // Set by the notch controller: re-place the panel (with animation).
    std::function<void()> layoutDidChange;
    // Set by the notch panel: whether the pointer is inside the visible notch now.
    std::function<bool()> cursorInsideVisualNotch;
    // Set by the notch controller: its target screen (none: no screen).
    std::function<std::optional<Platform::ScreenInfo>()> targetScreen;

    TessaroNotchContentState contentState() const { return m_content.contentState(); }
    bool isHovering() const { return m_isHovering; }
    const std::optional<TessaroLiveActivitySource>& liveActivitySource() const { return m_sources.liveActivitySource(); }
    bool hasLiveActivitySource() const { return m_sources.hasLiveActivitySource(); }
    const TessaroExtraLiveActivity& extraLiveActivity() const { return m_sources.extraLiveActivity(); }

    // Geometry (the notch controller calls applyScreen whenever it places the panel).
    void applyScreen(const std::optional<Platform::ScreenInfo>& screen);
    // The pill rule for a screen.
    bool usesPill(const std::optional<Platform::ScreenInfo>& screen) const;
    // The plug-in panel geometry on the target screen (pill on external displays).
    QSizeF currentLiveActivityPanelSize(LiveActivitySize size) const;
    // The sizes the notch takes for its current source.
    TessaroNotchSourceGeometry sourceGeometry() const;
    double sneakPeekBottomRadius() const { return sourceGeometry().sneakPeekBottomRadius; }
    void applyExpandedGeometry(double width, double height, double bottomRadius);

    // Transitions.
    enum class HoverPhase { active, ended };
    void handleHover(HoverPhase phase);
    Q_INVOKABLE void handleHover(bool active) { handleHover(active ? HoverPhase::active : HoverPhase::ended); }
    Q_INVOKABLE void endHover();
    Q_INVOKABLE void handleTap();
    Q_INVOKABLE void openFromGesture() override;
    Q_INVOKABLE void presentMusicLake();
    Q_INVOKABLE void presentSneakPeek();
    void presentPluginLake(double width, double height, double radius);
    Q_INVOKABLE void setPluginLakeBottomHeight(double height);
    bool presentJSONPluginSneakPeek(const HalvanaJSONPluginActivityKey& key, double seconds);
    Q_INVOKABLE void close(bool suppressHoverOpenUntilPointerExit) override;
    bool isHoverPresentedContent() const { return m_isHoverPresentedContent; }
    bool suppressHoverOpenUntilPointerExit() const { return m_suppressHoverOpenUntilPointerExit; }
    bool hasPendingSneakPeekClose() const { return m_presentedSneakPeekCloseTask.isActive(); }
    bool hasPendingContentRelease() const { return m_contentReleaseTask.isActive(); }

    TessaroNotchContentState gestureContentState() const override { return m_content.contentState(); }

signals:
    // The selector's, passed on.
    void liveActivitySourceChanged();
    // The same source with its record's new content.
    void liveActivitySourceRecordChanged();
    // Another target screen, the same one resized or moved in place, or the
    // pill mode: the plug-in panel sizes may differ.
    void targetPanelChanged();
    void extraLiveActivityChanged();

private:
    TessaroNotchContentPresentation* contentObject() { return &m_content; }
    TessaroLiveActivitySourceSelector* sourcesObject() { return &m_sources; }
    TessaroNotchVisualGeometry* geometryObject() { return &m_geometry; }

    void setContentState(TessaroNotchContentState state);
    void contentStateDidChange(TessaroNotchContentState previous);
    std::optional<Platform::ScreenInfo> currentTargetScreen() const;
    bool currentSourceSupportsSneakPeek() const;
    void selectionDidRun();
    void applyIdleGeometry();
    void applySneakPeekGeometry();
    void scheduleContentRelease(double delay);
    void beginHover();
    void resetHoverScale(const std::optional<TessaroAnimation>& animation);
    void animateHoverFeedback();
    void hoverPointerLeft();
    void hoverOpenDidFire();
    void hoverCloseDidFire();
    void fadeShadow();
    void setLakeShadow();

    Services m_services;
    // The screen and pill mode last applied (none: none yet).
    std::optional<std::pair<std::optional<Platform::ScreenInfo>, bool>> m_appliedPanel;
    TessaroNotchPreferences m_preferences;
    TessaroNotchContentPresentation m_content;
    TessaroNotchVisualGeometry m_geometry;
    TessaroNotchMusicModelPlayback m_musicPlayback;
    TessaroLiveActivitySourceSelector m_sources;
    TessaroNotchHoverController m_hover;
    std::unique_ptr<TessaroNotchPluginNotchHost> m_pluginNotchHost;
    Platform::OwnedTask m_presentedSneakPeekCloseTask{m_services.scheduler};
    Platform::OwnedTask m_contentReleaseTask{m_services.scheduler};
    bool m_isHovering = false;
    bool m_isHoverPresentedContent = false;
    bool m_suppressHoverOpenUntilPointerExit = false;
};
