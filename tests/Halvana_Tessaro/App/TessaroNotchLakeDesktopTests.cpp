// The notch's lake on a desktop of its own, under openbox, with picom and
// without: two notches of a mouse wheel open it and two close it, and a
// plug-in's lake closes when the plug-in ends (a crash or an exit).
#include "OwnDesktop.h"

namespace {

using namespace OwnDesktopTest;

// Far below the idle notch, inside every lake, clear of its controls.
constexpr QPoint insideLake(1060, 175);

class LakeDesktop : public OwnDesktop, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        OwnDesktop::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        startWindowManager();
        if (GetParam())
            startCompositor();
    }
    bool lakeOpen() { return qRed(pixel(insideLake)) < 40; }
    bool lakeClosed() { return near(pixel(insideLake), Qt::white, 10); }
    void wheel(int button, int notches)
    {
        xdo({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(notches), QStringLiteral("--delay"),
             QStringLiteral("40"), QString::number(button)});
    }
};

std::string compositorName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "WithPicom" : "WithoutCompositor"; }

// Turning the wheel down (button 5) is the downward swipe that opens; up
// (button 4) closes. Two notches do each, one does neither.
TEST_P(LakeDesktop, TwoWheelNotchesOpenTheLakeAndTwoCloseIt)
{
    start();
    pointerTo(notchTop);
    ASSERT_TRUE(lakeClosed()) << "the hover opened something";
    wheel(5, 1);
    QTest::qWait(800);
    EXPECT_TRUE(lakeClosed()) << "one notch opened the lake";
    wheel(5, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lakeOpen(); }, 3000)) << "two notches down did not open the lake";
    QTest::qWait(600); // open, and the wheel gesture over
    wheel(4, 1);
    QTest::qWait(800);
    EXPECT_TRUE(lakeOpen()) << "not open after one notch up";
    wheel(4, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lakeClosed(); }, 3000)) << "two notches up did not close the lake";
}

INSTANTIATE_TEST_SUITE_P(Compositor, LakeDesktop, ::testing::Values(false, true), compositorName);

struct Ending {
    const char* name;
    const char* package;
    const char* identifier;
    const char* logged; // how the log line says it ended
};

class PluginEndDesktop : public OwnDesktop, public ::testing::WithParamInterface<std::tuple<Ending, bool>> {};

// The plug-in opens its lake (a click on the notch while its activity is
// shown), then ends: the lake closes, and the desktop shows again.
TEST_P(PluginEndDesktop, ALakeClosesWhenItsPluginEnds)
{
    const auto& [ending, withCompositor] = GetParam();
    startWindowManager();
    if (withCompositor)
        startCompositor();
    start({QString::fromUtf8(ending.package)});
    confirmInstall();
    pointerTo(QPoint(100, 1000));
    // Its compact activity beside the notch: the plug-in runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return output().contains(QStringLiteral("started plugin=") + ending.identifier); }, 15000))
        << output().toStdString();
    QTest::qWait(1500);
    const auto lakeOpen = [&] { return qRed(pixel(insideLake)) < 40; };
    const auto desktopShows = [&] { return near(pixel(insideLake), Qt::white, 10); };
    ASSERT_TRUE(desktopShows());
    clickAt(notchTop);
    ASSERT_TRUE(QTest::qWaitFor(lakeOpen, 3000)) << "the plug-in's lake did not open";
    ASSERT_TRUE(QTest::qWaitFor([&] { return output().contains(QStringLiteral("stopped plugin=") + ending.identifier); }, 10000))
        << "the plug-in did not end: " << output().toStdString();
    EXPECT_TRUE(output().contains(QString::fromUtf8(ending.logged))) << output().toStdString();
    pointerTo(QPoint(100, 1000)); // nobody holds it open
    EXPECT_TRUE(QTest::qWaitFor(desktopShows, 3000)) << "the empty lake stayed open";
    QTest::qWait(1000);
    EXPECT_TRUE(desktopShows()) << "the lake came back";
}

const Ending endings[] = {
    {"Crash", HALVANA_LAKE_CRASH_PACKAGE, "com.example.lake-crash", "SIGSEGV"},
    {"ExitStatus3", HALVANA_LAKE_EXIT_PACKAGE, "com.example.lake-exit", "exited with status 3"},
};

INSTANTIATE_TEST_SUITE_P(Endings, PluginEndDesktop, ::testing::Combine(::testing::ValuesIn(endings), ::testing::Values(false, true)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "WithPicom" : "WithoutCompositor");
                         });

} // namespace
