// The open lakes as the surface draws them: the black body is as wide as the
// outline of the asked lake size gives (a notch hangs between its two ears, a
// pill is inset from its rectangle), the frame reaches the asked width, and a
// plug-in lake's content lies inside the body, on built-in and external
// screens.
#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "tests/Halvana_Tessaro/Notch/ProcessNotchModel.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceState.h"
#include "tests/Halvana_Tessaro/NotchSurface/SurfaceQmlFixture.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "tests/support/QmlTestSupport.h"
#include "tests/support/SurfaceQmlModules.h"

#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

namespace {
// The notch's centre in its window: half the window's width.
constexpr int kCentre = TessaroDesignSizes::panelWidth / 2;
} // namespace


namespace {

using Platform::ScreenInfo;

using SurfaceTesting::builtInScreen;
using SurfaceTesting::externalScreen;
using HalvanaTest::findItem;

// The pixels of the row `y` at least half opaque, searched outwards from the
// panel's centre: [left, right) in pixels (the shadow outside stays fainter).
std::pair<int, int> bodySpan(const QImage& image, int y)
{
    auto opaque = [&](int x) { return qAlpha(image.pixel(x, y)) >= 128; };
    const int centre = image.width() / 2;
    int l = centre, r = centre;
    while (l > 0 && opaque(l - 1))
        --l;
    while (r < image.width() - 1 && opaque(r + 1))
        ++r;
    return {l, r + 1};
}

enum class Lake { plugin, music };

struct Case {
    const char* name;
    ScreenInfo screen;
    Lake lake;
    double width, height, radius; // the asked lake (the music lake asks 410 × 192 itself)
    double body;                  // the drawn body's width
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LakeBody : public SurfaceTesting::SurfaceQmlFixture<::testing::TestWithParam<Case>> {
protected:
    void SetUp() override
    {
        setUpSurface(GetParam().screen);
        place(GetParam().screen);
    }
};

TEST_P(LakeBody, TheOpenLakeIsDrawnAsWideAsItsOutline)
{
    const Case& c = GetParam();
    showSurface();
    if (c.lake == Lake::plugin)
        model->presentPluginLake(c.width, c.height, c.radius);
    else
        model->presentMusicLake();
    for (int i = 0; i < 3; ++i) {
        scheduler.advanceSeconds(0.5);
        notchTestAnimationClock().settle();
        view->renderFrame();
    }

    // The frame is the asked size, centred on the panel.
    const QRectF frame = HalvanaTest::sceneRect(*view->find("notchView"));
    EXPECT_DOUBLE_EQ(frame.width(), c.width);
    EXPECT_DOUBLE_EQ(frame.height(), c.height);
    EXPECT_DOUBLE_EQ(frame.center().x(), kCentre);

    // The body, halfway down.
    const QImage image = view->grab();
    const double scale = image.width() / double(TessaroDesignSizes::panelWidth);
    const auto [left, right] = bodySpan(image, int((frame.top() + frame.height() / 2) * scale));
    EXPECT_NEAR((right - left) / scale, c.body, 2);
    EXPECT_NEAR((left + right) / 2 / scale, kCentre, 1);

    // A plug-in lake lays its content out inside that body, clear of its edges.
    if (c.lake == Lake::plugin) {
        QQuickItem* column = findItem(view->root.get(), QStringLiteral("lakeColumn"));
        ASSERT_TRUE(column);
        const QRectF content = HalvanaTest::sceneRect(*column);
        EXPECT_GE(content.left() - left / scale, 4) << "content beyond the body's left edge";
        EXPECT_GE(right / scale - content.right(), 4) << "content beyond the body's right edge";
    }
    model->close(false);
    notchTestAnimationClock().settle();
}

// Bodies: a notch hangs 34-point ears at each side of its top edge (the body
// is 68 narrower than the frame); a pill is inset by min(max(8, 0.075 w),
// (w - h) / 2, 0.45 h, 72) on each side.
INSTANTIATE_TEST_SUITE_P(
    Screens, LakeBody,
    ::testing::Values(Case{"builtin_big_plugin_lake", builtInScreen(1920, 1080), Lake::plugin, 540, 230, 40, 472},
                      Case{"builtin_normal_plugin_lake", builtInScreen(1920, 1080), Lake::plugin, 390, 110, 32, 322},
                      Case{"small_builtin_big_plugin_lake", builtInScreen(1280, 800), Lake::plugin, 540, 230, 40, 472},
                      Case{"pill_big_plugin_lake", externalScreen(), Lake::plugin, 540, 230, 40, 459},
                      Case{"pill_normal_plugin_lake", externalScreen(), Lake::plugin, 390, 110, 32, 331.5},
                      Case{"builtin_music_lake", builtInScreen(1920, 1080), Lake::music, 410, 192, 64, 342},
                      Case{"small_builtin_music_lake", builtInScreen(1280, 800), Lake::music, 410, 192, 64, 342},
                      Case{"pill_music_lake", externalScreen(), Lake::music, 410, 192, 64, 348.5}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
