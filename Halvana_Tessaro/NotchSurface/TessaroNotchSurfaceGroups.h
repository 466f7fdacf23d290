#pragma once

#include "HalvanaKit/LiveActivity/LiveActivityGeometry.h"
#include "HalvanaKit/SlotViews/HalvanaSlotGeometry.h"
#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Motion/TessaroNotchAnimations.h"
#include "Halvana_Tessaro/Notch/TessaroNotchContentState.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceValues.h"

#include <QObject>
#include <QString>
#include <optional>
#include <QtQml/qqmlregistration.h>

class HalvanaJSONPluginActivity;
struct HalvanaJSONPluginActivityRecord;
Q_MOC_INCLUDE("Halvana_Tessaro/Renderer/HalvanaJSONPluginViewModels.h")

// The groups of what the notch surface draws. Each group holds the values one
// kind of change moves and has one change signal, emitted only when a value
// of the group differs: an animation frame re-reads the outline alone.
// The surface state works the values out and assigns them.

// The notch's outline and frames as drawn (moves with the model's animations).
class TessaroNotchSurfaceOutline : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the notch surface state")
    Q_PROPERTY(double viewWidth READ viewWidth NOTIFY changed)
    Q_PROPERTY(double viewHeight READ viewHeight NOTIFY changed)
    Q_PROPERTY(double topCornerRadius READ topCornerRadius NOTIFY changed)
    Q_PROPERTY(double bottomCornerRadius READ bottomCornerRadius NOTIFY changed)
    Q_PROPERTY(double scaleX READ scaleX NOTIFY changed)
    Q_PROPERTY(double scaleY READ scaleY NOTIFY changed)
    Q_PROPERTY(QString shapePath READ shapePath NOTIFY changed)
    Q_PROPERTY(double topPadding READ topPadding NOTIFY changed)
    Q_PROPERTY(double contentFrameWidth READ contentFrameWidth NOTIFY changed)
    Q_PROPERTY(double contentFrameHeight READ contentFrameHeight NOTIFY changed)
    Q_PROPERTY(double contentBlurRadius READ contentBlurRadius NOTIFY changed)
    Q_PROPERTY(double contentOpacity READ contentOpacity NOTIFY changed)

public:
    struct Values {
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
        bool operator==(const Values&) const = default;
    };

    explicit TessaroNotchSurfaceOutline(QObject* parent = nullptr) : QObject(parent) {}

    const Values& values() const { return m_values; }
    double viewWidth() const { return m_values.viewWidth; }
    double viewHeight() const { return m_values.viewHeight; }
    double topCornerRadius() const { return m_values.topCornerRadius; }
    double bottomCornerRadius() const { return m_values.bottomCornerRadius; }
    double scaleX() const { return m_values.scale.x; }
    double scaleY() const { return m_values.scale.y; }
    // The outline as SVG path text, built when read after what it is drawn
    // from moved (nothing draws from it: no frame of a motion builds it).
    const QString& shapePath() const;
    double topPadding() const { return m_values.topPadding; }
    double contentFrameWidth() const { return m_values.contentFrame.width; }
    double contentFrameHeight() const { return m_values.contentFrame.height; }
    double contentBlurRadius() const { return m_values.contentBlur; }
    double contentOpacity() const { return m_values.contentOpacity; }
    // How often the outline text was built (for checks).
    int pathBuilds() const { return m_pathBuilds; }

    // True (and `changed` emitted) when a value differs.
    bool assign(const Values& next);

signals:
    void changed();

private:
    Values m_values;
    mutable QString m_shapePath;
    mutable bool m_shapePathStale = true;
    mutable int m_pathBuilds = 0;
};

// The notch's shadow: one blur of a fixed radius, faded by the model's shadow.
class TessaroNotchSurfaceShadow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the notch surface state")
    Q_PROPERTY(double radius READ radius NOTIFY changed)
    Q_PROPERTY(double opacity READ opacity NOTIFY changed)
    Q_PROPERTY(double layerOpacity READ layerOpacity NOTIFY changed)
    Q_PROPERTY(double blurRadius READ blurRadius CONSTANT)

public:
    struct Values {
        double radius = 0;
        double opacity = 0;
        double layerOpacity = 0;
        bool operator==(const Values&) const = default;
    };

    explicit TessaroNotchSurfaceShadow(QObject* parent = nullptr) : QObject(parent) {}

    const Values& values() const { return m_values; }
    double radius() const { return m_values.radius; }
    double opacity() const { return m_values.opacity; }
    double layerOpacity() const { return m_values.layerOpacity; }
    static constexpr double blurRadius() { return TessaroNotchSurfaceValues::shadowBlurRadius; }

    bool assign(const Values& next);

signals:
    void changed();

private:
    Values m_values;
};

// The screen and style: pill or notch, glass, the scales and fades that follow.
class TessaroNotchSurfaceAppearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the notch surface state")
    Q_PROPERTY(bool usesExternalPill READ usesExternalPill NOTIFY changed)
    Q_PROPERTY(bool screenHasNotch READ screenHasNotch NOTIFY changed)
    Q_PROPERTY(bool isLiquidGlass READ isLiquidGlass NOTIFY changed)
    Q_PROPERTY(double compactPillScale READ compactPillScale NOTIFY changed)
    Q_PROPERTY(double sneakPeekPillScale READ sneakPeekPillScale NOTIFY changed)
    // The music views' compact geometry on this screen.
    Q_PROPERTY(HalvanaSlotGeometry musicSlotGeometry READ musicSlotGeometry NOTIFY changed)
    Q_PROPERTY(double glassMaterialOpacity READ glassMaterialOpacity CONSTANT)
    Q_PROPERTY(double glassTintOpacity READ glassTintOpacity CONSTANT)
    // The fixed radius of every fading blur is twice this.
    Q_PROPERTY(double blurRadiusLimit READ blurRadiusLimit CONSTANT)
    // The fades of the presentations.
    Q_PROPERTY(TessaroFadePreset compactFade READ compactFade CONSTANT)
    Q_PROPERTY(TessaroFadePreset musicCompactFade READ musicCompactFade CONSTANT)
    Q_PROPERTY(TessaroFadePreset lakeFade READ lakeFade CONSTANT)

public:
    struct Values {
        bool usesPill = false;
        bool screenHasNotch = true;
        bool isLiquidGlass = false;
        // Always set once the state has worked the group out.
        std::optional<LiveActivityGeometry> musicGeometry;
        bool operator==(const Values&) const = default;
    };

    explicit TessaroNotchSurfaceAppearance(QObject* parent = nullptr) : QObject(parent) {}

    const Values& values() const { return m_values; }
    bool usesExternalPill() const { return m_values.usesPill; }
    bool screenHasNotch() const { return m_values.screenHasNotch; }
    bool isLiquidGlass() const { return m_values.isLiquidGlass; }
    double compactPillScale() const { return TessaroNotchSurfaceValues::compactPillScale(m_values.usesPill); }
    double sneakPeekPillScale() const { return TessaroNotchSurfaceValues::sneakPeekPillScale(m_values.usesPill); }
    const LiveActivityGeometry& musicGeometry() const { return *m_values.musicGeometry; }
    HalvanaSlotGeometry musicSlotGeometry() const { return HalvanaSlotGeometry(*m_values.musicGeometry); }
    static constexpr double glassMaterialOpacity() { return TessaroNotchSurfaceValues::glassMaterialOpacity; }
    static constexpr double glassTintOpacity() { return TessaroNotchSurfaceValues::glassTintOpacity; }
    static constexpr double blurRadiusLimit() { return TessaroNotchSurfaceValues::fadeBlurRadius; }
    static TessaroFadePreset compactFade() { return TessaroFadePreset::compact(); }
    static TessaroFadePreset musicCompactFade() { return TessaroFadePreset::musicCompact(); }
    static TessaroFadePreset lakeFade() { return TessaroFadePreset::lake(); }

    bool assign(const Values& next);

signals:
    void changed();

private:
    Values m_values;
};

// What the main content shows: the rendered state and the current source.
class TessaroNotchSurfaceContent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the notch surface state")
    Q_PROPERTY(QString idleIdentity READ idleIdentity NOTIFY changed)
    Q_PROPERTY(QString contentIdentity READ contentIdentity NOTIFY changed)
    Q_PROPERTY(TessaroNotchTypes::TessaroNotchContentState rendered READ rendered NOTIFY changed)
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY changed)
    Q_PROPERTY(double horizontalPadding READ horizontalPadding NOTIFY changed)
    Q_PROPERTY(bool isClosingBySwipeUp READ isClosingBySwipeUp NOTIFY changed)
    Q_PROPERTY(TessaroNotchTypes::TessaroLiveActivityKind sourceKind READ sourceKind NOTIFY changed)
    Q_PROPERTY(QString sourcePluginIdentifier READ sourcePluginIdentifier NOTIFY changed)
    // The plug-in source's record, which the compact view draws.
    Q_PROPERTY(HalvanaJSONPluginActivity* pluginActivity READ pluginActivity CONSTANT)
    Q_PROPERTY(QString sourceExtensionBundle READ sourceExtensionBundle NOTIFY changed)
    Q_PROPERTY(QString sourceExtensionActivity READ sourceExtensionActivity NOTIFY changed)
    Q_PROPERTY(double compactWidth READ compactWidth NOTIFY changed)
    Q_PROPERTY(double compactHeight READ compactHeight NOTIFY changed)
    // Where an extension's compact scene lies in the compact panel: the
    // outline's body, full height, so the author's margins stay inside it.
    Q_PROPERTY(double extensionSceneX READ extensionSceneX NOTIFY changed)
    Q_PROPERTY(double extensionSceneWidth READ extensionSceneWidth NOTIFY changed)
    // The plug-in lake's fixed size (its bottom section grows the notch below it).
    Q_PROPERTY(double pluginLakeWidth READ pluginLakeWidth NOTIFY changed)
    Q_PROPERTY(double pluginLakeHeight READ pluginLakeHeight NOTIFY changed)
    // The extension's compact content stays hidden until its scene reports
    // ready while it is still the idle content.
    Q_PROPERTY(bool extensionCompactReady READ extensionCompactReady NOTIFY extensionReadyChanged)
    // The one layer of the main content that is built.
    Q_PROPERTY(Layer layer READ layer NOTIFY changed)

public:
    enum class Layer { none, compactPlugin, compactMusic, compactExtension, musicLake, pluginLake };
    Q_ENUM(Layer)

    struct Values {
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
        double extensionSceneX = 0;
        double extensionSceneWidth = 1;
        Halvana::Size pluginLake{0, 0};
        Layer layer = Layer::none;
        bool operator==(const Values&) const = default;
    };

    explicit TessaroNotchSurfaceContent(QObject* parent = nullptr);

    const Values& values() const { return m_values; }
    QString idleIdentity() const { return m_values.idleIdentity; }
    QString contentIdentity() const { return m_values.contentIdentity; }
    TessaroNotchContentState rendered() const { return m_values.rendered; }
    bool isPresented() const { return m_values.isPresented; }
    double horizontalPadding() const { return m_values.horizontalPadding; }
    bool isClosingBySwipeUp() const { return m_values.isClosingBySwipeUp; }
    TessaroLiveActivityKind sourceKind() const { return m_values.sourceKind; }
    QString sourcePluginIdentifier() const { return m_values.sourcePluginIdentifier; }
    HalvanaJSONPluginActivity* pluginActivity() const { return m_pluginActivity; }
    QString sourceExtensionBundle() const { return m_values.sourceExtensionBundle; }
    QString sourceExtensionActivity() const { return m_values.sourceExtensionActivity; }
    // The compact panel of the current source (the capsule is centred on it).
    Halvana::Size compactPanelSize() const { return m_values.compactPanel; }
    double compactWidth() const { return m_values.compactPanel.width; }
    double compactHeight() const { return m_values.compactPanel.height; }
    double extensionSceneX() const { return m_values.extensionSceneX; }
    double extensionSceneWidth() const { return m_values.extensionSceneWidth; }
    double pluginLakeWidth() const { return m_values.pluginLake.width; }
    double pluginLakeHeight() const { return m_values.pluginLake.height; }
    Layer layer() const { return m_values.layer; }
    bool extensionCompactReady() const
    {
        return m_values.sourceKind == TessaroLiveActivityKind::extensionActivity && !m_readyExtensionIdentity.isEmpty() &&
               m_readyExtensionIdentity == m_values.idleIdentity;
    }

    // The extension's compact scene came (for `identity`; it is gone when
    // `scene` is destroyed), went or reported ready.
    Q_INVOKABLE void extensionCompactAppeared(QObject* scene, const QString& identity);
    void extensionCompactDisappeared(const QString& identity);
    Q_INVOKABLE void extensionCompactReported(const QString& identity);

    bool assign(const Values& next);

signals:
    void changed();
    void extensionReadyChanged();

private:
    void announceReadinessLater();

    Values m_values;
    QString m_readyExtensionIdentity;
    HalvanaJSONPluginActivity* m_pluginActivity;
};

// The sneak peek. `shows` follows the model; the presentation stays on screen
// (`onScreen`) while `presence` falls to 0.
class TessaroNotchSurfaceSneakPeek : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the notch surface state")
    Q_PROPERTY(bool shows READ shows NOTIFY changed)
    Q_PROPERTY(bool onScreen READ onScreen NOTIFY changed)
    Q_PROPERTY(TessaroNotchTypes::TessaroLiveActivityKind kind READ kind NOTIFY changed)
    Q_PROPERTY(QString identity READ identity NOTIFY changed)
    Q_PROPERTY(QString pluginIdentifier READ pluginIdentifier NOTIFY changed)
    // The plug-in record the row draws (kept while a closing row fades).
    Q_PROPERTY(HalvanaJSONPluginActivity* pluginActivity READ pluginActivity CONSTANT)
    Q_PROPERTY(QString extensionBundle READ extensionBundle NOTIFY changed)
    Q_PROPERTY(QString extensionActivity READ extensionActivity NOTIFY changed)
    Q_PROPERTY(double outerWidth READ outerWidth NOTIFY changed)
    Q_PROPERTY(double compactHeight READ compactHeight NOTIFY changed)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY changed)
    Q_PROPERTY(double rowWidth READ rowWidth NOTIFY changed)
    Q_PROPERTY(double separatorWidth READ separatorWidth NOTIFY changed)
    Q_PROPERTY(double frameWidth READ frameWidth NOTIFY changed)
    Q_PROPERTY(double frameHeight READ frameHeight NOTIFY changed)
    Q_PROPERTY(TessaroAnimatedReal* presence READ presence CONSTANT)
    Q_PROPERTY(double entranceScale READ entranceScale CONSTANT)
    Q_PROPERTY(double horizontalPadding READ horizontalPadding CONSTANT)
    // The line under the compact strip: its spring and the wait before it grows.
    Q_PROPERTY(int separatorGrowthDelayMs READ separatorGrowthDelayMs CONSTANT)

public:
    struct Values {
        bool shows = false;
        bool onScreen = false;
        TessaroLiveActivityKind kind = TessaroLiveActivityKind::music;
        QString identity;
        QString pluginIdentifier;
        QString extensionBundle;
        QString extensionActivity;
        TessaroNotchSurfaceValues::SneakPeekFrames frames;
        bool operator==(const Values&) const = default;
    };

    explicit TessaroNotchSurfaceSneakPeek(QObject* parent = nullptr);

    const Values& values() const { return m_values; }
    // A newer record of the activity the row shows, its frames unchanged.
    void handRecord(const HalvanaJSONPluginActivityRecord& record);
    bool shows() const { return m_values.shows; }
    bool onScreen() const { return m_values.onScreen; }
    TessaroLiveActivityKind kind() const { return m_values.kind; }
    QString identity() const { return m_values.identity; }
    QString pluginIdentifier() const { return m_values.pluginIdentifier; }
    QString extensionBundle() const { return m_values.extensionBundle; }
    QString extensionActivity() const { return m_values.extensionActivity; }
    double outerWidth() const { return m_values.frames.outerWidth; }
    double compactHeight() const { return m_values.frames.compactHeight; }
    double contentHeight() const { return m_values.frames.contentHeight; }
    double rowWidth() const { return m_values.frames.rowWidth; }
    double separatorWidth() const { return m_values.frames.separatorWidth; }
    double frameWidth() const { return m_values.frames.frameWidth; }
    double frameHeight() const { return m_values.frames.frameHeight; }
    TessaroAnimatedReal* presence() { return &m_presence; }
    static constexpr double entranceScale() { return TessaroNotchSurfaceValues::sneakPeekEntranceScale; }
    static constexpr double horizontalPadding() { return TessaroNotchSurfaceValues::sneakPeekHorizontalPadding; }
    static constexpr int separatorGrowthDelayMs() { return int(TessaroNotchSurfaceValues::separatorGrowthDelay * 1000); }

    // Takes the newly worked-out values: opening and closing move the
    // presence, and a closing presentation keeps what it showed while it fades.
    // `pluginRecord`, the source's record, is handed to the row when it is
    // the one the row shows.
    bool assign(Values next, const HalvanaJSONPluginActivityRecord* pluginRecord = nullptr);
    HalvanaJSONPluginActivity* pluginActivity() const { return m_pluginActivity; }

signals:
    void changed();

private:
    Values m_values;
    TessaroAnimatedReal m_presence{0.0, nullptr};
    HalvanaJSONPluginActivity* m_pluginActivity;
};

// The extra capsule beside the notch and its hover and press feedback.
class TessaroNotchSurfaceExtra : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the notch surface state")
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(TessaroNotchTypes::TessaroLiveActivityKind kind READ kind NOTIFY changed)
    Q_PROPERTY(QString identity READ identity NOTIFY changed)
    Q_PROPERTY(QString pluginIdentifier READ pluginIdentifier NOTIFY changed)
    // The plug-in record the capsule draws.
    Q_PROPERTY(HalvanaJSONPluginActivity* pluginActivity READ pluginActivity CONSTANT)
    Q_PROPERTY(QString extensionBundle READ extensionBundle NOTIFY changed)
    Q_PROPERTY(QString extensionActivity READ extensionActivity NOTIFY changed)
    // Where it sits, told apart: it moves with the notch's width at every
    // frame of a motion, while what it shows stays.
    Q_PROPERTY(double x READ x NOTIFY placeChanged)
    Q_PROPERTY(double y READ y NOTIFY placeChanged)
    Q_PROPERTY(double width READ width NOTIFY placeChanged)
    Q_PROPERTY(double height READ height NOTIFY placeChanged)
    Q_PROPERTY(bool isHovered READ isHovered NOTIFY feedbackChanged)
    Q_PROPERTY(bool isPressed READ isPressed NOTIFY feedbackChanged)
    Q_PROPERTY(double scale READ scale NOTIFY feedbackChanged)
    Q_PROPERTY(double shadowOpacity READ shadowOpacity NOTIFY feedbackChanged)
    Q_PROPERTY(double shadowRadius READ shadowRadius NOTIFY feedbackChanged)
    Q_PROPERTY(double shadowOffsetY READ shadowOffsetY NOTIFY feedbackChanged)
    // Springs of the capsule: its presence (0 gone, 1 shown; it grows from
    // and shrinks to its trailing edge) and its hover and press feedback.
    Q_PROPERTY(TessaroAnimatedReal* presence READ presence CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* feedbackScale READ feedbackScale CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* shadowFade READ shadowFade CONSTANT)
    // Drawn while its presence is above 0.01; the notch's content stops
    // short of it meanwhile (the width of the notch's content clip).
    Q_PROPERTY(bool isDrawn READ isDrawn NOTIFY drawnChanged)
    Q_PROPERTY(double notchContentClipWidth READ notchContentClipWidth NOTIFY drawnChanged)

public:
    struct Values {
        bool visible = false;
        TessaroLiveActivityKind kind = TessaroLiveActivityKind::none;
        QString identity = QStringLiteral("extra.none");
        QString pluginIdentifier;
        QString extensionBundle;
        QString extensionActivity;
        Halvana::Rect rect;
        bool operator==(const Values&) const = default;
    };

    explicit TessaroNotchSurfaceExtra(QObject* parent = nullptr);

    const Values& values() const { return m_values; }
    bool visible() const { return m_values.visible; }
    bool isDrawn() const { return m_isDrawn; }
    double notchContentClipWidth() const { return m_notchContentClipWidth; }
    TessaroLiveActivityKind kind() const { return m_values.kind; }
    QString identity() const { return m_values.identity; }
    QString pluginIdentifier() const { return m_values.pluginIdentifier; }
    HalvanaJSONPluginActivity* pluginActivity() const { return m_pluginActivity; }
    QString extensionBundle() const { return m_values.extensionBundle; }
    QString extensionActivity() const { return m_values.extensionActivity; }
    double x() const { return m_values.rect.x; }
    double y() const { return m_values.rect.y; }
    double width() const { return m_values.rect.width; }
    double height() const { return m_values.rect.height; }
    bool isHovered() const { return m_isHovered; }
    bool isPressed() const { return m_isPressed; }
    double scale() const { return (m_isHovered ? 1.04 : 1.0) * (m_isPressed ? 0.92 : 1.0); }
    double shadowOpacity() const { return m_isHovered ? 0.45 : 0; }
    double shadowRadius() const { return m_isHovered ? 6 : 0; }
    double shadowOffsetY() const { return m_isHovered ? 3 : 0; }
    TessaroAnimatedReal* presence() { return &m_presence; }
    TessaroAnimatedReal* feedbackScale() { return &m_feedbackScale; }
    TessaroAnimatedReal* shadowFade() { return &m_shadowFade; }

    Q_INVOKABLE void setHovered(bool hovered);
    Q_INVOKABLE void setPressed(bool pressed);

    // Takes the newly worked-out values; a change of visibility moves the
    // presence: with the state's ease-out after a change of state, with the
    // capsule's own spring for a new or vanished activity.
    bool assign(const Values& next, bool byStateChange);
    // The notch's view as drawn, which its content's clip is worked out in.
    void setNotchView(double viewWidth, double scaleX);

signals:
    // What it shows and whether it shows (all but its place).
    void changed();
    void placeChanged();
    // Hover and press of the capsule.
    void feedbackChanged();
    void drawnChanged();

private:
    void refreshDrawn();

    Values m_values;
    double m_notchViewWidth = 0;
    double m_notchScaleX = 1;
    bool m_isDrawn = false;
    double m_notchContentClipWidth = 0;
    bool m_isHovered = false;
    bool m_isPressed = false;
    TessaroAnimatedReal m_presence{0.0, nullptr};
    TessaroAnimatedReal m_feedbackScale{1.0, nullptr};
    TessaroAnimatedReal m_shadowFade{0.0, nullptr};
    HalvanaJSONPluginActivity* m_pluginActivity;
};
