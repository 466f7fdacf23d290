#include "Platform/Screens/QtScreenProvider.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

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
