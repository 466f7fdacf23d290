#pragma once

#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"
#include "HalvanaKit/LiveActivity/GeometryTypes.h"
#include "HalvanaKit/Shape/HalvanaNotchShape.h"
#include "HalvanaKit/Shape/HalvanaPath.h"
#include "Platform/Interfaces/ScreenInfo.h"

#include <optional>
#include <string>
#include <vector>

// Every value the notch surface derives from the model, the scroll handler
// and the screen. Pure functions: the views only bind to their results.
namespace TessaroNotchSurfaceValues {

inline constexpr double panelWidth = TessaroDesignSizes::panelWidth;
inline constexpr double panelHeight = TessaroDesignSizes::panelHeight;
inline constexpr double panelTopOverhang = 6;
inline constexpr double tapSlop = 8;
inline constexpr double pressedScale = 0.94;
inline constexpr double musicLakeWidth = TessaroDesignSizes::musicLake.width;
inline constexpr double musicLakeHeight = TessaroDesignSizes::musicLake.height;
inline constexpr double idleContentPadding = 14;
inline constexpr double shapeSmoothness = 0.9;
inline constexpr double shapeCornerCap = 48;
// The notch's outline with these radii, as every drawing and hit test of it.
inline HalvanaNotchShape notchShape(double topCornerRadius, double bottomCornerRadius, bool isPill)
{
    return HalvanaNotchShape(topCornerRadius, bottomCornerRadius, shapeSmoothness, isPill, shapeCornerCap);
}
// The notch's shadow is one blur of this radius, faded in and out: an
// animated blur radius would rebuild the effect at every frame.
inline constexpr double shadowBlurRadius = 20;
// Blurs while content fades: a blurred copy of this radius, cross-faded.
inline constexpr double fadeBlurRadius = 8;
// Glass: the material layer and the dark tint over it.
inline constexpr double glassMaterialOpacity = 0.6;
inline constexpr double glassTintOpacity = 0.58;
inline constexpr double sneakPeekEntranceScale = 0.94;
inline constexpr double sneakPeekHorizontalPadding = 12;
inline constexpr double separatorGrowthDelay = 0.4;

// Half away from zero, as every rounding of the notch.
double roundHalfAway(double v);

// The pill is drawn on a known screen with the setting on that has no
// display number or is not built in.
bool usesExternalPill(const std::optional<Platform::ScreenInfo>& screen, bool pillSetting);
// Whether the screen counts as notched for the compact geometry.
bool screenHasNotch(const std::optional<Platform::ScreenInfo>& screen, bool usesPill, bool mainScreenIsNonNotch);
// Frame top minus visible-frame top when above 0, else `fallback`.
double menuBarHeight(const std::optional<Platform::ScreenInfo>& screen, double fallback);
// Space above the notch: 6, and on a pill screen without a notch the pill is
// centred in the menu bar.
double notchTopPadding(const std::optional<Platform::ScreenInfo>& screen, bool usesPill, double viewHeight,
                       double compactMenuBarHeight);

// View identities.
std::string idleIdentityNone();
std::string idleIdentityMusic();
std::string idleIdentityPlugin(const std::string& clientIdentityID, const std::string& activityIdentifier,
                               const std::string& clientUUIDUpper);
std::string idleIdentityExtension(const std::string& bundleIdentifier, const std::string& activityIdentifier);
std::string extraIdentityPlugin(const std::string& clientIdentityID, const std::string& activityIdentifier,
                                const std::string& clientUUIDUpper);
std::string extraIdentityExtension(const std::string& bundleIdentifier, const std::string& activityIdentifier);

enum class RenderedContent { idle, lake, pluginLake };
std::string contentIdentity(RenderedContent rendered, const std::string& idleIdentity);
Halvana::Size contentFrameSize(RenderedContent rendered, Halvana::Size pluginLakeSize, double pluginLakeBottomHeight,
                               double viewWidth, double viewHeight);
double contentHorizontalPadding(RenderedContent rendered, bool hasLiveActivitySource);

// Scale of the whole notch view about its top centre.
struct NotchScale {
    double x = 1;
    double y = 1;
    bool operator==(const NotchScale&) const = default;
};
NotchScale notchScale(double hoverScaleX, double hoverScaleY, bool isPressed, double verticalScale);
// Blur and opacity of the content while a swipe shrinks or stretches it.
double contentBlurRadius(double scrollUpHeightReduction, double squeezeDownEffect);
double contentOpacity(double scrollUpHeightReduction);
// The opacity of the fixed-radius shadow that stands for a shadow of
// `radius` and `opacity`: full strength from the blur radius up.
double shadowLayerOpacity(double radius, double opacity);
// A press that moved less than 8 points in both directions is a tap.
bool isTap(double translationX, double translationY);

// Presentations.
Halvana::Size pillReduced(Halvana::Size size);
double compactPillScale(bool usesPill);
double sneakPeekPillScale(bool usesPill);

struct SneakPeekFrames {
    double outerWidth = 1;   // W = max(1, sw, cw)
    double compactHeight = 1; // H = max(1, ch)
    double contentHeight = 30;
    double rowWidth = 1;     // max(1, W - 2p)
    double separatorWidth = 1;
    double frameWidth = 1;   // max(1, sw)
    double frameHeight = 1;  // max(1, sh)
    bool operator==(const SneakPeekFrames&) const = default;
};
SneakPeekFrames sneakPeekFrames(Halvana::Size compactSize, Halvana::Size sneakPeekSize);
SneakPeekFrames musicSneakPeekFrames(double musicTotalWidth, double musicHeight, double sneakPeekWidth);
// The frames with the row narrowed (at least by the horizontal padding) so
// that the band's side slots clear the flared ears and the wider bottom
// corners of the outline drawn round the frame: the same for every kind.
SneakPeekFrames withPaddedRow(SneakPeekFrames frames, double topRadius, double bottomRadius, bool usesPill);

// The extra capsule.
Halvana::Size extraCapsuleSize(Halvana::Size compactPanelSize, double menuBarHeight);
double extraCapsuleTopPadding(Halvana::Size compactPanelSize, Halvana::Size capsuleSize, double notchTopPadding);
double extraCapsuleCentreOffset(double viewWidth);
// Its place in the panel (top-left origin): centred over the notch, then moved right.
Halvana::Rect extraCapsuleRect(Halvana::Size compactPanelSize, double menuBarHeight, double notchTopPadding,
                               double viewWidth);
// How much of the notch view (in its own, unscaled units) its content may
// cover: all of it, or while the capsule is drawn up to 6 points short of
// the capsule's leading edge as its hover feedback grows it. The content's
// erasure takes what lies under it, so it must stop before the capsule.
struct CapsuleReach {
    double x = 0;     // the capsule's left edge in the panel
    double width = 0;
    double scale = 1; // its feedback scale, about its centre
};
double notchContentClipWidth(double viewWidth, double scaleX, const std::optional<CapsuleReach>& capsule);
// The music tile inside the capsule.
struct MusicTile {
    double size = 0;
    double cornerRadius = 4;
    bool operator==(const MusicTile&) const = default;
};
MusicTile musicTile(Halvana::Size capsuleSize);

// What the panel's hit test reads of the model and the screen.
struct HitTestInput {
    double viewWidth = 0;
    double viewHeight = 0;
    double hoverScaleX = 1;
    double hoverScaleY = 1;
    double verticalScale = 1;
    double topGap = 6;        // 6, plus the pill's centring offset
    bool isPill = false;
    bool isIdle = true;
    double topCornerRadius = 0;
    double bottomCornerRadius = 0;
};
// The gap above the hit area: 6, plus the pill's centring offset on a pill screen.
double hitTopGap(bool isPill, double menuBarCenteringOffset);
// The scaled notch rectangle grown by 6 on every side, panel coordinates (top-left origin).
std::optional<Halvana::Rect> hitRectangle(const HitTestInput& input);
// The outline the idle notch is tested against (none when the size is unusable).
std::optional<HalvanaPath> hitPath(const HitTestInput& input);
// The notch outline as drawn: laid into the notch rectangle scaled about its
// top centre, panel coordinates (top-left origin); none when unusable.
std::vector<std::vector<HalvanaPathPoint>> drawnOutline(const HitTestInput& input, int segmentsPerCurve = 8);
// Whether a point of the panel (top-left origin) is inside the visible notch.
bool isPointInsideVisualNotch(const HitTestInput& input, Halvana::Point point);

} // namespace TessaroNotchSurfaceValues
