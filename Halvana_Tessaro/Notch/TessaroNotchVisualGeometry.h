/*
 * Offers the notch's look in two forms: plain properties that hold the target and signal its
 * changes, and constant pointers to animated values that move on their own. C++ code drives both
 * through applyShape, setHoverScale and setShadow, while QML only reads them. standOn works apart
 * from these: it swaps the screen, its metrics and the live activity panel, and leaves shape,
 * hover and shadow as they were. Call it before relying on metrics() or menuBarCenteringOffset(),
 * which answer from the screen last given.
 */
#pragma once

#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Notch/TessaroNotchGeometry.h"

#include "Platform/Interfaces/ScreenInfo.h"

#include <QColor>
#include <QObject>
#include <QProperty>
#include <QSizeF>

#include <optional>

// The notch's shape, hover scale and shadow as targets and as drawn (the
// animated values move with the animation of each change), and the metrics
// of the screen it stands on.
class TessaroNotchVisualGeometry : public QObject {
    Q_OBJECT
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
    Q_PROPERTY(TessaroAnimatedReal* animatedViewWidth READ animatedViewWidth CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* animatedViewHeight READ animatedViewHeight CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* animatedTopCornerRadius READ animatedTopCornerRadius CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* animatedBottomCornerRadius READ animatedBottomCornerRadius CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* animatedNotchHoverScaleX READ animatedNotchHoverScaleX CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* animatedNotchHoverScaleY READ animatedNotchHoverScaleY CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* animatedShadowOpacity READ animatedShadowOpacity CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* animatedShadowRadius READ animatedShadowRadius CONSTANT)

public:
    // Its animated values run on `clock`.
    explicit TessaroNotchVisualGeometry(TessaroAnimationClock& clock, QObject* parent = nullptr);

    // This and the getters down to shadowRadius() return targets. After a change from 170 to 400
    // it reads 400 at once, while animatedViewWidth() may still be on its way.
    double viewWidth() const { return m_viewWidth; }
    double viewHeight() const { return m_viewHeight; }
    double topCornerRadius() const { return m_topCornerRadius; }
    double bottomCornerRadius() const { return m_bottomCornerRadius; }
    double notchHoverScaleX() const { return m_notchHoverScaleX; }
    double notchHoverScaleY() const { return m_notchHoverScaleY; }
    // Its alpha is also the target of animatedShadowOpacity(). Drawing should take the alpha from
    // one of them: multiplying both turns 0.5 into 0.25.
    QColor shadowColor() const { return m_shadowColor; }
    double shadowRadius() const { return m_shadowRadius; }
    // The compact panel of the small size on the active screen.
    QSizeF liveActivityPanelSize() const { return m_liveActivityPanelSize; }
    // The property is declared with 0, but the constructor fills it from the small size, so no
    // caller sees that 0.
    double liveActivityPanelRadius() const { return m_liveActivityPanelRadius; }
    // These pointers lead to members of this object: they stay the same for its whole life, which
    // is why the properties are CONSTANT, and dangle once it is destroyed. Follow the value
    // inside, not the property.
    TessaroAnimatedReal* animatedViewWidth() { return &m_animatedViewWidth; }
    TessaroAnimatedReal* animatedViewHeight() { return &m_animatedViewHeight; }
    TessaroAnimatedReal* animatedTopCornerRadius() { return &m_animatedTopCornerRadius; }
    TessaroAnimatedReal* animatedBottomCornerRadius() { return &m_animatedBottomCornerRadius; }
    TessaroAnimatedReal* animatedNotchHoverScaleX() { return &m_animatedNotchHoverScaleX; }
    TessaroAnimatedReal* animatedNotchHoverScaleY() { return &m_animatedNotchHoverScaleY; }
    // Has no published number of its own; its target is the alpha of shadowColor().
    TessaroAnimatedReal* animatedShadowOpacity() { return &m_animatedShadowOpacity; }
    TessaroAnimatedReal* animatedShadowRadius() { return &m_animatedShadowRadius; }

    // The screen the panel stands on and what the notch keeps of it.
    const std::optional<Platform::ScreenInfo>& activeScreen() const { return m_activeScreen; }
    // Before the first standOn only the panel size and radius are filled in by this class, the
    // rest being the struct's defaults. The reference stays valid, but its contents change with
    // the next standOn.
    const TessaroNotchScreenMetrics& metrics() const { return m_metrics; }
    // Like compactMenuBarHeight(), a plain getter without property or signal, so a QML binding
    // cannot follow it.
    double compactTopRadius() const { return m_metrics.compactTopRadius; }
    double compactMenuBarHeight() const { return m_metrics.compactMenuBarHeight; }
    // Without a screen it still measures, and activeScreen() is then empty. Nothing signals the
    // new metrics as such: if the panel size and radius come out equal, no signal is emitted at
    // all.
    void standOn(const std::optional<Platform::ScreenInfo>& screen, bool pill);
    // Mixes two sources: the screen passed in, and the compact height measured for the active
    // screen. Passing a screen other than the active one does not measure that one's compact
    // height.
    double menuBarCenteringOffset(const std::optional<Platform::ScreenInfo>& screen) const;

    // Each assignment animates with the current transaction's animation.
    void applyShape(const TessaroNotchShapeValues& shape);
    // Factors, with 1 as the unscaled size both start from.
    void setHoverScale(double x, double y);
    void setShadow(const QColor& color, double radius);

signals:
    // applyShape writes width, height, top and bottom radius one after the other, and each signal
    // fires during its own write. Going from 170 x 32 to 400 x 200, a handler of this signal reads
    // width 400 but still height 32.
    void viewWidthChanged();
    void viewHeightChanged();
    void topCornerRadiusChanged();
    // The last signal of applyShape, yet no reliable end mark: it stays silent when the bottom
    // radius keeps its value.
    void bottomCornerRadiusChanged();
    void notchHoverScaleXChanged();
    // Comes after the x signal, whose handlers still read the old y target, although both animated
    // scales are already assigned by then.
    void notchHoverScaleYChanged();
    // Emitted before the radius is published, so a handler here still reads the old
    // shadowRadius().
    void shadowColorChanged();
    void shadowRadiusChanged();
    void liveActivityPanelSizeChanged();
    void liveActivityPanelRadiusChanged();

private:
    // Published values emit their signal only when they change.
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchVisualGeometry, double, m_viewWidth, 170,
                                         &TessaroNotchVisualGeometry::viewWidthChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchVisualGeometry, double, m_viewHeight, 32,
                                         &TessaroNotchVisualGeometry::viewHeightChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchVisualGeometry, double, m_topCornerRadius, 10,
                                         &TessaroNotchVisualGeometry::topCornerRadiusChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchVisualGeometry, double, m_bottomCornerRadius, 17,
                                         &TessaroNotchVisualGeometry::bottomCornerRadiusChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchVisualGeometry, double, m_notchHoverScaleX, 1,
                                         &TessaroNotchVisualGeometry::notchHoverScaleXChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchVisualGeometry, double, m_notchHoverScaleY, 1,
                                         &TessaroNotchVisualGeometry::notchHoverScaleYChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchVisualGeometry, QColor, m_shadowColor, QColor(0, 0, 0, 0),
                                         &TessaroNotchVisualGeometry::shadowColorChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchVisualGeometry, double, m_shadowRadius, 0,
                                         &TessaroNotchVisualGeometry::shadowRadiusChanged)
    Q_OBJECT_BINDABLE_PROPERTY(TessaroNotchVisualGeometry, QSizeF, m_liveActivityPanelSize,
                               &TessaroNotchVisualGeometry::liveActivityPanelSizeChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchVisualGeometry, double, m_liveActivityPanelRadius, 0,
                                         &TessaroNotchVisualGeometry::liveActivityPanelRadiusChanged)

    TessaroNotchScreenMetrics m_metrics;
    // Empty until the first standOn, and again after one without a screen.
    std::optional<Platform::ScreenInfo> m_activeScreen;

    // Start values are set in the constructor and must match the property defaults above.
    TessaroAnimatedReal m_animatedViewWidth;
    TessaroAnimatedReal m_animatedViewHeight;
    TessaroAnimatedReal m_animatedTopCornerRadius;
    TessaroAnimatedReal m_animatedBottomCornerRadius;
    TessaroAnimatedReal m_animatedNotchHoverScaleX;
    TessaroAnimatedReal m_animatedNotchHoverScaleY;
    TessaroAnimatedReal m_animatedShadowOpacity;
    TessaroAnimatedReal m_animatedShadowRadius;
};
