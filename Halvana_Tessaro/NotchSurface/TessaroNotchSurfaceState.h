#pragma once

#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionSceneHost.h"

#include "HalvanaKit/LiveActivity/LiveActivityGeometry.h"
#include "HalvanaKit/SlotViews/HalvanaSlotGeometry.h"
#include "Halvana_Tessaro/Notch/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Notch/TessaroNotchContentState.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceValues.h"
#include "Platform/Interfaces/ScreenInfo.h"

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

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

// One preset of the delayed blur fade (times in seconds, radius and offset in
// points), as the surface wraps its presentations.
class TessaroFadePreset {
    Q_GADGET
    QML_VALUE_TYPE(tessaroFadePreset)
    Q_PROPERTY(double delay MEMBER delay CONSTANT)
    Q_PROPERTY(double exitDelay MEMBER exitDelay CONSTANT)
    Q_PROPERTY(double duration MEMBER duration CONSTANT)
    Q_PROPERTY(double blurRadius MEMBER blurRadius CONSTANT)
    Q_PROPERTY(double verticalOffset MEMBER verticalOffset CONSTANT)
    Q_PROPERTY(double scale MEMBER scale CONSTANT)
    Q_PROPERTY(double exitScale MEMBER exitScale CONSTANT)
    Q_PROPERTY(double blurHideDuration MEMBER blurHideDuration CONSTANT)
    Q_PROPERTY(double hideDuration MEMBER hideDuration CONSTANT)
    Q_PROPERTY(double opacityHideDelay MEMBER opacityHideDelay CONSTANT)
    Q_PROPERTY(double opacityHideDuration MEMBER opacityHideDuration CONSTANT)
public:
    double delay = 0;
    double exitDelay = 0;
    double duration = 0;
    double blurRadius = 0;
    double verticalOffset = 0;
    double scale = 1;
    double exitScale = 1;
    double blurHideDuration = 0;
    double hideDuration = 0;
    double opacityHideDelay = 0;
    double opacityHideDuration = 0;

    static TessaroFadePreset lake() { return {0.04, 0, 0.28, 18, 0, 0.7, 0.8, 0.28, 0.3, 0.04, 0.08}; }
    static TessaroFadePreset musicCompact() { return {0.02, 0, 0.14, 12, 0, 0.94, 0.95, 0.1, 0.2, 0.04, 0.04}; }
    static TessaroFadePreset compact() { return {0, 0, 0.14, 8, 0, 0.94, 0.95, 0.1, 0.1, 0.04, 0.04}; }
};

// What the notch surface draws, worked out from the notch model, the scroll
// handler, the live-activity owners and the panel's screen. The QML surface
// only binds to these values and hands user actions back.
//
// Values are grouped by what moves them, each group with its own signal, and
// worked out once per change of their inputs: an animation frame re-reads
// the geometry only, and a change that leaves a group as it was emits nothing.
class TessaroNotchSurfaceState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the notch panel")

    // Geometry as drawn (moves with the model's animations).
    Q_PROPERTY(double viewWidth READ viewWidth NOTIFY geometryChanged)
    Q_PROPERTY(double viewHeight READ viewHeight NOTIFY geometryChanged)
    Q_PROPERTY(double topCornerRadius READ topCornerRadius NOTIFY geometryChanged)
    Q_PROPERTY(double bottomCornerRadius READ bottomCornerRadius NOTIFY geometryChanged)
    Q_PROPERTY(double notchScaleX READ notchScaleX NOTIFY geometryChanged)
    Q_PROPERTY(double notchScaleY READ notchScaleY NOTIFY geometryChanged)
    Q_PROPERTY(QString shapePath READ shapePath NOTIFY geometryChanged)
    Q_PROPERTY(double notchTopPadding READ notchTopPadding NOTIFY geometryChanged)
    Q_PROPERTY(double contentFrameWidth READ contentFrameWidth NOTIFY geometryChanged)
    Q_PROPERTY(double contentFrameHeight READ contentFrameHeight NOTIFY geometryChanged)
    Q_PROPERTY(double contentBlurRadius READ contentBlurRadius NOTIFY geometryChanged)
    Q_PROPERTY(double contentOpacity READ contentOpacity NOTIFY geometryChanged)

    // The shadow: one blur of a fixed radius, faded by the model's shadow.
    Q_PROPERTY(double shadowRadius READ shadowRadius NOTIFY shadowChanged)
    Q_PROPERTY(double shadowOpacity READ shadowOpacity NOTIFY shadowChanged)
    Q_PROPERTY(double shadowBlurRadius READ shadowBlurRadius CONSTANT)
    Q_PROPERTY(double shadowLayerOpacity READ shadowLayerOpacity NOTIFY shadowChanged)
    Q_PROPERTY(double blurRadiusLimit READ blurRadiusLimit CONSTANT)

    // Screen and style.
    Q_PROPERTY(bool usesExternalPill READ usesExternalPill NOTIFY styleChanged)
    Q_PROPERTY(bool screenHasNotch READ screenHasNotch NOTIFY styleChanged)
    Q_PROPERTY(bool isLiquidGlass READ isLiquidGlass NOTIFY styleChanged)
    Q_PROPERTY(double glassMaterialOpacity READ glassMaterialOpacity CONSTANT)
    Q_PROPERTY(double glassTintOpacity READ glassTintOpacity CONSTANT)

    // Content.
    Q_PROPERTY(QString idleIdentity READ idleIdentity NOTIFY contentChanged)
    Q_PROPERTY(QString contentIdentity READ contentIdentity NOTIFY contentChanged)
    Q_PROPERTY(TessaroNotchTypes::TessaroNotchContentState renderedContent READ renderedContent NOTIFY contentChanged)
    Q_PROPERTY(bool isContentPresented READ isContentPresented NOTIFY contentChanged)
    Q_PROPERTY(double contentHorizontalPadding READ contentHorizontalPadding NOTIFY contentChanged)
    Q_PROPERTY(bool isClosingBySwipeUp READ isClosingBySwipeUp NOTIFY contentChanged)
    Q_PROPERTY(TessaroNotchTypes::TessaroLiveActivityKind sourceKind READ sourceKind NOTIFY contentChanged)
    Q_PROPERTY(QString sourcePluginIdentifier READ sourcePluginIdentifier NOTIFY contentChanged)
    // Hosted extension scenes: who hosts them, whose they are, and whether the compact one reported ready.
    Q_PROPERTY(TessaroExtensionSceneHost* extensionHost READ extensionHost CONSTANT)
    Q_PROPERTY(QString sourceExtensionBundle READ sourceExtensionBundle NOTIFY contentChanged)
    Q_PROPERTY(QString sourceExtensionActivity READ sourceExtensionActivity NOTIFY contentChanged)
    Q_PROPERTY(bool extensionCompactReady READ extensionCompactReady NOTIFY extensionReadyChanged)
    Q_PROPERTY(double compactWidth READ compactWidth NOTIFY contentChanged)
    Q_PROPERTY(double compactHeight READ compactHeight NOTIFY contentChanged)
    Q_PROPERTY(double compactPillScale READ compactPillScale NOTIFY styleChanged)
    // The music views' compact geometry on this screen.
    Q_PROPERTY(HalvanaSlotGeometry musicSlotGeometry READ musicSlotGeometry NOTIFY contentChanged)
    // The fades of the presentations.
    Q_PROPERTY(TessaroFadePreset compactFade READ compactFade CONSTANT)
    Q_PROPERTY(TessaroFadePreset musicCompactFade READ musicCompactFade CONSTANT)
    Q_PROPERTY(TessaroFadePreset lakeFade READ lakeFade CONSTANT)
    // The plug-in lake's fixed size (its bottom section grows the notch below it).
    Q_PROPERTY(double pluginLakeWidth READ pluginLakeWidth NOTIFY geometryChanged)
    Q_PROPERTY(double pluginLakeHeight READ pluginLakeHeight NOTIFY geometryChanged)

    // Sneak peek. `showsSneakPeek` follows the model; the presentation stays
    // on screen (`sneakPeekOnScreen`) while `sneakPeekPresence` falls to 0.
    Q_PROPERTY(bool showsSneakPeek READ showsSneakPeek NOTIFY sneakPeekChanged)
    Q_PROPERTY(bool sneakPeekOnScreen READ sneakPeekOnScreen NOTIFY sneakPeekChanged)
    Q_PROPERTY(TessaroAnimatedReal* sneakPeekPresence READ sneakPeekPresence CONSTANT)
    Q_PROPERTY(double sneakPeekEntranceScale READ sneakPeekEntranceScale CONSTANT)
    Q_PROPERTY(TessaroNotchTypes::TessaroLiveActivityKind sneakPeekKind READ sneakPeekKind NOTIFY sneakPeekChanged)
    Q_PROPERTY(QString sneakPeekIdentity READ sneakPeekIdentity NOTIFY sneakPeekChanged)
    Q_PROPERTY(QString sneakPeekPluginIdentifier READ sneakPeekPluginIdentifier NOTIFY sneakPeekChanged)
    Q_PROPERTY(QString sneakPeekExtensionBundle READ sneakPeekExtensionBundle NOTIFY sneakPeekChanged)
    Q_PROPERTY(QString sneakPeekExtensionActivity READ sneakPeekExtensionActivity NOTIFY sneakPeekChanged)
    Q_PROPERTY(double sneakPeekOuterWidth READ sneakPeekOuterWidth NOTIFY sneakPeekChanged)
    Q_PROPERTY(double sneakPeekCompactHeight READ sneakPeekCompactHeight NOTIFY sneakPeekChanged)
    Q_PROPERTY(double sneakPeekContentHeight READ sneakPeekContentHeight NOTIFY sneakPeekChanged)
    Q_PROPERTY(double sneakPeekRowWidth READ sneakPeekRowWidth NOTIFY sneakPeekChanged)
    Q_PROPERTY(double sneakPeekSeparatorWidth READ sneakPeekSeparatorWidth NOTIFY sneakPeekChanged)
    Q_PROPERTY(double sneakPeekFrameWidth READ sneakPeekFrameWidth NOTIFY sneakPeekChanged)
    Q_PROPERTY(double sneakPeekFrameHeight READ sneakPeekFrameHeight NOTIFY sneakPeekChanged)
    Q_PROPERTY(double sneakPeekPillScale READ sneakPeekPillScale NOTIFY styleChanged)
    Q_PROPERTY(double sneakPeekHorizontalPadding READ sneakPeekHorizontalPadding CONSTANT)
    // The line under the compact strip: its spring and the wait before it grows.
    Q_PROPERTY(TessaroAnimation separatorGrowth READ separatorGrowth CONSTANT)
    Q_PROPERTY(int separatorGrowthDelayMs READ separatorGrowthDelayMs CONSTANT)

    // Extra capsule.
    Q_PROPERTY(bool extraVisible READ extraVisible NOTIFY extraChanged)
    Q_PROPERTY(TessaroNotchTypes::TessaroLiveActivityKind extraKind READ extraKind NOTIFY extraChanged)
    Q_PROPERTY(QString extraIdentity READ extraIdentity NOTIFY extraChanged)
    Q_PROPERTY(QString extraPluginIdentifier READ extraPluginIdentifier NOTIFY extraChanged)
    Q_PROPERTY(QString extraExtensionBundle READ extraExtensionBundle NOTIFY extraChanged)
    Q_PROPERTY(QString extraExtensionActivity READ extraExtensionActivity NOTIFY extraChanged)
    Q_PROPERTY(double extraX READ extraX NOTIFY extraChanged)
    Q_PROPERTY(double extraY READ extraY NOTIFY extraChanged)
    Q_PROPERTY(double extraWidth READ extraWidth NOTIFY extraChanged)
    Q_PROPERTY(double extraHeight READ extraHeight NOTIFY extraChanged)
    Q_PROPERTY(bool isExtraHovered READ isExtraHovered NOTIFY extraFeedbackChanged)
    Q_PROPERTY(bool isExtraPressed READ isExtraPressed NOTIFY extraFeedbackChanged)
    Q_PROPERTY(double extraScale READ extraScale NOTIFY extraFeedbackChanged)
    Q_PROPERTY(double extraShadowOpacity READ extraShadowOpacity NOTIFY extraFeedbackChanged)
    Q_PROPERTY(double extraShadowRadius READ extraShadowRadius NOTIFY extraFeedbackChanged)
    Q_PROPERTY(double extraShadowOffsetY READ extraShadowOffsetY NOTIFY extraFeedbackChanged)
    // Springs of the capsule: its presence (0 gone, 1 shown; it grows from
    // and shrinks to its trailing edge) and its hover and press feedback.
    Q_PROPERTY(TessaroAnimatedReal* extraPresence READ extraPresence CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* extraFeedbackScale READ extraFeedbackScale CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* extraShadowFade READ extraShadowFade CONSTANT)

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

    TessaroExtensionSceneHost* extensionHost() const { return m_extensionHost; }
    QString sourceExtensionBundle() const { return m_content.sourceExtensionBundle; }
    QString sourceExtensionActivity() const { return m_content.sourceExtensionActivity; }
    QString sneakPeekExtensionBundle() const { return m_sneakPeek.extensionBundle; }
    QString sneakPeekExtensionActivity() const { return m_sneakPeek.extensionActivity; }
    QString extraExtensionBundle() const { return m_extra.extensionBundle; }
    QString extraExtensionActivity() const { return m_extra.extensionActivity; }
    // The extension's compact content stays hidden until its scene reports
    // ready while it is still the idle content.
    bool extensionCompactReady() const
    {
        return m_content.sourceKind == TessaroLiveActivityKind::extensionActivity && !m_readyExtensionIdentity.isEmpty() &&
               m_readyExtensionIdentity == m_content.idleIdentity;
    }
    Q_INVOKABLE void extensionCompactAppeared();
    Q_INVOKABLE void extensionCompactDisappeared(const QString& identity);
    Q_INVOKABLE void extensionCompactReported(const QString& identity);
    const std::optional<Platform::ScreenInfo>& screen() const { return m_screen; }
    TessaroNotchModel* model() const { return m_model; }

    double viewWidth() const { return m_geometry.viewWidth; }
    double viewHeight() const { return m_geometry.viewHeight; }
    double topCornerRadius() const { return m_geometry.topCornerRadius; }
    double bottomCornerRadius() const { return m_geometry.bottomCornerRadius; }
    double notchScaleX() const { return m_geometry.scale.x; }
    double notchScaleY() const { return m_geometry.scale.y; }
    const QString& shapePath() const { return m_geometry.shapePath; }
    double notchTopPadding() const { return m_geometry.topPadding; }
    double contentFrameWidth() const { return m_geometry.contentFrame.width; }
    double contentFrameHeight() const { return m_geometry.contentFrame.height; }
    double contentBlurRadius() const { return m_geometry.contentBlur; }
    double contentOpacity() const { return m_geometry.contentOpacity; }

    double shadowRadius() const { return m_shadow.radius; }
    double shadowOpacity() const { return m_shadow.opacity; }
    static constexpr double shadowBlurRadius() { return TessaroNotchSurfaceValues::shadowBlurRadius; }
    double shadowLayerOpacity() const { return m_shadow.layerOpacity; }
    static constexpr double blurRadiusLimit() { return TessaroNotchSurfaceValues::fadeBlurRadius; }

    bool usesExternalPill() const { return m_style.usesPill; }
    bool screenHasNotch() const { return m_style.screenHasNotch; }
    bool isLiquidGlass() const { return m_style.isLiquidGlass; }
    static constexpr double glassMaterialOpacity() { return TessaroNotchSurfaceValues::glassMaterialOpacity; }
    static constexpr double glassTintOpacity() { return TessaroNotchSurfaceValues::glassTintOpacity; }
    double pluginLakeWidth() const;
    double pluginLakeHeight() const;

    QString idleIdentity() const { return m_content.idleIdentity; }
    QString contentIdentity() const { return m_content.contentIdentity; }
    TessaroNotchContentState renderedContent() const { return m_content.rendered; }
    bool isContentPresented() const { return m_content.isPresented; }
    double contentHorizontalPadding() const { return m_content.horizontalPadding; }
    bool isClosingBySwipeUp() const { return m_content.isClosingBySwipeUp; }
    TessaroLiveActivityKind sourceKind() const { return m_content.sourceKind; }
    QString sourcePluginIdentifier() const { return m_content.sourcePluginIdentifier; }
    double compactWidth() const { return m_content.compactPanel.width; }
    double compactHeight() const { return m_content.compactPanel.height; }
    double compactPillScale() const { return TessaroNotchSurfaceValues::compactPillScale(m_style.usesPill); }
    static TessaroFadePreset compactFade() { return TessaroFadePreset::compact(); }
    static TessaroFadePreset musicCompactFade() { return TessaroFadePreset::musicCompact(); }
    static TessaroFadePreset lakeFade() { return TessaroFadePreset::lake(); }

    bool showsSneakPeek() const { return m_sneakPeek.shows; }
    bool sneakPeekOnScreen() const { return m_sneakPeek.onScreen; }
    TessaroAnimatedReal* sneakPeekPresence() { return &m_sneakPeekPresence; }
    static constexpr double sneakPeekEntranceScale() { return TessaroNotchSurfaceValues::sneakPeekEntranceScale; }
    TessaroLiveActivityKind sneakPeekKind() const { return m_sneakPeek.kind; }
    QString sneakPeekIdentity() const { return m_sneakPeek.identity; }
    QString sneakPeekPluginIdentifier() const { return m_sneakPeek.pluginIdentifier; }
    double sneakPeekOuterWidth() const { return m_sneakPeek.frames.outerWidth; }
    double sneakPeekCompactHeight() const { return m_sneakPeek.frames.compactHeight; }
    double sneakPeekContentHeight() const { return m_sneakPeek.frames.contentHeight; }
    double sneakPeekRowWidth() const { return m_sneakPeek.frames.rowWidth; }
    double sneakPeekSeparatorWidth() const { return m_sneakPeek.frames.separatorWidth; }
    double sneakPeekFrameWidth() const { return m_sneakPeek.frames.frameWidth; }
    double sneakPeekFrameHeight() const { return m_sneakPeek.frames.frameHeight; }
    double sneakPeekPillScale() const { return TessaroNotchSurfaceValues::sneakPeekPillScale(m_style.usesPill); }
    static constexpr double sneakPeekHorizontalPadding() { return TessaroNotchSurfaceValues::sneakPeekHorizontalPadding; }
    static TessaroAnimation separatorGrowth();
    static constexpr int separatorGrowthDelayMs() { return int(TessaroNotchSurfaceValues::separatorGrowthDelay * 1000); }

    bool extraVisible() const { return m_extra.visible; }
    TessaroLiveActivityKind extraKind() const { return m_extra.kind; }
    QString extraIdentity() const { return m_extra.identity; }
    QString extraPluginIdentifier() const { return m_extra.pluginIdentifier; }
    double extraX() const { return m_extra.rect.x; }
    double extraY() const { return m_extra.rect.y; }
    double extraWidth() const { return m_extra.rect.width; }
    double extraHeight() const { return m_extra.rect.height; }
    bool isExtraHovered() const { return m_isExtraHovered; }
    bool isExtraPressed() const { return m_isExtraPressed; }
    double extraScale() const;
    double extraShadowOpacity() const { return m_isExtraHovered ? 0.45 : 0; }
    double extraShadowRadius() const { return m_isExtraHovered ? 6 : 0; }
    double extraShadowOffsetY() const { return m_isExtraHovered ? 3 : 0; }
    TessaroAnimatedReal* extraPresence() { return &m_extraPresence; }
    TessaroAnimatedReal* extraFeedbackScale() { return &m_extraFeedbackScale; }
    TessaroAnimatedReal* extraShadowFade() { return &m_extraShadowFade; }

    // User actions from the views.
    Q_INVOKABLE void setNotchPressed(bool pressed);
    // The end of a press on the notch; a tap goes to the model.
    Q_INVOKABLE void notchReleased(double translationX, double translationY);
    Q_INVOKABLE void notchHoverChanged(bool hovered);
    Q_INVOKABLE void setExtraHovered(bool hovered);
    Q_INVOKABLE void setExtraPressed(bool pressed);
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

    // The compact panel of the current source (the capsule is centred on it).
    Halvana::Size compactPanelSize() const { return m_content.compactPanel; }
    // The compact geometry of the music source on this screen.
    LiveActivityGeometry musicLiveActivityGeometry() const;
    HalvanaSlotGeometry musicSlotGeometry() const { return HalvanaSlotGeometry(musicLiveActivityGeometry()); }

    // How often each group was worked out and found changed (for checks).
    struct Counters {
        int geometry = 0;
        int content = 0;
        int extra = 0;
        int regions = 0;
        int sneakPeek = 0;
    };
    const Counters& counters() const { return m_counters; }

signals:
    void extensionReadyChanged();
    void geometryChanged();
    void shadowChanged();
    void styleChanged();
    void contentChanged();
    void sneakPeekChanged();
    void extraChanged();
    // Hover and press of the capsule.
    void extraFeedbackChanged();
    // Any change of what the input or drawn region depends on.
    void regionsChanged();

private:
    struct Geometry {
        double viewWidth = 170;
        double viewHeight = 32;
        double topCornerRadius = 10;
        double bottomCornerRadius = 17;
        bool isPill = false;
        TessaroNotchSurfaceValues::NotchScale scale;
        double topPadding = 6;
        Halvana::Size contentFrame{170, 32};
        double contentBlur = 0;
        double contentOpacity = 1;
        QString shapePath;
        bool operator==(const Geometry&) const = default;
    };
    struct Shadow {
        double radius = 0;
        double opacity = 0;
        double layerOpacity = 0;
        bool operator==(const Shadow&) const = default;
    };
    struct Style {
        bool usesPill = false;
        bool screenHasNotch = true;
        bool isLiquidGlass = false;
        bool operator==(const Style&) const = default;
    };
    struct Content {
        QString idleIdentity = QStringLiteral("idle.none");
        QString contentIdentity = QStringLiteral("idle.none");
        TessaroNotchContentState rendered = TessaroNotchContentState::idle;
        bool isPresented = false;
        double horizontalPadding = 0;
        bool isClosingBySwipeUp = false;
        TessaroLiveActivityKind sourceKind = TessaroLiveActivityKind::none;
        QString sourcePluginIdentifier;
        QString sourceExtensionBundle;
        QString sourceExtensionActivity;
        Halvana::Size compactPanel{1, 1};
        bool operator==(const Content&) const = default;
    };
    struct SneakPeek {
        bool shows = false;
        bool onScreen = false;
        TessaroLiveActivityKind kind = TessaroLiveActivityKind::music;
        QString identity;
        QString pluginIdentifier;
        QString extensionBundle;
        QString extensionActivity;
        TessaroNotchSurfaceValues::SneakPeekFrames frames;
        bool operator==(const SneakPeek&) const = default;
    };
    struct ExtraChoice;
    struct Extra {
        bool visible = false;
        TessaroLiveActivityKind kind = TessaroLiveActivityKind::none;
        QString identity = QStringLiteral("extra.none");
        QString pluginIdentifier;
        QString extensionBundle;
        QString extensionActivity;
        Halvana::Rect rect;
        bool operator==(const Extra&) const = default;
    };

    void connectInputs();
    void refreshStyle();
    void refreshGeometry();
    void refreshShadow();
    void refreshContent();
    void refreshSneakPeek();
    void refreshExtraChoice();
    void refreshExtra(bool byStateChange = false);
    void invalidateRegions();
    Geometry computeGeometry() const;
    Content computeContent() const;
    SneakPeek computeSneakPeek() const;
    Halvana::Size computeCompactPanelSize() const;

    TessaroNotchModel* m_model;
    TessaroNotchScrollHandler& m_scroll;
    HalvanaJSONPluginManager& m_plugins;
    TessaroExtensionsManager& m_extensions;
    TessaroMusicModel& m_music;
    HalvanaJSONPluginLakeManager& m_lakes;
    const HalvanaJSONPluginNotchHost& m_pluginNotch;
    TessaroExtensionSceneHost* m_extensionHost = nullptr;
    QString m_readyExtensionIdentity;
    std::optional<Platform::ScreenInfo> m_screen;
    TessaroAnimatedReal m_pressFactor{1.0, nullptr};
    TessaroAnimatedReal m_sneakPeekPresence{0.0, nullptr};
    TessaroAnimatedReal m_extraPresence{0.0, nullptr};
    TessaroAnimatedReal m_extraFeedbackScale{1.0, nullptr};
    TessaroAnimatedReal m_extraShadowFade{0.0, nullptr};
    bool m_isExtraHovered = false;
    bool m_isExtraPressed = false;

    Style m_style;
    Geometry m_geometry;
    Shadow m_shadow;
    Content m_content;
    SneakPeek m_sneakPeek;
    Extra m_extra;
    std::unique_ptr<ExtraChoice> m_extraChoice;
    mutable bool m_regionsStale = true;
    mutable QRegion m_inputRegion;
    mutable QRegion m_drawnRegion;
    mutable Counters m_counters;
};
