/*
 * Drives a notch model through hovers, taps, plug-in requests, closes and screen placements, and
 * checks the state it ends in, the content it still renders, its geometry and the animation noted
 * for each change. The fixture supplies the model and fakes, and time moves only when a test
 * advances it: the scheduler runs the model's delays, while the clock moves animated values
 * between their old and new targets. Content state, rendered content and drawn geometry are
 * separate and change at different moments, so many tests read them just before and just after a
 * deadline.
 */
#include "NotchModelFixture.h"
#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"

#include "Halvana_Tessaro/Motion/TessaroNotchAnimations.h"
#include "Halvana_Tessaro/Notch/TessaroNotchHoverController.h"
#include "Halvana_Tessaro/Screens/TessaroScreens.h"

#include <cmath>

using State = TessaroNotchContentState;
using P = LiveActivityPriority;
using Anim = TessaroNotchAnimations;

namespace {
// The hover's delays are the controller's; these tests are about what they open and close.
constexpr double kOpenDelay = TessaroNotchHoverController::openDelay;
constexpr double kCloseDelay = TessaroNotchHoverController::closeDelay;
// One millisecond. Tests stop this far short of a deadline and then step over it, so a delay that
// is too short fails the first check and one that is too long fails the second.
constexpr double kTick = 0.001;
// Opens a plug-in lake directly on the model at the design's normal size, without going through
// the lake manager. It suits tests that need such a lake open but do not depend on its dimensions.
void presentNormalPluginLake(TessaroNotchModel& m)
{
    constexpr auto lake = TessaroDesignSizes::pluginLakeNormal;
    m.presentPluginLake(lake.width, lake.height, lake.bottomRadius);
}
// Expected on the hover scale when an idle notch shrinks back. A closing sneak peek that the hover
// opened uses Anim::hoverScaleResetAnimation() instead, so the two paths are told apart by this
// value.
const TessaroAnimation kDefaultHoverReset = TessaroAnimation::interpolatingSpring(1, 438.6490844928604, 31.41592653589793, 0);
}

// Hover -----------------------------------------------------------------------

TEST_F(NotchModelTest, HoverOpensAfterItsDelayUnlessItEndsFirst)
{
    // The opened field is the state expected once the open delay has passed with the pointer still
    // there. Idle means the hover is accepted but presents no content.
    struct Case {
        std::string name;
        bool withSource;
        bool sourceHasSneakPeek;
        bool opensMusicLake;
        State opened;
    } cases[] = {
        {"source with a sneak peek", true, true, false, State::sneakPeek},
        // Not the music lake: a plug-in's missing sneak peek opens nothing, as the empty notch.
        {"source without one only grows", true, false, true, State::idle},
        {"empty notch with the lake setting", false, false, true, State::lake},
        {"empty notch only grows", false, false, false, State::idle},
    };
    for (const auto& c : cases) {
        // Each case runs twice: once with the pointer staying, once with the hover ending a tick
        // before the open delay is over, which must cancel the pending opening.
        for (bool leaveEarly : {false, true}) {
            auto& m = make();
            m.preferences().opensMusicLakeOnHover.setValue(c.opensMusicLake);
            showPlugins(c.withSource ? std::vector{pluginRecord("a", P::normal, 0, c.sourceHasSneakPeek)}
                                     : std::vector<HalvanaJSONPluginActivityRecord>{});
            m.handleHover(TessaroNotchModel::HoverPhase::active);
            EXPECT_TRUE(m.isHovering());
            // One tick early the hover already counts, but no content may be open yet.
            scheduler.advanceSeconds(kOpenDelay - kTick);
            EXPECT_EQ(m.contentState(), State::idle) << c.name;
            if (leaveEarly)
                m.handleHover(TessaroNotchModel::HoverPhase::ended);
            scheduler.advanceSeconds(kTick);
            EXPECT_EQ(m.contentState(), leaveEarly ? State::idle : c.opened) << c.name << " early=" << leaveEarly;
            // Growing alone does not count as presented content, so the flag stays false for the
            // two cases that end up idle.
            EXPECT_EQ(m.isHoverPresentedContent(), !leaveEarly && c.opened != State::idle) << c.name;
            if (!leaveEarly && c.opened == State::idle)
                EXPECT_EQ(m.geometry().notchHoverScaleY(), 1.4) << c.name << ": grows as for any hover";
            // Whatever the hover opened closes the close delay after the hover ends.
            m.handleHover(TessaroNotchModel::HoverPhase::ended);
            // In the early-leave pass this is a second ended event in a row, and the notch has to
            // stay idle through it.
            scheduler.advanceSeconds(kCloseDelay - kTick);
            EXPECT_EQ(m.contentState(), leaveEarly ? State::idle : c.opened) << c.name;
            scheduler.advanceSeconds(kTick);
            EXPECT_EQ(m.contentState(), State::idle) << c.name;
            plugins.records.clear();
        }
    }
}

// The growth and the shadow come at once with the active event, before any time is advanced; only
// the shrinking waits for a delay. The lake setting is left untouched, and the hover ends before
// the open delay can run.
TEST_F(NotchModelTest, HoveringTheEmptyNotchGrowsItAndLeavingShrinksIt)
{
    auto& m = make();
    m.handleHover(TessaroNotchModel::HoverPhase::active);
    EXPECT_EQ(m.geometry().notchHoverScaleX(), 1.1);
    EXPECT_EQ(m.geometry().notchHoverScaleY(), 1.4);
    // Scale and shadow are animated separately, so each is checked against its own curve, both
    // when growing here and when shrinking below.
    EXPECT_EQ(m.geometry().animatedNotchHoverScaleY()->animation(), TessaroAnimation::spring(0.4, 0.9));
    EXPECT_EQ(m.geometry().shadowRadius(), 12);
    EXPECT_EQ(m.geometry().shadowColor(), QColor::fromRgbF(0, 0, 0, 0.5f));
    EXPECT_EQ(m.geometry().animatedShadowRadius()->animation(), Anim::openAccentAnimation());

    m.handleHover(TessaroNotchModel::HoverPhase::ended);
    EXPECT_EQ(m.geometry().notchHoverScaleX(), 1.1); // the close waits its delay
    scheduler.advanceSeconds(kCloseDelay);
    EXPECT_EQ(m.geometry().notchHoverScaleX(), 1);
    EXPECT_EQ(m.geometry().notchHoverScaleY(), 1);
    EXPECT_EQ(m.geometry().animatedNotchHoverScaleX()->animation(), kDefaultHoverReset);
    EXPECT_EQ(m.geometry().shadowRadius(), 0);
    // Only the alpha is compared, because a fully transparent shadow draws nothing whatever its
    // other channels hold.
    EXPECT_EQ(m.geometry().shadowColor().alpha(), 0);
    EXPECT_EQ(m.geometry().animatedShadowRadius()->animation(), TessaroAnimation::spring(0.25, 1.0));
}

TEST_F(NotchModelTest, HoverOpenedSneakPeekClosesTheCloseDelayAfterTheHoverEnds)
{
    auto& m = make();
    showPlugins({pluginRecord("a", P::normal, 0)});
    m.handleHover(TessaroNotchModel::HoverPhase::active);
    EXPECT_EQ(m.geometry().notchHoverScaleX(), 1); // a source is shown: no growth
    scheduler.advanceSeconds(kOpenDelay);
    ASSERT_EQ(m.contentState(), State::sneakPeek);
    EXPECT_EQ(m.geometry().notchHoverScaleX(), 1.2);
    EXPECT_EQ(m.content().contentAnimation(), Anim::sneakPeekOpenAnimation());

    m.handleHover(TessaroNotchModel::HoverPhase::ended);
    scheduler.advanceSeconds(kCloseDelay - kTick);
    EXPECT_EQ(m.contentState(), State::sneakPeek);
    scheduler.advanceSeconds(kTick);
    EXPECT_EQ(m.contentState(), State::idle);
    EXPECT_EQ(m.content().contentAnimation(), Anim::sneakPeekCloseAnimation());
    // The close uses three animations at once: one for the content state, one for the size and one
    // for the hover scale. Changing one must not carry over to the others.
    EXPECT_EQ(m.geometry().animatedViewHeight()->animation(), Anim::sneakPeekCloseResizeAnimation());
    EXPECT_EQ(m.geometry().animatedNotchHoverScaleX()->animation(), Anim::hoverScaleResetAnimation());
}

// No ended event is sent in this test. The hover has to end through the model's own polling of the
// pointer, which covers a pointer that leaves without the view reporting it.
TEST_F(NotchModelTest, ContainmentCheckEndsTheHoverWhenThePointerLeft)
{
    auto& m = make();
    bool inside = true;
    int checks = 0;
    // The model calls this while a hover lasts. Counting the calls shows the interval, and
    // switching the answer plays the pointer leaving.
    m.cursorInsideVisualNotch = [&] {
        ++checks;
        return inside;
    };
    // With the setting off the hover only grows the notch, so no lake opens to disturb the
    // containment checks.
    m.preferences().opensMusicLakeOnHover.setValue(false);
    m.handleHover(TessaroNotchModel::HoverPhase::active);
    scheduler.advanceSeconds(0.2);
    EXPECT_EQ(checks, 4); // every 50 ms
    EXPECT_TRUE(m.isHovering());

    // A wheel gesture is under way when the pointer slips out.
    TessaroScrollEvent e;
    e.phase = TessaroScrollEvent::PhaseBegan;
    e.deltaY = 5;
    scrollHandler.handleScrollEvent(e, m);
    // The squeeze must be above zero first, or the later check for zero would pass without
    // anything having been reset.
    ASSERT_GT(scrollHandler.scrollSqueezeAmount(), 0);
    inside = false;
    // One more 50 ms step brings the fifth check, the first to answer false. That single answer
    // ends the hover and also drops the squeeze of the unfinished wheel gesture.
    scheduler.advanceSeconds(0.05);
    EXPECT_EQ(checks, 5);
    EXPECT_FALSE(m.isHovering());
    EXPECT_EQ(scrollHandler.scrollSqueezeAmount(), 0);
    // Had the loop gone on, this second would have added about twenty checks at 50 ms each.
    scheduler.advanceSeconds(1);
    EXPECT_EQ(checks, 5); // the loop stopped
}

// After a click closes the lake the pointer is still over the notch, so without the suppression
// the hover would open again what the user has just closed.
TEST_F(NotchModelTest, ClickingAnOpenLakeSuppressesHoverUntilThePointerLeaves)
{
    auto& m = make();
    m.preferences().opensMusicLakeOnHover.setValue(true);
    m.handleTap();
    ASSERT_EQ(m.contentState(), State::lake);
    m.handleTap();
    EXPECT_EQ(m.contentState(), State::idle);
    EXPECT_TRUE(m.suppressHoverOpenUntilPointerExit());
    // While suppressed, an active event is ignored entirely: no lake opens and the model does not
    // even count as hovering.
    m.handleHover(TessaroNotchModel::HoverPhase::active);
    scheduler.advanceSeconds(0.5);
    EXPECT_EQ(m.contentState(), State::idle);
    EXPECT_FALSE(m.isHovering());
    // The ended event stands for the pointer's exit and lifts the suppression, so the next active
    // event opens the lake after the usual open delay.
    m.handleHover(TessaroNotchModel::HoverPhase::ended);
    m.handleHover(TessaroNotchModel::HoverPhase::active);
    scheduler.advanceSeconds(kOpenDelay);
    EXPECT_EQ(m.contentState(), State::lake);
}

// A tap takes the notch over from the hover. The lake it opens is no longer hover content, so the
// end of the hover must not schedule a close for it.
TEST_F(NotchModelTest, ClickOnAHoverSneakPeekOpensALakeThatStaysAfterTheHover)
{
    auto& m = make();
    showPlugins({pluginRecord("a", P::normal, 0)});
    m.handleHover(TessaroNotchModel::HoverPhase::active);
    scheduler.advanceSeconds(kOpenDelay);
    ASSERT_EQ(m.contentState(), State::sneakPeek);
    m.handleTap(); // the lake manager refuses: the music lake opens
    // The manager was asked once before the fallback, so the music lake stands in only after a
    // refusal.
    EXPECT_EQ(plugins.lakeRequests.size(), 1u);
    EXPECT_EQ(m.contentState(), State::lake);
    m.handleHover(TessaroNotchModel::HoverPhase::ended);
    scheduler.advanceSeconds(1);
    EXPECT_EQ(m.contentState(), State::lake);
}

TEST_F(NotchModelTest, OpeningAPluginSourceAsksTheLakeManager)
{
    auto& m = make();
    showPlugins({pluginRecord("a", P::normal, 0)});
    // The handler plays a manager that accepts: it presents the lake itself, during the call, and
    // returns true. That result keeps the model from falling back to the music lake.
    plugins.onOpenLake = [&](const HalvanaJSONPluginActivityRecord&) {
        m.presentPluginLake(390, 110, 64);
        return true;
    };
    m.openFromGesture();
    EXPECT_EQ(m.contentState(), State::pluginLake);
    EXPECT_EQ(m.content().renderedContent(), State::pluginLake);
    EXPECT_EQ(m.content().pluginLakeSize(), QSizeF(390, 110));
    EXPECT_EQ(m.geometry().viewWidth(), 390);
    EXPECT_EQ(m.geometry().viewHeight(), 110);
    // The top radius is not among the arguments; the model sets 34 itself. Only width, height and
    // bottom radius come from the caller.
    EXPECT_EQ(m.geometry().topCornerRadius(), 34);
    EXPECT_EQ(m.geometry().shadowRadius(), 20);
    EXPECT_EQ(m.content().contentAnimation(), Anim::lakeOpenAnimation());
}

// Plug-in sneak peeks -------------------------------------------------------------

TEST_F(NotchModelTest, PluginSneakPeekClosesAfterTheRequestedTime)
{
    // Three lengths show that the requested time is used as given, with neither a shorter nor a
    // longer one replaced by a fixed duration.
    for (double seconds : {1.0, 3.0, 10.0}) {
        auto& m = make();
        showPlugins({pluginRecord("a", P::normal, 0)});
        EXPECT_TRUE(m.presentJSONPluginSneakPeek(plugins.records[0].key, seconds));
        EXPECT_EQ(m.contentState(), State::sneakPeek);
        // A requested peek closes by its own timer, not by the pointer leaving, so it must not be
        // marked as the hover's.
        EXPECT_FALSE(m.isHoverPresentedContent());
        // A pointer arriving over an open sneak peek is not a hover.
        m.handleHover(TessaroNotchModel::HoverPhase::active);
        EXPECT_FALSE(m.isHovering());
        scheduler.advanceSeconds(seconds - 0.001);
        EXPECT_EQ(m.contentState(), State::sneakPeek) << seconds;
        scheduler.advanceSeconds(0.001);
        EXPECT_EQ(m.contentState(), State::idle) << seconds;
    }
}

// Here the hover began on the idle notch before the request came, so it is a real hover. When the
// requested time runs out the peek passes to the hover instead of closing, and from then on only
// the hover's end closes it.
TEST_F(NotchModelTest, PluginSneakPeekStaysWhileAHoverFromTheIdleNotchGoesOn)
{
    auto& m = make();
    showPlugins({pluginRecord("a", P::normal, 0)});
    m.handleHover(TessaroNotchModel::HoverPhase::active);
    ASSERT_TRUE(m.presentJSONPluginSneakPeek(plugins.records[0].key, 3));
    // Right after the request the peek still belongs to its timer; the flag is true by the time
    // the 3 seconds have passed.
    EXPECT_FALSE(m.isHoverPresentedContent());
    scheduler.advanceSeconds(3);
    EXPECT_EQ(m.contentState(), State::sneakPeek);
    EXPECT_TRUE(m.isHoverPresentedContent());
    scheduler.advanceSeconds(5);
    EXPECT_EQ(m.contentState(), State::sneakPeek);
    // The peek has outlived its requested time by 5 seconds and now follows the usual rule: it
    // closes one close delay after the hover ends.
    m.handleHover(TessaroNotchModel::HoverPhase::ended);
    scheduler.advanceSeconds(kCloseDelay);
    EXPECT_EQ(m.contentState(), State::idle);
}

// A request is granted only for the source being shown, from the idle notch, and if that source
// has a sneak peek. Each refusal returns false and leaves the content state as it was.
TEST_F(NotchModelTest, PluginSneakPeekRequestIsRefusedUnlessItFits)
{
    auto& m = make();
    const auto current = pluginRecord("a", P::high, 0);
    const auto other = pluginRecord("b", P::normal, 0);
    auto noPeek = pluginRecord("c", P::high, 1, /*sneakPeek=*/false);
    showPlugins({current, other});
    // The high-priority record is the one shown, so a request for the normal-priority one does not
    // fit, though its record exists and has a sneak peek.
    EXPECT_FALSE(m.presentJSONPluginSneakPeek(other.key, 3));
    // Only the client ID differs from the shown key. The whole key has to match, so another client
    // cannot open the peek by reusing an activity's ID.
    auto sameActivityOtherClient = current.key;
    sameActivityOtherClient.clientID = QUuid("{00000000-0000-4000-8000-000000000001}");
    EXPECT_FALSE(m.presentJSONPluginSneakPeek(sameActivityOtherClient, 3));
    EXPECT_EQ(m.contentState(), State::idle);

    m.presentMusicLake();
    // The key is the right one this time; the open lake alone is the reason for the refusal, and
    // it stays open.
    EXPECT_FALSE(m.presentJSONPluginSneakPeek(current.key, 3));
    EXPECT_EQ(m.contentState(), State::lake);
    m.close(false);

    showPlugins({noPeek});
    EXPECT_FALSE(m.presentJSONPluginSneakPeek(noPeek.key, 3));
    EXPECT_EQ(m.contentState(), State::idle);
    // A refused request must not leave a close timer behind, which could later close something
    // else.
    EXPECT_FALSE(m.hasPendingSneakPeekClose());
}

TEST_F(NotchModelTest, RepeatedRequestRestartsTheCloseTimer)
{
    auto& m = make();
    showPlugins({pluginRecord("a", P::normal, 0)});
    const auto key = plugins.records[0].key;
    ASSERT_TRUE(m.presentJSONPluginSneakPeek(key, 5));
    scheduler.advanceSeconds(2);
    // Asked again after 2 seconds, the peek closes at 2 + 5 = 7 seconds, not at 5. The next step
    // reaches 6.999, where it must still be open.
    ASSERT_TRUE(m.presentJSONPluginSneakPeek(key, 5));
    scheduler.advanceSeconds(4.999);
    EXPECT_EQ(m.contentState(), State::sneakPeek);
    scheduler.advanceSeconds(0.001);
    EXPECT_EQ(m.contentState(), State::idle);
}

// Close and content release -------------------------------------------------------

TEST_F(NotchModelTest, CloseReleasesTheRenderedContentAfterItsDelay)
{
    // The delay is the time from the close to the release of the rendered content. The two
    // animations are the ones expected on the content state and on the height.
    struct Case {
        State from;
        double delay;
        TessaroAnimation stateAnimation;
        TessaroAnimation geometryAnimation;
    } cases[] = {
        {State::sneakPeek, 0.2, Anim::sneakPeekCloseAnimation(), Anim::sneakPeekCloseResizeAnimation()},
        {State::idle, 0.2, TessaroAnimation::easeOut(0.15), Anim::compactResizeAnimation()},
        {State::lake, 0.07, TessaroAnimation::easeOut(0.15), Anim::compactResizeAnimation()},
        {State::pluginLake, 0.07, TessaroAnimation::easeOut(0.15), Anim::compactResizeAnimation()},
    };
    for (const auto& c : cases) {
        auto& m = make();
        showPlugins({pluginRecord("a", P::normal, 0)});
        // Only the two lakes change the rendered content. An open sneak peek leaves it idle, so
        // that case and the idle one expect idle throughout.
        State rendered = State::idle;
        if (c.from == State::sneakPeek)
            m.presentSneakPeek();
        if (c.from == State::lake) {
            m.presentMusicLake();
            rendered = State::lake;
        }
        if (c.from == State::pluginLake) {
            presentNormalPluginLake(m);
            rendered = State::pluginLake;
        }
        ASSERT_EQ(m.contentState(), c.from);
        m.close(false);
        // The state turns idle at once, while the rendered content stays so that it can still be
        // drawn during the closing animation. For a lake it is still there at 0.069 seconds and
        // gone at 0.070.
        EXPECT_EQ(m.contentState(), State::idle);
        EXPECT_EQ(m.content().contentAnimation(), c.stateAnimation) << int(c.from);
        if (c.from != State::idle) { // an idle notch keeps its geometry: nothing moves
            EXPECT_EQ(m.geometry().animatedViewHeight()->animation(), c.geometryAnimation) << int(c.from);
        }
        EXPECT_EQ(m.content().renderedContent(), rendered);
        scheduler.advanceSeconds(c.delay - 0.001);
        EXPECT_EQ(m.content().renderedContent(), rendered) << int(c.from);
        scheduler.advanceSeconds(0.001);
        EXPECT_EQ(m.content().renderedContent(), State::idle) << int(c.from);
        EXPECT_FALSE(m.content().isContentPresented());
        // The release hides the content with an animation of its own, which replaces the one noted
        // when the close began.
        EXPECT_EQ(m.content().contentAnimation(), TessaroAnimation::easeOut(0.12));
    }
}

// Without a source that has a sneak peek, asking for one opens nothing (no
// music lake in its place).
TEST_F(NotchModelTest, ASneakPeekAskedForWithoutOneOpensNothing)
{
    auto& m = make();
    m.presentSneakPeek();
    EXPECT_EQ(m.contentState(), State::idle);
    EXPECT_FALSE(m.content().isContentPresented());
}

TEST_F(NotchModelTest, OpeningWithinTheReleaseDelayKeepsTheNewContent)
{
    auto& m = make();
    presentNormalPluginLake(m);
    m.close(false);
    // The plug-in lake's content would be released 0.07 seconds after the close, so at 0.03 that
    // release is still pending. If opening the music lake did not cancel it, it would clear the
    // new content 0.04 seconds later.
    scheduler.advanceSeconds(0.03);
    m.presentMusicLake();
    scheduler.advanceSeconds(1);
    EXPECT_EQ(m.content().renderedContent(), State::lake);
    EXPECT_TRUE(m.content().isContentPresented());
}

// Placing the panel sets the geometry again without an animation. If that replaced a running one,
// the notch would jump to its closed size, so an unchanged target has to leave the animation
// alone.
TEST_F(NotchModelTest, PlacingThePanelAgainDoesNotCutAClosingAnimationShort)
{
    auto& m = make();
    m.applyScreen(externalScreen());
    m.presentMusicLake();
    // Lets the opening finish first, so that the animation seen afterwards can only be the closing
    // one.
    clock.settle();
    m.close(false);
    clock.advance(0.05);
    ASSERT_TRUE(m.geometry().animatedViewHeight()->isAnimating());
    // The value drawn at this moment, somewhere between the open and the compact height. Finding
    // the same value after the second placement proves there was no jump.
    const double drawn = m.geometry().animatedViewHeight()->value();
    m.applyScreen(externalScreen()); // the controller re-places the panel, no animation of its own
    EXPECT_TRUE(m.geometry().animatedViewHeight()->isAnimating());
    EXPECT_EQ(m.geometry().animatedViewHeight()->value(), drawn);
    EXPECT_EQ(m.geometry().animatedViewHeight()->animation(), Anim::compactResizeAnimation());
    clock.settle();
    EXPECT_EQ(m.geometry().animatedViewHeight()->value(), m.geometry().viewHeight());
}

// An idle state does not mean there is nothing to undo: a hover may have grown the notch. The
// close ends that hover without an ended event and still schedules a content release, here after
// 0.2 seconds.
TEST_F(NotchModelTest, ClosingAnIdleNotchStillResetsIt)
{
    auto& m = make();
    m.handleHover(TessaroNotchModel::HoverPhase::active);
    ASSERT_EQ(m.geometry().notchHoverScaleY(), 1.4);
    m.close(false);
    EXPECT_FALSE(m.isHovering());
    EXPECT_EQ(m.geometry().notchHoverScaleY(), 1);
    EXPECT_EQ(m.geometry().animatedNotchHoverScaleY()->animation(), kDefaultHoverReset);
    EXPECT_EQ(m.geometry().shadowRadius(), 0);
    EXPECT_EQ(m.geometry().viewWidth(), m.geometry().metrics().compactSize.width());
    EXPECT_TRUE(m.hasPendingContentRelease());
    scheduler.advanceSeconds(0.2);
    EXPECT_FALSE(m.hasPendingContentRelease());
}

TEST_F(NotchModelTest, LeavingThePluginLakeTellsTheLakeManagerOnce)
{
    auto& m = make();
    presentNormalPluginLake(m);
    m.close(false); // no plug-in recorded as open: nothing to tell
    EXPECT_TRUE(plugins.lakeCloseEvents.empty());

    presentNormalPluginLake(m);
    plugins.opened = "com.example.timer";
    // Switching to another lake counts as leaving the plug-in's, just as closing does.
    m.presentMusicLake(); // pluginLake -> lake
    ASSERT_EQ(plugins.lakeCloseEvents, std::vector<std::string>{"com.example.timer"});
    EXPECT_EQ(plugins.openedAtLakeClose[0], std::nullopt); // cleared before the event
    // The music lake is open now, so this close has no plug-in to report and the count stays at
    // one.
    m.close(false);
    EXPECT_EQ(plugins.lakeCloseEvents.size(), 1u);
}

TEST_F(NotchModelTest, PluginLakeBottomHeightOnlyGrowsAnOpenPluginLake)
{
    auto& m = make();
    m.presentMusicLake();
    m.setPluginLakeBottomHeight(40);
    // With the music lake open the call is ignored: neither the stored bottom height nor the 192
    // high view changes.
    EXPECT_EQ(m.content().pluginLakeBottomHeight(), 0);
    EXPECT_EQ(m.geometry().viewHeight(), 192);

    m.presentPluginLake(540, 230, 50);
    m.setPluginLakeBottomHeight(40);
    EXPECT_EQ(m.content().pluginLakeBottomHeight(), 40);
    // The section is added to the lake's own height: 230 + 40 = 270.
    EXPECT_EQ(m.geometry().viewHeight(), 270);
    EXPECT_EQ(m.geometry().animatedViewHeight()->animation(), Anim::sneakPeekResizeAnimation());
    // Applying the same bottom radius again shifts it by 0.1, so an unchanged radius shows that
    // the repeated call returned before touching the geometry.
    const double radius = m.geometry().bottomCornerRadius();
    m.setPluginLakeBottomHeight(40);
    EXPECT_EQ(m.geometry().bottomCornerRadius(), radius); // the second call did nothing
}

// Geometry --------------------------------------------------------------------------

TEST_F(NotchModelTest, PillRuleAndPillPanelSize)
{
    auto& m = make();
    auto noNumber = externalScreen();
    noNumber.displayNumber.reset();
    noNumber.isBuiltIn = true; // without a display number it is never built in
    // The setting is the user's switch for external displays and pill is the expected result. A
    // pill needs a screen, a screen not taken as built in, and the switch on.
    struct Case {
        std::string name;
        std::optional<Platform::ScreenInfo> screen;
        bool setting;
        bool pill;
    } cases[] = {
        {"external", externalScreen(), true, true},
        {"external, setting off", externalScreen(), false, false},
        {"built in", builtInScreen(), true, false},
        {"no display number", noNumber, true, true},
        {"no screen", std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        m.preferences().isPillEnabledOnExternalDisplays.setValue(c.setting);
        EXPECT_EQ(m.usesPill(c.screen), c.pill) << c.name;
        m.applyScreen(c.screen);
        const Halvana::Size raw = TessaroScreen::liveActivityPanelSize(c.screen, LiveActivitySize::small);
        // The pill takes 60% of the panel's width and 80% of its height, each rounded and at least
        // 1. A raw panel of 300 by 40 would become 180 by 32.
        const QSizeF expected = c.pill ? QSizeF(std::max(std::round(raw.width * 0.6), 1.0), std::max(std::round(raw.height * 0.8), 1.0))
                                       : QSizeF(raw.width, raw.height);
        EXPECT_EQ(m.geometry().liveActivityPanelSize(), expected) << c.name;
        const auto idle = TessaroScreen::idleNotchMetrics(c.screen, c.pill);
        EXPECT_EQ(m.geometry().metrics().compactSize, QSizeF(idle.size.width, idle.size.height)) << c.name;
        EXPECT_EQ(m.geometry().viewWidth(), idle.size.width) << c.name; // idle: re-applied
    }
    m.applyScreen(std::nullopt);
    EXPECT_FALSE(m.geometry().activeScreen().has_value());
}

TEST_F(NotchModelTest, SneakPeekPanelWidensOnThePill)
{
    auto& m = make();
    showPlugins({pluginRecord("a", P::normal, 0)});
    m.targetScreen = [] { return std::optional(externalScreen()); };
    m.applyScreen(externalScreen());
    const QSizeF panel = m.sourceGeometry().panelSize;
    EXPECT_EQ(panel, m.currentLiveActivityPanelSize(LiveActivitySize::small));
    // Only the width grows, by half and rounded: a panel 180 wide would give a sneak peek 270
    // wide.
    EXPECT_EQ(m.sourceGeometry().sneakPeekPanelWidth, std::max(std::round(panel.width() * 1.5), 1.0));
    EXPECT_EQ(m.sneakPeekBottomRadius(), m.sourceGeometry().compactBottomRadius + 10);
    m.presentSneakPeek();
    // The open peek adds 30 below the panel's height and keeps the compact top radius, so the
    // upper edge looks the same as when closed.
    EXPECT_EQ(m.geometry().viewHeight(), panel.height() + 30);
    EXPECT_EQ(m.geometry().topCornerRadius(), m.geometry().compactTopRadius());
}

// What sizes a plug-in's panels (the target screen and the pill mode) is
// announced when it changes, and only then: the compact works its geometry
// out again on this signal, not at each record.
TEST_F(NotchModelTest, TheTargetPanelIsAnnouncedWhenItsScreenOrPillModeChanges)
{
    auto& m = make();
    Platform::ScreenInfo target = externalScreen();
    // Captures the variable by reference, so a step that assigns target changes both what the
    // model is told and what it reads back here.
    m.targetScreen = [&target] { return std::optional(target); };
    int announced = 0;
    QObject::connect(&m, &TessaroNotchModel::targetPanelChanged, [&announced] { ++announced; });
    auto resized = [](Platform::ScreenInfo s) {
        s.frame = {0, 0, 2560, 1440};
        s.visibleFrame = {0, 0, 2560, 1415};
        return s;
    };
    // Same size as the resized screen but starting at x = 1920, so the position is the only
    // difference and has to be enough for an announcement.
    auto moved = [&](Platform::ScreenInfo s) {
        s = resized(s);
        s.frame.x = s.visibleFrame.x = 1920;
        return s;
    };
    // The steps run in order on one model, each starting from what the last one left, so
    // reordering them changes the expected counts. A pill change is announced on assignment and
    // once more when the screen is next placed.
    struct Step {
        const char* name;
        std::function<void()> act;
        int announcements;
    } steps[] = {
        {"the first screen", [&] { m.applyScreen(target); }, 1},
        {"the same screen placed again", [&] { m.applyScreen(target); }, 0},
        {"another target screen", [&] { m.applyScreen(target = builtInScreen()); }, 1},
        {"the same screen resized in place", [&] { m.applyScreen(target = resized(builtInScreen())); }, 1},
        {"the same screen moved in place", [&] { m.applyScreen(target = moved(builtInScreen())); }, 1},
        {"back on the external screen", [&] { m.applyScreen(target = externalScreen()); }, 1},
        {"pill off", [&] { m.preferences().isPillEnabledOnExternalDisplays.setValue(false); }, 1},
        {"pill off, the screen placed again", [&] { m.applyScreen(target); }, 1},
        {"pill on", [&] { m.preferences().isPillEnabledOnExternalDisplays.setValue(true); }, 1},
        {"pill on, the screen placed again", [&] { m.applyScreen(target); }, 1},
        {"a record's new content", [&] { showPlugins({pluginRecord("a", P::normal, 0)}); }, 0},
    };
    for (const auto& step : steps) {
        // Reset before each step, so the count belongs to that step alone.
        announced = 0;
        step.act();
        EXPECT_EQ(announced, step.announcements) << step.name;
    }
}

TEST_F(NotchModelTest, ExpandedGeometryClampsAndNudgesARepeatedRadius)
{
    auto& m = make();
    // Width 0 and height -5 are both raised to 1, which keeps the view from getting an empty or
    // negative size.
    m.applyExpandedGeometry(0, -5, 64);
    EXPECT_EQ(m.geometry().viewWidth(), 1);
    EXPECT_EQ(m.geometry().viewHeight(), 1);
    EXPECT_EQ(m.geometry().topCornerRadius(), 34);
    EXPECT_EQ(m.geometry().bottomCornerRadius(), 64);
    m.applyExpandedGeometry(0, -5, 64);
    // The same radius a second time becomes 64 - 0.1 = 63.9, so the value differs from the one
    // already set.
    EXPECT_DOUBLE_EQ(m.geometry().bottomCornerRadius(), 63.9);
}

TEST_F(NotchModelTest, MenuBarCenteringOffset)
{
    auto& m = make();
    auto hidden = externalScreen();
    // With equal frames the screens show no bar height, so the expected offset uses the compact
    // menu-bar height instead.
    hidden.visibleFrame = hidden.frame; // menu bar hidden
    auto notched = builtInScreen();
    notched.safeAreaTopInset = 32;
    m.applyScreen(std::nullopt); // compact menu-bar height from the fallback
    const double compactBar = m.geometry().compactMenuBarHeight();
    const double h = m.geometry().viewHeight();
    // The offset centres the notch in the menu bar and never goes below zero. With a bar of 25, a
    // notch 21 high would move down by 2 and one 31 high by nothing; a camera housing keeps it at
    // the top.
    struct Case {
        std::string name;
        std::optional<Platform::ScreenInfo> screen;
        double expected;
    } cases[] = {
        {"no screen", std::nullopt, 0},
        {"camera housing", notched, 0},
        {"menu bar of 25", externalScreen(), std::max((25 - h) * 0.5, 0.0)},
        {"hidden menu bar", hidden, std::max((compactBar - h) * 0.5, 0.0)},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(m.geometry().menuBarCenteringOffset(c.screen), c.expected) << c.name;
}
