/*
 * Each shape, hover and shadow change is stored twice: as a published target that jumps at once
 * and as an animated value that travels there. The constructor starts both from the same numbers
 * and takes the small panel's default size until a screen is given. standOn then replaces the
 * screen and its metrics, which menuBarCenteringOffset reads later. applyShape, setHoverScale and
 * setShadow assign an animated value before its published twin, so a handler of the change signal
 * finds the animated one already assigned.
 */
#include "Halvana_Tessaro/Notch/TessaroNotchVisualGeometry.h"

#include "HalvanaKit/LiveActivity/LiveActivitySize.h"

namespace {
// For lengths only: hover scales are factors, and one resting 0.02 short would leave a 170 wide
// notch 170 x 0.02 = 3.4 too narrow.
constexpr double kLengthRestPrecision = 0.02;
}

// The starting numbers repeat the defaults of the bindable properties in the header; change both
// together, or drawn and target values disagree until the first assignment.
TessaroNotchVisualGeometry::TessaroNotchVisualGeometry(TessaroAnimationClock& clock, QObject* parent)
    : QObject(parent)
    , m_animatedViewWidth(clock, 170, this)
    , m_animatedViewHeight(clock, 32, this)
    , m_animatedTopCornerRadius(clock, 10, this)
    , m_animatedBottomCornerRadius(clock, 17, this)
    , m_animatedNotchHoverScaleX(clock, 1, this)
    , m_animatedNotchHoverScaleY(clock, 1, this)
    , m_animatedShadowOpacity(clock, 0, this)
    , m_animatedShadowRadius(clock, 0, this)
{
    // Lengths rest within a fiftieth of a pixel: the springs' own rest,
    // a thousandth, kept the window redrawing for up to a quarter of a second
    // more.
    for (TessaroAnimatedReal* length : {&m_animatedViewWidth, &m_animatedViewHeight, &m_animatedTopCornerRadius,
                                        &m_animatedBottomCornerRadius, &m_animatedShadowRadius})
        length->setRestPrecision(kLengthRestPrecision, 10 * kLengthRestPrecision);
    const Halvana::Size small = LiveActivitySize(LiveActivitySize::small).defaultTotalSize();
    m_metrics.liveActivityPanelSize = QSizeF(small.width, small.height);
    m_metrics.liveActivityPanelRadius = LiveActivitySize::panelRadius();
    // Bypassing the bindings stores the value without emitting the change signal.
    m_liveActivityPanelSize.setValueBypassingBindings(m_metrics.liveActivityPanelSize);
    m_liveActivityPanelRadius.setValueBypassingBindings(m_metrics.liveActivityPanelRadius);
}

void TessaroNotchVisualGeometry::standOn(const std::optional<Platform::ScreenInfo>& screen, bool pill)
{
    m_activeScreen = screen;
    m_metrics = TessaroNotchGeometry::measure(screen, pill);
    // Published last, so that handlers of the panel signals already read the new screen and
    // metrics.
    m_liveActivityPanelSize = m_metrics.liveActivityPanelSize;
    m_liveActivityPanelRadius = m_metrics.liveActivityPanelRadius;
}

double TessaroNotchVisualGeometry::menuBarCenteringOffset(const std::optional<Platform::ScreenInfo>& screen) const
{
    // Uses the target height, not the animated one, so the offset does not drift while the height
    // is still moving.
    return TessaroNotchGeometry::menuBarCenteringOffset(screen, m_metrics.compactMenuBarHeight, m_viewHeight);
}

void TessaroNotchVisualGeometry::applyShape(const TessaroNotchShapeValues& shape)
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

void TessaroNotchVisualGeometry::setHoverScale(double x, double y)
{
    m_animatedNotchHoverScaleX.assign(x);
    m_animatedNotchHoverScaleY.assign(y);
    m_notchHoverScaleX = x;
    m_notchHoverScaleY = y;
}

void TessaroNotchVisualGeometry::setShadow(const QColor& color, double radius)
{
    // Only the alpha is animated; a change of hue shows in shadowColor at once.
    m_animatedShadowOpacity.assign(color.alphaF());
    m_animatedShadowRadius.assign(radius);
    m_shadowColor = color;
    m_shadowRadius = radius;
}
