/*
 * Drives the marquee's controller without any QML, on a clock that moves only when a test advances
 * it. The tests set widths, text and hover state, then read the geometry, phase and appearance the
 * controller derives from them. A pass is first marked as animating, starts to scroll after the
 * delay, and ends when the test calls passFinished, which stands in for the view reporting the end
 * of its animation.
 */
#include "Halvana_Tessaro/Motion/MarqueeTextController.h"

#include "Platform/Dispatch/ManualScheduler.h"

#include <gtest/gtest.h>

namespace {

class Marquee : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.setInWindow(true);
        m.setViewHeight(14);
    }
    // The text width is set first because, on a new controller, the view width is still missing
    // then; setting it completes the input for the first layout.
    void layOut(double textWidth, double viewWidth)
    {
        m.setMeasuredTextWidth(textWidth);
        m.setViewWidth(viewWidth);
    }
    // The order of these members matters: the clock must exist before it is installed, and must be
    // installed before the controller is built. Destruction runs in reverse, so the controller
    // goes while its scheduler is still there.
    Platform::ManualScheduler clock;
    Platform::ScopedMainScheduler scoped{clock};
    MarqueeTextController m;
};

TEST_F(Marquee, AnOverflowingTextScrollsOncePerPassAfterTheDelay)
{
    m.setSpeed(40);
    m.setSpacing(40);
    m.setDelay(1.5);
    m.setFadeWidth(24);
    // The values below follow from these inputs: the loop is 250 + 40 = 290 wide, a pass takes 290
    // / 40 = 7.25 s, and a fade of 24 / 240 = 0.1 leaves the span from 0.1 to 0.9 unfaded.
    layOut(250, 240);
    EXPECT_TRUE(m.geometry().isOverflowing);
    EXPECT_DOUBLE_EQ(m.geometry().loopWidth, 290);
    EXPECT_DOUBLE_EQ(m.phase().passDuration, 7.25);
    EXPECT_TRUE(m.phase().isAnimating);
    EXPECT_FALSE(m.phase().isScrolling);
    EXPECT_TRUE(m.appearance().fadesLeadingEdge) << "both edges fade once a pass is marked";
    EXPECT_DOUBLE_EQ(m.appearance().fadeFraction, 0.1);
    EXPECT_DOUBLE_EQ(m.appearance().fadeInnerStart, 0.1);
    EXPECT_DOUBLE_EQ(m.appearance().fadeInnerEnd, 0.9);
    EXPECT_EQ(m.phase().passDurationMilliseconds, 7250);

    clock.advanceSeconds(1.49);
    EXPECT_FALSE(m.phase().isScrolling);
    clock.advanceSeconds(0.01);
    EXPECT_TRUE(m.phase().isScrolling);

    // The pointer entering during a pass starts no second one.
    const int pass = m.phase().passNumber;
    m.pointerEntered();
    EXPECT_EQ(m.phase().passNumber, pass);

    // The pass is named by its number, the one read while it was running.
    m.passFinished(pass);
    EXPECT_FALSE(m.phase().isAnimating);
    EXPECT_FALSE(m.appearance().fadesLeadingEdge);
    EXPECT_TRUE(m.appearance().fadesTrailingEdge) << "at rest only the trailing edge fades";
    EXPECT_DOUBLE_EQ(m.appearance().fadeInnerStart, 0);
    EXPECT_DOUBLE_EQ(m.appearance().fadeInnerEnd, 0.9);
    clock.advanceSeconds(60);
    EXPECT_FALSE(m.phase().isAnimating) << "no new pass follows by itself";

    m.pointerEntered();
    EXPECT_TRUE(m.phase().isScrolling) << "at rest, the pointer starts a pass at once";
    EXPECT_EQ(m.phase().passNumber, pass + 1);
}

TEST_F(Marquee, FittingTextIsCentredOnWholePointsOrAtTheLeadingEdge)
{
    struct Case {
        bool centres;
        double text;
        // With 240 of width, 101 leaves 139 / 2 = 69.5, which becomes 70, and 99 leaves 70.5,
        // which becomes 71. Rounding halves to the even number would give 70 for both, so the pair
        // pins the rule down.
        double x;
    } cases[] = {{true, 101, 70}, {true, 100, 70}, {true, 99, 71}, {false, 100, 0}};
    for (const auto& c : cases) {
        m.setCentersWhenFits(c.centres);
        layOut(c.text, 240);
        EXPECT_FALSE(m.geometry().isOverflowing);
        EXPECT_FALSE(m.phase().isAnimating);
        EXPECT_FALSE(m.appearance().fadesTrailingEdge);
        EXPECT_DOUBLE_EQ(m.geometry().firstCopyX, c.x) << c.text;
    }
    // 240 - 99 = 141 -> 70.5 rounds away from zero.
}

TEST_F(Marquee, UnchangedInputsAndDelayOrFadeChangesDoNotRestart)
{
    layOut(300, 200);
    // Relies on the controller's default delay having run out after 1.5 s.
    clock.advanceSeconds(1.5);
    ASSERT_TRUE(m.phase().isScrolling);
    const int pass = m.phase().passNumber;
    // The layout count reveals a needless layout even if the pass happened to survive it.
    const int layouts = m.geometry().layoutCount;
    m.setText(m.text());
    m.setSpeed(m.speed());
    m.setDelay(0.2);
    m.setFadeWidth(5);
    m.setViewWidth(200);
    EXPECT_TRUE(m.phase().isScrolling);
    EXPECT_EQ(m.phase().passNumber, pass);
    EXPECT_EQ(m.geometry().layoutCount, layouts);

    m.setText(QStringLiteral("another title"));
    EXPECT_FALSE(m.phase().isScrolling) << "a compared input stops the pass and lays out again";
    EXPECT_TRUE(m.phase().isAnimating);
    clock.advanceSeconds(0.2);
    EXPECT_TRUE(m.phase().isScrolling) << "the new delay applies to the next pass";
}

// The sneak peek grows into place over several frames: the first pass still
// starts its delay after the text first overflowed.
TEST_F(Marquee, AViewGrowingIntoPlaceKeepsTheFirstPassOnTime)
{
    m.setDelay(0.6);
    m.setSpacing(40);
    layOut(300, 120);
    ASSERT_TRUE(m.phase().isAnimating);
    // Four frames of 0.1 s bring the clock to 0.4 s, each with a new width. With the 0.2 s below
    // that makes 0.6 s, so the delay is met only if no width change restarted it.
    for (double width : {140.0, 170.0, 200.0, 220.0}) {
        clock.advanceSeconds(0.1);
        m.setViewWidth(width);
    }
    EXPECT_FALSE(m.phase().isScrolling);
    clock.advanceSeconds(0.2);
    EXPECT_TRUE(m.phase().isScrolling) << "0.6 s after the first layout, not after the last frame";
    EXPECT_DOUBLE_EQ(m.geometry().loopWidth, 340);

    m.passFinished(m.phase().passNumber);
    m.setViewWidth(260);
    EXPECT_TRUE(m.phase().isAnimating) << "at rest, a new width marks a new pass";
    EXPECT_FALSE(m.phase().isScrolling);
}

TEST_F(Marquee, TheBadgeWidensTheContent)
{
    m.setIsExplicit(true);
    layOut(230, 240);
    // The badge adds 14 to the text's 230, and 244 no longer fits into 240.
    EXPECT_DOUBLE_EQ(m.geometry().contentWidth, 244);
    EXPECT_TRUE(m.geometry().isOverflowing) << "the badge turns a fitting text into an overflowing one";
    EXPECT_DOUBLE_EQ(m.appearance().badgeX, 234);
    EXPECT_DOUBLE_EQ(m.appearance().badgeY, 1.5);
}

TEST_F(Marquee, NoPassWithoutAWindowOrWidth)
{
    m.setInWindow(false);
    layOut(300, 200);
    EXPECT_TRUE(m.geometry().isOverflowing);
    EXPECT_FALSE(m.phase().isAnimating);
    m.setExternalHover(true);
    EXPECT_FALSE(m.phase().isAnimating) << "no window: not even an outside hover starts one";
    // Cleared before the window comes back, so that the pass marked next is due to the window
    // alone.
    m.setExternalHover(false);
    m.setInWindow(true);
    EXPECT_TRUE(m.phase().isAnimating) << "moving into a window lays out and marks a pass";

    // A new controller is needed because m has already been laid out with a usable width. With a
    // width of zero, no layout may run at all.
    MarqueeTextController zero;
    zero.setInWindow(true);
    zero.setMeasuredTextWidth(300);
    zero.setViewWidth(0);
    EXPECT_EQ(zero.geometry().layoutCount, 0);
    EXPECT_FALSE(zero.phase().isAnimating);
}

TEST_F(Marquee, AnOutsideHoverStartsAPassAtOnce)
{
    layOut(300, 200);
    clock.advanceSeconds(1.5);
    m.passFinished(m.phase().passNumber);
    ASSERT_FALSE(m.phase().isAnimating);
    m.setExternalHover(true);
    EXPECT_TRUE(m.phase().isScrolling);
}

TEST_F(Marquee, TextWidthIsRoundedUpToDevicePixels)
{
    m.setBackingScale(2);
    layOut(100.2, 240);
    // At two pixels a point, 100.2 is 200.4 pixels, which rounds up to 201 and gives 100.5 points.
    EXPECT_DOUBLE_EQ(m.geometry().textWidth, 100.5);
}

} // namespace
