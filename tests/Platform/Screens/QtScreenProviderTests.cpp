/*
 * Checks the screen provider against the screens Qt itself reports, so the tests need a running
 * QGuiApplication with a primary screen. The provider keeps the last list it read and serves it to
 * callers on other threads, and a change signal from Qt makes it read anew; liveReads() counts
 * those reads and so makes the caching visible. The last tests cover the process-wide current
 * provider with its notch overrides from the environment, and the console line for overrides that
 * match no screen.
 */
#include "Platform/Screens/QtScreenProvider.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace Platform;

namespace {

TEST(QtScreenProvider, ReportsQtsScreensWithThePrimaryAtTheOrigin)
{
    QtScreenProvider provider({});
    const auto screens = provider.screens();
    ASSERT_EQ(screens.size(), static_cast<std::size_t>(QGuiApplication::screens().size()));
    const auto main = provider.mainScreen();
    ASSERT_TRUE(main);
    const QRect g = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(main->frame, (Rect{0, 0, double(g.width()), double(g.height())}));
    EXPECT_EQ(*main, makeScreenInfo(QtScreenProvider::rawScreen(*QGuiApplication::primaryScreen()),
                                    QtScreenProvider::primaryQtGeometry(), {}));
    EXPECT_EQ(QtScreenProvider::qtScreen(*main), QGuiApplication::primaryScreen());
}

TEST(QtScreenProvider, OtherThreadsReadTheLatestList)
{
    QtScreenProvider provider({});
    const auto onMain = provider.screens();
    std::vector<ScreenInfo> elsewhere;
    std::optional<ScreenInfo> mainElsewhere;
    // The lambda fills both locals by reference, so they may be read only after join().
    std::thread reader([&] {
        elsewhere = provider.screens();
        mainElsewhere = provider.mainScreen();
    });
    reader.join();
    EXPECT_EQ(elsewhere, onMain);
    EXPECT_EQ(mainElsewhere, provider.mainScreen());
}

TEST(QtScreenProvider, ReadsTheScreensAgainOnlyWhenTheyChange)
{
    QtScreenProvider provider({});
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_TRUE(primary);
    // The base count is taken after construction, so reads made by the constructor do not matter.
    const int start = provider.liveReads();
    for (int i = 0; i < 5; ++i) {
        provider.screens();
        provider.mainScreen();
    }
    EXPECT_EQ(provider.liveReads(), start) << "nothing changed: the last list is reused";

    // Each change Qt reports reads the list again, once.
    const struct {
        const char* change;
        std::function<void()> report;
    } changes[] = {
        {"geometry", [&] { emit primary->geometryChanged(primary->geometry()); }},
        {"available geometry", [&] { emit primary->availableGeometryChanged(primary->availableGeometry()); }},
        {"physical size", [&] { emit primary->physicalSizeChanged(primary->physicalSize()); }},
        {"primary screen", [&] { emit qGuiApp->primaryScreenChanged(primary); }},
        {"screen added", [&] { emit qGuiApp->screenAdded(primary); }},
    };
    // The signals are emitted by hand with unchanged values, so the signal alone has to cause the
    // read.
    for (const auto& row : changes) {
        const int before = provider.liveReads();
        row.report();
        // The count is checked before screens() is called: the read has to happen while the signal
        // is delivered, not at the next request.
        EXPECT_EQ(provider.liveReads(), before + 1) << row.change;
        EXPECT_EQ(provider.screens().size(), static_cast<std::size_t>(QGuiApplication::screens().size())) << row.change;
        EXPECT_EQ(provider.liveReads(), before + 1) << row.change << ": read once, then reused";
    }
}

TEST(QtScreenProvider, InstallingMakesItTheCurrentProviderOnce)
{
    // One good entry and one that cannot be read (reported on the console).
    qputenv(notchOverrideVariable, "eDP-1:32:200:builtin;nonsense");
    // The variable has to be set before this call, which takes the overrides from it. The entry
    // eDP-1:32:200:builtin becomes inset 32, width 200 and a true built-in flag, while nonsense is
    // dropped.
    QtScreenProvider& first = installQtScreenProvider();
    EXPECT_EQ(&ScreenProvider::current(), &first);
    EXPECT_EQ(&installQtScreenProvider(), &first);
    EXPECT_EQ(first.overrides(), (std::vector<NotchOverride>{{"eDP-1", 32, 200, true}}));
    // The current provider outlives the test, so it is taken out again for the tests that follow.
    ScreenProvider::setCurrent(nullptr);
}

TEST(QtScreenProvider, ADeclaredNotchForAScreenThatDoesNotExistNamesTheScreensThatDo)
{
    // Only the overrides without a screen are named, in declared order, while the screens are
    // listed in full.
    const std::vector<NotchOverride> overrides{{"eDP-1", 32, 200, true}, {"HDMI-2", 24, 180, false}};
    const struct {
        const char* what;
        std::vector<std::string> screens;
        std::optional<std::string> line;
    } cases[] = {
        {"every entry found its screen", {"HDMI-2", "eDP-1"}, std::nullopt},
        {"one entry names no screen", {"eDP-1", "DP-3"},
         "[Halvana Tessaro][Display] HALVANA_TESSARO_NOTCH: no screen named \"HDMI-2\"; the screens are: \"eDP-1\" \"DP-3\""},
        {"names are compared exactly", {"edp-1", "HDMI-2"},
         "[Halvana Tessaro][Display] HALVANA_TESSARO_NOTCH: no screen named \"eDP-1\"; the screens are: \"edp-1\" \"HDMI-2\""},
        {"no screen at all", {},
         "[Halvana Tessaro][Display] HALVANA_TESSARO_NOTCH: no screen named \"eDP-1\" \"HDMI-2\"; the screens are: none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unmatchedNotchOverridesLine(overrides, c.screens), c.line) << c.what;
    EXPECT_EQ(unmatchedNotchOverridesLine({}, {}), std::nullopt) << "nothing declared";
}

} // namespace
