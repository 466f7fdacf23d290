// The open lakes as the surface draws them: the black body is as wide as the
// outline of the asked lake size gives (a notch hangs between its two ears, a
// pill is inset from its rectangle), the frame reaches the asked width, and a
// plug-in lake's content lies inside the body, on built-in and external
// screens.
#include "Halvana_Tessaro/Notch/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "tests/Halvana_Tessaro/Notch/ProcessNotchModel.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceState.h"
#include "tests/Halvana_Tessaro/NotchSurface/SurfaceTestServices.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "tests/support/QmlTestSupport.h"

#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Tessaro_NotchSurfacePlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_NotchPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_RendererPlugin)
Q_IMPORT_QML_PLUGIN(HalvanaPlatformPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MusicPlugin)

namespace {

using Platform::ScreenInfo;

ScreenInfo builtInScreen(double width, double height)
{
    ScreenInfo s;
    s.connectorName = "eDP-1";
    s.frame = {0, 0, width, height};
    s.visibleFrame = {0, 0, width, height - 32};
    s.displayNumber = 1;
    s.isBuiltIn = true;
    s.physicalWidthMM = 300;
    return s;
}

ScreenInfo externalScreen()
{
    ScreenInfo s = builtInScreen(1920, 1080);
    s.connectorName = "HDMI-1";
    s.displayNumber = 2;
    s.isBuiltIn = false;
    s.visibleFrame = {0, 0, 1920, 1056};
    return s;
}

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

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

class LakeBody : public ::testing::TestWithParam<Case> {
protected:
    QTemporaryDir dir;
    Platform::DefaultsStore defaults{dir.filePath(QStringLiteral("d.conf"))};
    Platform::ManualScheduler scheduler;
    Platform::ScopedMainScheduler scoped{scheduler};
    Platform::FakeScreenProvider screens;
    Platform::ScopedScreenProvider scopedScreens{screens};
    std::unique_ptr<TessaroNotchModel> model;
    std::unique_ptr<TessaroNotchSurfaceState> state;
    std::unique_ptr<HalvanaTest::TestWindow> view;

    void SetUp() override
    {
        Platform::DefaultsStore::setStandardForTesting(&defaults);
        static HalvanaJSONPluginRendererServices* services = [] {
            auto* s = new HalvanaJSONPluginRendererServices;
            s->attach(notchTestRuntime().manager());
            s->setNotch(&notchTestRuntime().notch());
            HalvanaJSONPluginRendererServices::install(HalvanaTest::engine(), *s);
            TessaroAnimationClock::install(HalvanaTest::engine(), notchTestAnimationClock());
            return s;
        }();
        (void)services;
        notchTestAnimationClock().setManual(true);
        screens.list = {GetParam().screen};
        model = makeNotchModelOverTestRuntime();
        scheduler.runReady();
        state = std::make_unique<TessaroNotchSurfaceState>(surfaceServices(*model));
        model->applyScreen(GetParam().screen);
        state->setScreen(GetParam().screen);
        notchTestAnimationClock().settle();
    }
    void TearDown() override
    {
        view.reset();
        state.reset();
        model.reset();
        notchTestAnimationClock().setManual(false);
        Platform::DefaultsStore::setStandardForTesting(nullptr);
    }
};

TEST_P(LakeBody, TheOpenLakeIsDrawnAsWideAsItsOutline)
{
    const Case& c = GetParam();
    view = HalvanaTest::show("import Tessaro.NotchSurface\nTessaroNotchSurface {}\n", QSize(988, 524),
                             {{QStringLiteral("surface"), QVariant::fromValue(state.get())}});
    ASSERT_TRUE(view);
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
    EXPECT_DOUBLE_EQ(frame.center().x(), 494);

    // The body, halfway down.
    const QImage image = view->grab();
    const double scale = image.width() / 988.0;
    const auto [left, right] = bodySpan(image, int((frame.top() + frame.height() / 2) * scale));
    EXPECT_NEAR((right - left) / scale, c.body, 2);
    EXPECT_NEAR((left + right) / 2 / scale, 494, 1);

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
