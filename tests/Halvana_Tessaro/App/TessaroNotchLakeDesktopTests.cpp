// The notch's lake on a desktop of its own, under openbox, with picom and
// without: two notches of a mouse wheel open it and two close it.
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

} // namespace
