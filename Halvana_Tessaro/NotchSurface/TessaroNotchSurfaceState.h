#pragma once

#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionSceneHost.h"

#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceGroups.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceValues.h"
#include "HalvanaKit/LiveActivity/LiveActivitySize.h"
#include "Platform/Interfaces/ScreenInfo.h"

#include <QObject>
#include <QRegion>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

class TessaroNotchModel;
class TessaroNotchScrollHandler;
class HalvanaJSONPluginManager;
class HalvanaJSONPluginLakeManager;
class HalvanaJSONPluginNotchHost;
class TessaroExtensionsManager;
class TessaroExtensionSceneHost;
class TessaroMusicModel;
struct HalvanaJSONPluginActivityRecord;
struct TessaroExtensionActivityRecord;

// What the notch surface draws, worked out from the notch model, the scroll
// handler, the live-activity owners and the panel's screen. The QML surface
// only binds to these values and hands user actions back.
//
// Values are grouped by what moves them (TessaroNotchSurfaceGroups.h), each
// group with its own signal, and worked out once per change of their inputs:
// an animation frame re-reads the outline only, and a change that leaves a
// group as it was emits nothing.
class TessaroNotchSurfaceState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the notch panel")

    // The groups, each with its own change signal.
    Q_PROPERTY(TessaroNotchSurfaceOutline* outline READ outline CONSTANT)
    Q_PROPERTY(TessaroNotchSurfaceShadow* shadow READ shadow CONSTANT)
    Q_PROPERTY(TessaroNotchSurfaceAppearance* appearance READ appearance CONSTANT)
    Q_PROPERTY(TessaroNotchSurfaceContent* content READ content CONSTANT)
    Q_PROPERTY(TessaroNotchSurfaceSneakPeek* sneakPeek READ sneakPeek CONSTANT)
    Q_PROPERTY(TessaroNotchSurfaceExtra* extra READ extra CONSTANT)
    // Hosted extension scenes: who hosts them.
    Q_PROPERTY(TessaroExtensionSceneHost* extensionHost READ extensionHost CONSTANT)

public:
    // The services the surface reads and acts on; the application builds them.
    struct Services {
        TessaroNotchModel& model;
        TessaroNotchScrollHandler& scrollHandler;
        HalvanaJSONPluginManager& plugins;
        TessaroExtensionsManager& extensions;
        TessaroMusicModel& music;
        HalvanaJSONPluginLakeManager& lakes;
        // Sizes the plug-in panels (the plug-in runtime's view of the notch).
        const HalvanaJSONPluginNotchHost& pluginNotch;
        TessaroExtensionSceneHost* extensionHost = nullptr; // none: extension scenes stay empty
    };

    explicit TessaroNotchSurfaceState(const Services& services, QObject* parent = nullptr);
    ~TessaroNotchSurfaceState() override;

    void setScreen(const std::optional<Platform::ScreenInfo>& screen);
    const std::optional<Platform::ScreenInfo>& screen() const { return m_screen; }
    TessaroNotchModel* model() const { return m_model; }
    TessaroExtensionSceneHost* extensionHost() const { return m_extensionHost; }

    TessaroNotchSurfaceOutline* outline() { return &m_outline; }
    TessaroNotchSurfaceShadow* shadow() { return &m_shadow; }
    TessaroNotchSurfaceAppearance* appearance() { return &m_appearance; }
    TessaroNotchSurfaceContent* content() { return &m_content; }
    TessaroNotchSurfaceSneakPeek* sneakPeek() { return &m_sneakPeek; }
    TessaroNotchSurfaceExtra* extra() { return &m_extra; }
    const TessaroNotchSurfaceOutline* outline() const { return &m_outline; }
    const TessaroNotchSurfaceShadow* shadow() const { return &m_shadow; }
    const TessaroNotchSurfaceAppearance* appearance() const { return &m_appearance; }
    const TessaroNotchSurfaceContent* content() const { return &m_content; }
    const TessaroNotchSurfaceSneakPeek* sneakPeek() const { return &m_sneakPeek; }
    const TessaroNotchSurfaceExtra* extra() const { return &m_extra; }

    // User actions from the views.
    Q_INVOKABLE void setNotchPressed(bool pressed);
    // The end of a press on the notch; a tap goes to the model.
    Q_INVOKABLE void notchReleased(double translationX, double translationY);
    Q_INVOKABLE void notchHoverChanged(bool hovered);
    // The end of a press on the capsule; a tap is routed by kind. True when it was a tap.
    Q_INVOKABLE bool extraReleased(double translationX, double translationY);
    // The plug-in lake's bottom section measured itself: the notch grows by it.
    Q_INVOKABLE void setPluginLakeBottomHeight(double height);

    // The panel's hit test and input shape, from the values as drawn.
    TessaroNotchSurfaceValues::HitTestInput hitTestInput() const;
    bool isPointInsideVisualNotch(QPointF pointInPanel) const;
    // Where clicks belong to the panel: the notch (and the capsule while
    // shown). Worked out once per change.
    const QRegion& inputRegion() const;
    // The drawn notch (scaled as drawn, in panel coordinates) and the capsule
    // while shown: the window's shape when no compositor blends its edges.
    const QRegion& drawnRegion() const;

    // How often each group was worked out and found changed (for checks).
    struct Counters {
        int geometry = 0;
        int content = 0;
        int extra = 0;
        int inputRegions = 0;
        int drawnRegions = 0;
        int sneakPeek = 0;
    };
    const Counters& counters() const { return m_counters; }

signals:
    // Any change of what the input or drawn region depends on.
    void regionsChanged();

private:
    struct ExtraChoice;

    void connectInputs();
    void refreshStyle();
    void refreshGeometry();
    void refreshShadow();
    void refreshContent();
    void refreshSneakPeek();
    void refreshExtraChoice();
    void refreshExtra(bool byStateChange = false);
    void invalidateRegions();
    TessaroNotchSurfaceOutline::Values computeGeometry() const;
    TessaroNotchSurfaceContent::Values computeContent() const;
    TessaroNotchSurfaceSneakPeek::Values computeSneakPeek() const;
    std::optional<std::pair<bool, LiveActivitySize>> sneakPeekRecordInputs() const;
    Halvana::Size computeCompactPanelSize() const;
    LiveActivityGeometry computeMusicGeometry(bool usesPill, bool screenHasNotch) const;

    TessaroNotchModel* m_model;
    // The outline's values moved in the frame being stepped.
    bool m_geometryDue = false;
    TessaroNotchScrollHandler& m_scroll;
    HalvanaJSONPluginManager& m_plugins;
    TessaroExtensionsManager& m_extensions;
    TessaroMusicModel& m_music;
    HalvanaJSONPluginLakeManager& m_lakes;
    const HalvanaJSONPluginNotchHost& m_pluginNotch;
    TessaroExtensionSceneHost* m_extensionHost = nullptr;
    std::optional<Platform::ScreenInfo> m_screen;
    TessaroAnimatedReal m_pressFactor{1.0, nullptr};

    TessaroNotchSurfaceAppearance m_appearance;
    TessaroNotchSurfaceOutline m_outline;
    TessaroNotchSurfaceShadow m_shadow;
    TessaroNotchSurfaceContent m_content;
    TessaroNotchSurfaceSneakPeek m_sneakPeek;
    // The source record's sneak peek support and size when it was last worked out.
    std::optional<std::pair<bool, LiveActivitySize>> m_sneakPeekRecordInputs;
    TessaroNotchSurfaceExtra m_extra;
    std::unique_ptr<ExtraChoice> m_extraChoice;
    // Each worked out when asked for: a window is shaped by one of them.
    mutable bool m_inputRegionStale = true;
    mutable bool m_drawnRegionStale = true;
    mutable QRegion m_inputRegion;
    mutable QRegion m_drawnRegion;
    mutable Counters m_counters;
};
