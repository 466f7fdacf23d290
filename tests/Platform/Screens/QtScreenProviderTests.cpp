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
    for (const auto& row : changes) {
        const int before = provider.liveReads();
        row.report();
        EXPECT_EQ(provider.liveReads(), before + 1) << row.change;
        EXPECT_EQ(provider.screens().size(), static_cast<std::size_t>(QGuiApplication::screens().size())) << row.change;
        EXPECT_EQ(provider.liveReads(), before + 1) << row.change << ": read once, then reused";
    }
}

TEST(QtScreenProvider, InstallingMakesItTheCurrentProviderOnce)
{
    // One good entry and one that cannot be read (reported on the console).
    qputenv(notchOverrideVariable, "eDP-1:32:200:builtin;nonsense");
    QtScreenProvider& first = installQtScreenProvider();
    EXPECT_EQ(&ScreenProvider::current(), &first);
    EXPECT_EQ(&installQtScreenProvider(), &first);
    EXPECT_EQ(first.overrides(), (std::vector<NotchOverride>{{"eDP-1", 32, 200, true}}));
    ScreenProvider::setCurrent(nullptr);
}

} // namespace
