#pragma once

#include "HalvanaKit/LiveActivity/LiveActivityGeometry.h"
#include "Halvana_Tessaro/Notch/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceValues.h"
#include "Platform/Interfaces/ScreenInfo.h"

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
class TessaroNotchScrollHandler;
class HalvanaJSONPluginManager;
class TessaroExtensionsManager;
class TessaroMusicModel;
struct HalvanaJSONPluginActivityRecord;

// What the notch surface draws, worked out from the notch model, the scroll
// handler, the live-activity owners and the panel's screen. The QML surface
// only binds to these values and hands user actions back.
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
    Q_PROPERTY(double contentHorizontalPadding READ contentHorizontalPadding NOTIFY stateChanged)
    Q_PROPERTY(double contentBlurRadius READ contentBlurRadius NOTIFY geometryChanged)
    Q_PROPERTY(double contentOpacity READ contentOpacity NOTIFY geometryChanged)
    Q_PROPERTY(double shadowRadius READ shadowRadius NOTIFY geometryChanged)
    Q_PROPERTY(double shadowOpacity READ shadowOpacity NOTIFY geometryChanged)

    // Screen and style.
    Q_PROPERTY(bool usesExternalPill READ usesExternalPill NOTIFY stateChanged)
    Q_PROPERTY(bool screenHasNotch READ screenHasNotch NOTIFY stateChanged)
    Q_PROPERTY(bool isLiquidGlass READ isLiquidGlass NOTIFY stateChanged)

    // Content.
    Q_PROPERTY(QString idleIdentity READ idleIdentity NOTIFY stateChanged)
    Q_PROPERTY(QString contentIdentity READ contentIdentity NOTIFY stateChanged)
    // 0 idle, 1 lake, 2 plug-in lake.
    Q_PROPERTY(int renderedContent READ renderedContent NOTIFY stateChanged)
    Q_PROPERTY(bool isContentPresented READ isContentPresented NOTIFY stateChanged)
    Q_PROPERTY(bool showsSneakPeek READ showsSneakPeek NOTIFY stateChanged)
    Q_PROPERTY(bool isClosingBySwipeUp READ isClosingBySwipeUp NOTIFY stateChanged)
    // The plug-in lake's fixed size (its bottom section grows the notch below it).
    Q_PROPERTY(double pluginLakeWidth READ pluginLakeWidth NOTIFY stateChanged)
    Q_PROPERTY(double pluginLakeHeight READ pluginLakeHeight NOTIFY stateChanged)
    // 0 none, 1 extension, 2 plug-in, 3 music.
    Q_PROPERTY(int sourceKind READ sourceKind NOTIFY stateChanged)
    Q_PROPERTY(QString sourcePluginIdentifier READ sourcePluginIdentifier NOTIFY stateChanged)
    Q_PROPERTY(double compactWidth READ compactWidth NOTIFY stateChanged)
    Q_PROPERTY(double compactHeight READ compactHeight NOTIFY stateChanged)
    Q_PROPERTY(double compactPillScale READ compactPillScale NOTIFY stateChanged)

    // Sneak peek: 1 extension, 2 plug-in, 3 music.
    Q_PROPERTY(int sneakPeekKind READ sneakPeekKind NOTIFY stateChanged)
    Q_PROPERTY(QString sneakPeekIdentity READ sneakPeekIdentity NOTIFY stateChanged)
    Q_PROPERTY(double sneakPeekOuterWidth READ sneakPeekOuterWidth NOTIFY stateChanged)
    Q_PROPERTY(double sneakPeekCompactHeight READ sneakPeekCompactHeight NOTIFY stateChanged)
    Q_PROPERTY(double sneakPeekContentHeight READ sneakPeekContentHeight NOTIFY stateChanged)
    Q_PROPERTY(double sneakPeekRowWidth READ sneakPeekRowWidth NOTIFY stateChanged)
    Q_PROPERTY(double sneakPeekSeparatorWidth READ sneakPeekSeparatorWidth NOTIFY stateChanged)
    Q_PROPERTY(double sneakPeekFrameWidth READ sneakPeekFrameWidth NOTIFY stateChanged)
    Q_PROPERTY(double sneakPeekFrameHeight READ sneakPeekFrameHeight NOTIFY stateChanged)
    Q_PROPERTY(double sneakPeekPillScale READ sneakPeekPillScale NOTIFY stateChanged)
    Q_PROPERTY(double sneakPeekHorizontalPadding READ sneakPeekHorizontalPadding CONSTANT)

    // Extra capsule.
    Q_PROPERTY(bool extraVisible READ extraVisible NOTIFY stateChanged)
    // 1 extension, 2 plug-in, 3 music.
    Q_PROPERTY(int extraKind READ extraKind NOTIFY stateChanged)
    Q_PROPERTY(QString extraIdentity READ extraIdentity NOTIFY stateChanged)
    Q_PROPERTY(QString extraPluginIdentifier READ extraPluginIdentifier NOTIFY stateChanged)
    Q_PROPERTY(double extraX READ extraX NOTIFY geometryChanged)
    Q_PROPERTY(double extraY READ extraY NOTIFY geometryChanged)
    Q_PROPERTY(double extraWidth READ extraWidth NOTIFY geometryChanged)
    Q_PROPERTY(double extraHeight READ extraHeight NOTIFY geometryChanged)
    Q_PROPERTY(bool isExtraHovered READ isExtraHovered NOTIFY stateChanged)
    Q_PROPERTY(bool isExtraPressed READ isExtraPressed NOTIFY stateChanged)
    Q_PROPERTY(double extraScale READ extraScale NOTIFY stateChanged)
    Q_PROPERTY(double extraShadowOpacity READ extraShadowOpacity NOTIFY stateChanged)
    Q_PROPERTY(double extraShadowRadius READ extraShadowRadius NOTIFY stateChanged)
    Q_PROPERTY(double extraShadowOffsetY READ extraShadowOffsetY NOTIFY stateChanged)

public:
    enum class Kind { none = 0, extension = 1, plugin = 2, music = 3 };

    struct Services {
        TessaroNotchModel* model = nullptr;
        TessaroNotchScrollHandler* scrollHandler = nullptr; // none: the shared one
        HalvanaJSONPluginManager* plugins = nullptr;        // none: the shared one
        TessaroExtensionsManager* extensions = nullptr;     // none: the shared one
        TessaroMusicModel* music = nullptr;                 // none: the shared one
    };

    explicit TessaroNotchSurfaceState(const Services& services, QObject* parent = nullptr);
    ~TessaroNotchSurfaceState() override;

    void setScreen(const std::optional<Platform::ScreenInfo>& screen);
    const std::optional<Platform::ScreenInfo>& screen() const { return m_screen; }
    TessaroNotchModel* model() const { return m_model; }

    double viewWidth() const;
    double viewHeight() const;
    double topCornerRadius() const;
    double bottomCornerRadius() const;
    double notchScaleX() const { return scale().x; }
    double notchScaleY() const { return scale().y; }
    QString shapePath() const;
    double notchTopPadding() const;
    double contentFrameWidth() const { return contentFrame().width; }
    double contentFrameHeight() const { return contentFrame().height; }
    double contentHorizontalPadding() const;
    double contentBlurRadius() const;
    double contentOpacity() const;
    double shadowRadius() const;
    double shadowOpacity() const;

    bool usesExternalPill() const;
    bool screenHasNotch() const;
    bool isLiquidGlass() const;

    QString idleIdentity() const;
    QString contentIdentity() const;
    int renderedContent() const;
    bool isContentPresented() const;
    bool showsSneakPeek() const;
    bool isClosingBySwipeUp() const;
    double pluginLakeWidth() const { return m_model ? m_model->pluginLakeSize().width() : 0; }
    double pluginLakeHeight() const { return m_model ? m_model->pluginLakeSize().height() : 0; }
    int sourceKind() const;
    QString sourcePluginIdentifier() const;
    double compactWidth() const { return compactPanelSize().width; }
    double compactHeight() const { return compactPanelSize().height; }
    double compactPillScale() const;

    int sneakPeekKind() const;
    QString sneakPeekIdentity() const;
    double sneakPeekOuterWidth() const { return sneakPeekFrames().outerWidth; }
    double sneakPeekCompactHeight() const { return sneakPeekFrames().compactHeight; }
    double sneakPeekContentHeight() const { return sneakPeekFrames().contentHeight; }
    double sneakPeekRowWidth() const { return sneakPeekFrames().rowWidth; }
    double sneakPeekSeparatorWidth() const { return sneakPeekFrames().separatorWidth; }
    double sneakPeekFrameWidth() const { return sneakPeekFrames().frameWidth; }
    double sneakPeekFrameHeight() const { return sneakPeekFrames().frameHeight; }
    double sneakPeekPillScale() const;
    double sneakPeekHorizontalPadding() const { return 12; }

    bool extraVisible() const;
    int extraKind() const;
    QString extraIdentity() const;
    QString extraPluginIdentifier() const;
    double extraX() const { return extraRect().x; }
    double extraY() const { return extraRect().y; }
    double extraWidth() const { return extraRect().width; }
    double extraHeight() const { return extraRect().height; }
    bool isExtraHovered() const { return m_isExtraHovered; }
    bool isExtraPressed() const { return m_isExtraPressed; }
    double extraScale() const;
    double extraShadowOpacity() const { return m_isExtraHovered ? 0.45 : 0; }
    double extraShadowRadius() const { return m_isExtraHovered ? 6 : 0; }
    double extraShadowOffsetY() const { return m_isExtraHovered ? 3 : 0; }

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
    // Where clicks belong to the panel: the notch (and the capsule while shown).
    QRegion inputRegion() const;

    // The compact panel of the current source (the capsule is centred on it).
    Halvana::Size compactPanelSize() const;
    // The compact geometry of the music source on this screen.
    LiveActivityGeometry musicLiveActivityGeometry() const;

signals:
    void geometryChanged();
    void stateChanged();

private:
    TessaroNotchSurfaceValues::NotchScale scale() const;
    Halvana::Size contentFrame() const;
    TessaroNotchSurfaceValues::SneakPeekFrames sneakPeekFrames() const;
    Halvana::Rect extraRect() const;
    double menuBarHeightForCapsule() const;
    void connectInputs();

    struct ExtraChoice;
    ExtraChoice chooseExtra() const;

    QPointer<TessaroNotchModel> m_model;
    TessaroNotchScrollHandler* m_scroll;
    HalvanaJSONPluginManager* m_plugins;
    TessaroExtensionsManager* m_extensions;
    TessaroMusicModel* m_music;
    std::optional<Platform::ScreenInfo> m_screen;
    TessaroAnimatedReal m_pressFactor{1.0, nullptr};
    bool m_isExtraHovered = false;
    bool m_isExtraPressed = false;
};
