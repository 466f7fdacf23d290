/*
 * Checks window properties, input shapes, masks, stacking and dialog placement, mostly by changing
 * a window or a selection on a live X server and reading the result back. The fixture skips its
 * tests where the platform is not xcb, while the tests of moves between screens are arithmetic on
 * rectangles and run without it. The follower tests share one path: a shown window of 200 by 100,
 * a callback that supplies the region, then a frame, a mode change or a direct apply, after which
 * the mask, the input shape or the count is compared. Windows are exposed before a frame is
 * awaited or their stacking is judged.
 */
#include "Platform/PanelWindow/DialogPlacement.h"
#include "Platform/PanelWindow/PanelWindow.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Platform::InputShapeFollower;
namespace PW = Platform::PanelWindow;

class PanelWindowTest : public ::testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so the bodies use the X
    // connection without asking again.
    void SetUp() override
    {
        if (!PW::isX11())
            GTEST_SKIP() << "needs the xcb platform on an X display";
    }
};

TEST_F(PanelWindowTest, EveryDesktopStickyAndSkipTaskbarAreSetBeforeMapAndKept)
{
    QWindow window;
    window.setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    window.resize(100, 50);
    // The properties must be in place before show() maps the window, because a window manager
    // reads them at that moment.
    ASSERT_TRUE(PW::prepareBeforeMap(&window));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // 0xFFFFFFFF is the value by which EWMH puts a window on all desktops.
    EXPECT_EQ(PW::cardinalProperty(&window, "_NET_WM_DESKTOP"), 0xFFFFFFFFL);
    EXPECT_TRUE(PW::atomListContains(&window, "_NET_WM_STATE", "_NET_WM_STATE_STICKY"));
    EXPECT_TRUE(PW::atomListContains(&window, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
    // Qt's own "above" state survives our append.
    EXPECT_TRUE(PW::atomListContains(&window, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"));
}

// Waits for the server's answer and creates the atom if it does not exist yet (the 0 is
// only_if_exists). A failed request gives XCB_ATOM_NONE. The reply belongs to the caller, hence
// the free.
xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

TEST_F(PanelWindowTest, CompositorIsTheOwnerOfTheManagerSelection)
{
    auto* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    // By EWMH a compositor owns _NET_WM_CM_Sn for screen n, so S0 speaks of screen 0.
    const xcb_atom_t selection = intern(c, "_NET_WM_CM_S0");
    auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    // A missing reply counts as no owner. The answer is taken before the reply is freed.
    const bool ownedBefore = owner && owner->owner != XCB_NONE;
    std::free(owner);
    if (ownedBefore)
        GTEST_SKIP() << "a compositor runs on this display";
    EXPECT_FALSE(PW::hasCompositor());

    // This window is not shown: create() already gives it the X id that a selection owner needs.
    QWindow stand;
    stand.create();
    xcb_set_selection_owner(c, static_cast<xcb_window_t>(stand.winId()), selection, XCB_CURRENT_TIME);
    // xcb buffers requests, so without the flush the change might not have reached the server when
    // the question is asked.
    xcb_flush(c);
    EXPECT_TRUE(PW::hasCompositor());
    // XCB_NONE as owner gives the selection up, which leaves the display as the test found it.
    xcb_set_selection_owner(c, XCB_NONE, selection, XCB_CURRENT_TIME);
    xcb_flush(c);
    EXPECT_FALSE(PW::hasCompositor());
}

// A transparent window of 200 by 100, prepared before it is mapped. The constructor does not wait,
// so each test waits for the exposure itself.
struct Shown {
    QQuickWindow window;
    Shown()
    {
        window.setColor(Qt::transparent);
        window.resize(200, 100);
        PW::prepareBeforeMap(&window);
        window.show();
    }
    // Asks for a redraw and waits up to five seconds for its swap. The spy exists before update(),
    // so the swap cannot slip by unseen; a timeout is not reported here but shows in the checks
    // that follow.
    void frame()
    {
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.update();
        swapped.wait(5000);
    }
};

TEST_F(PanelWindowTest, InputShapeIsAppliedOncePerFrameWithTheLatestRegion)
{
    Shown shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    int width = 10;
    // The callback captures width by reference, so the region depends on when the follower calls
    // it.
    InputShapeFollower follower(&shown.window, [&] { return QRegion(5, 5, width, 20); },
                                InputShapeFollower::Mode::inputShape);
    shown.frame();
    // Counted from here, so that what the first frame applied does not matter.
    const int before = follower.applyCount();
    for (int i = 0; i < 5; ++i) {
        // Five invalidations with widths 20 to 24: the next frame must apply once, with the last
        // width, hence the 24 in the region expected below.
        width = 20 + i;
        follower.invalidate();
    }
    EXPECT_EQ(follower.applyCount(), before); // nothing before the frame
    shown.frame();
    EXPECT_EQ(follower.applyCount(), before + 1);
    EXPECT_EQ(PW::inputShape(&shown.window), QRegion(5, 5, 24, 20));
    // A frame without a new invalidation applies nothing.
    shown.frame();
    EXPECT_EQ(follower.applyCount(), before + 1);
}

TEST_F(PanelWindowTest, UnchangedRegionIsNotSentAgain)
{
    Shown shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    InputShapeFollower follower(&shown.window, [] { return QRegion(0, 0, 30, 30); },
                                InputShapeFollower::Mode::inputShape);
    // The direct apply is the one that counts. The invalidation after it yields the same region at
    // the next frame, so the count must stay at 1.
    follower.applyNow();
    follower.invalidate();
    shown.frame();
    EXPECT_EQ(follower.applyCount(), 1);
}

TEST_F(PanelWindowTest, WithoutCompositorTheWindowMaskFollows)
{
    Shown shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    InputShapeFollower follower(&shown.window, [] { return QRegion(10, 0, 40, 30); },
                                InputShapeFollower::Mode::windowMask);
    // No frame is drawn in this test: applyNow() has to set the mask at once.
    follower.applyNow();
    EXPECT_EQ(shown.window.mask(), QRegion(10, 0, 40, 30));
}

TEST_F(PanelWindowTest, AHiddenWindowShowsItsRegionOnlyOnceAFrameDrawnAfterTheHideIsOut)
{
    Shown shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    InputShapeFollower follower(&shown.window, [] { return QRegion(10, 0, 40, 30); },
                                InputShapeFollower::Mode::windowMask);
    follower.applyNow();
    // Until a new frame is out the mask may touch no part of the 200 by 100 window, otherwise the
    // old picture would show.
    follower.hideUntilNextFrame();
    EXPECT_TRUE(follower.isHidden());
    EXPECT_FALSE(shown.window.mask().intersects(QRect(0, 0, 200, 100))) << "still drawn";
    // Neither a direct apply nor an invalidation may end the hiding early; that is left to the
    // frame.
    follower.applyNow();
    follower.invalidate();
    EXPECT_FALSE(shown.window.mask().intersects(QRect(0, 0, 200, 100))) << "shown before a frame";
    shown.frame();
    QTest::qWait(50); // the swap is reported from the render thread
    EXPECT_FALSE(follower.isHidden());
    EXPECT_EQ(shown.window.mask(), QRegion(10, 0, 40, 30));
}

TEST_F(PanelWindowTest, ACompositorThatComesOrGoesSwitchesBetweenInputShapeAndWindowMask)
{
    Shown shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    InputShapeFollower follower(&shown.window, [] { return QRegion(10, 0, 40, 30); },
                                InputShapeFollower::Mode::inputShape);
    follower.applyNow();
    EXPECT_TRUE(shown.window.mask().isEmpty());
    EXPECT_EQ(PW::inputShape(&shown.window), QRegion(10, 0, 40, 30));

    follower.setMode(InputShapeFollower::Mode::windowMask); // it stopped
    EXPECT_EQ(shown.window.mask(), QRegion(10, 0, 40, 30)) << "drawn whole: black around the shape";
    // The region read back is the whole window again, so it no longer narrows the input beside the
    // mask.
    EXPECT_EQ(PW::inputShape(&shown.window), QRegion(0, 0, 200, 100)) << "the old input shape stays";

    follower.setMode(InputShapeFollower::Mode::inputShape); // it came back
    EXPECT_TRUE(shown.window.mask().isEmpty()) << "still the one-bit shape";
    EXPECT_EQ(PW::inputShape(&shown.window), QRegion(10, 0, 40, 30));
}

// The watch hears of a new owner of the manager's selection from the X server.
TEST_F(PanelWindowTest, TheCompositorWatchFollowsTheManagerSelection)
{
    auto* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_atom_t selection = intern(c, "_NET_WM_CM_S0");
    if (PW::hasCompositor())
        GTEST_SKIP() << "a compositor runs on this display";
    Platform::CompositorWatch watch;
    // Connected before the owner changes, so that the signal is recorded whenever it comes.
    QSignalSpy changed(&watch, &Platform::CompositorWatch::changed);
    EXPECT_FALSE(watch.isRunning());

    QWindow stand;
    stand.create();
    xcb_set_selection_owner(c, static_cast<xcb_window_t>(stand.winId()), selection, XCB_CURRENT_TIME);
    xcb_flush(c);
    ASSERT_TRUE(changed.wait(3000)) << "no word of the new owner";
    EXPECT_TRUE(watch.isRunning());
    // takeFirst() also removes the entry, so the same call further down reads the second signal
    // and not this one again.
    EXPECT_EQ(changed.takeFirst().at(0).toBool(), true);

    stand.destroy(); // the owner's window goes: so does the selection
    ASSERT_TRUE(changed.wait(3000)) << "no word of the lost owner";
    EXPECT_FALSE(watch.isRunning());
    EXPECT_EQ(changed.takeFirst().at(0).toBool(), false);
}

// Without a window manager a window shown later lies on top: the guarded
// one is raised over it again; a pop-up menu is left above it.
TEST_F(PanelWindowTest, TheGuardedWindowStaysAboveTheApplicationsOtherWindows)
{
    Shown guarded;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&guarded.window));
    Platform::StackingGuard guard(&guarded.window);
    QWindow later;
    later.resize(120, 80);
    later.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&later));
    // The raise follows from events, so the order is polled for up to two seconds instead of being
    // read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.windowsAbove() == 0; }, 2000)) << "left under a later window";
    EXPECT_GE(guard.raiseCount(), 1);

    // Taken before the pop-up opens, because the later window may have cost more than one raise.
    const int raises = guard.raiseCount();
    QWindow popup;
    popup.setFlags(Qt::Popup);
    popup.resize(60, 40);
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    // Gives an unwanted raise the time to happen; checked at once, the count could pass too early.
    QTest::qWait(200);
    EXPECT_EQ(guard.raiseCount(), raises) << "raised over a pop-up menu";
}

TEST_F(PanelWindowTest, ADialogOpensInFrontOfItsWindowCentredOnIt)
{
    QWindow owner;
    owner.setFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    owner.setGeometry(300, 200, 600, 400);
    QWindow dialog;
    dialog.setFlags(Qt::Dialog);
    // Half the spare room on each side: (600 - 200) / 2 = 200 across and (400 - 100) / 2 = 150
    // down, added to the owner's corner at 300, 200.
    Platform::DialogPlacement::place(dialog, &owner, QSize(200, 100));
    EXPECT_EQ(dialog.transientParent(), &owner);
    EXPECT_TRUE(dialog.flags() & Qt::WindowStaysOnTopHint) << "under a window that floats";
    EXPECT_EQ(dialog.position(), QPoint(300 + 200, 200 + 150));

    // Without a window: the middle of the screen, the screen's corner never.
    QWindow alone;
    alone.setFlags(Qt::Dialog);
    Platform::DialogPlacement::place(alone, nullptr, QSize(200, 100));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(alone.transientParent(), nullptr);
    EXPECT_FALSE(alone.flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(alone.position(), area.topLeft() + QPoint(area.width() / 2 - 100, area.height() / 2 - 50));

    // A window at the screen's edge: the dialog stays on the screen.
    owner.setGeometry(area.right() - 100, area.top(), 200, 100);
    QWindow edge;
    // Centred on this owner the dialog would start 50 above the screen's top, (100 - 200) / 2, and
    // run 149 past its right edge, so both directions have to be pulled back.
    Platform::DialogPlacement::place(edge, &owner, QSize(300, 200));
    EXPECT_TRUE(area.contains(QRect(edge.position(), QSize(300, 200))));
}

// Qt's coordinates of two screens side by side, 1920 device pixels each:
// scales 1 and 2, and a scale of 2 for both (which leaves a gap in Qt's
// coordinates between them).
struct ScreenPair {
    const char* name;
    std::vector<PW::ScaledScreen> screens;
};

// The screen Qt puts a window on: the one holding the window's centre.
const PW::ScaledScreen& screenOfWindow(const std::vector<PW::ScaledScreen>& screens, QRect window, const PW::ScaledScreen& current)
{
    for (const auto& screen : screens)
        if (screen.geometry.contains(window.center()))
            return screen;
    // In a gap between the screens the window keeps the screen it had.
    return current;
}

TEST(PanelWindowMove, AMoveBetweenScreensOfOtherScalesRunsOneWayAlongTheTopEdge)
{
    const ScreenPair pairs[] = {
        {"scales 1 and 2", {{QRect(0, 0, 1920, 1080), 1}, {QRect(1920, 0, 960, 540), 2}}},
        {"scale 2 for both", {{QRect(0, 0, 960, 540), 2}, {QRect(1920, 0, 960, 540), 2}}},
    };
    const QSize panel(988, 524);
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.name);
        const auto& left = pair.screens[0];
        const auto& right = pair.screens[1];
        // QRect::center() rounds down for an even width: 959 for a screen 1920 wide. The added 1
        // gives the true middle, 960, and the panel starts at 960 - 494 = 466, 6 units above the
        // screen.
        auto panelOn = [&](const PW::ScaledScreen& s) {
            return QRect(QPoint(s.geometry.center().x() + 1 - panel.width() / 2, s.geometry.y() - 6), panel);
        };
        const QPointF from = left.toDevice(QPointF(QRectF(panelOn(left)).center().x(), left.geometry.top()));
        // On the right screen the middle is 1920 + 480 in Qt's units; at scale 2 the 480 becomes
        // 960 device pixels. Both pairs therefore share the same start and end.
        const QPointF to = right.toDevice(QPointF(QRectF(panelOn(right)).center().x(), right.geometry.top()));
        EXPECT_EQ(from, QPointF(960, 0));
        EXPECT_EQ(to, QPointF(1920 + 960, 0));
        const PW::ScaledScreen* current = &left;
        // Lower than any position on these screens, so the first step passes the comparison.
        qreal lastX = -1e9;
        for (int step = 0; step <= 100; ++step) {
            // Runs in device pixels, where the two screens touch at 1920; step 50 falls right on
            // that seam.
            const QPointF top = from + (to - from) * (step / 100.0);
            const QPoint topLeft = PW::topLeftHangingFrom(pair.screens, top, panel, 6);
            current = &screenOfWindow(pair.screens, QRect(topLeft, panel), *current);
            // Never below or above the top edge: 6 units over it.
            EXPECT_EQ(topLeft.y(), current->geometry.top() - 6) << "step " << step;
            // The window changes its size in device pixels with the scale;
            // its centre, where the notch hangs, runs on.
            const qreal deviceCentre = current->toDevice(QRectF(QRect(topLeft, panel)).center()).x();
            // The corner is in whole Qt units, which are two device pixels at scale 2, so one
            // pixel of rounding is allowed. A larger step back would be a visible jump.
            EXPECT_GE(deviceCentre, lastX - 1) << "step " << step;
            EXPECT_LE(deviceCentre, to.x() + 1) << "step " << step;
            lastX = deviceCentre;
        }
        EXPECT_EQ(current, &right);
        // At both ends the result must equal the resting place computed directly, or the panel
        // would jump when a move starts or finishes.
        EXPECT_EQ(PW::topLeftHangingFrom(pair.screens, to, panel, 6), panelOn(right).topLeft());
        EXPECT_EQ(PW::topLeftHangingFrom(pair.screens, from, panel, 6), panelOn(left).topLeft());
    }
}

TEST(PanelWindowMove, APointOnNoScreenBelongsToTheNearest)
{
    // In device pixels the first screen ends at 1920 and the second starts at 2000. In the gap,
    // 1930 is nearer to the first and 1990 to the second; the point at y -20 lies above the
    // second.
    const std::vector<PW::ScaledScreen> screens{{QRect(0, 0, 1920, 1080), 1}, {QRect(2000, 0, 960, 540), 2}};
    EXPECT_EQ(PW::screenAtDevicePoint(screens, QPointF(1930, 10)), &screens[0]);
    EXPECT_EQ(PW::screenAtDevicePoint(screens, QPointF(1990, 10)), &screens[1]);
    EXPECT_EQ(PW::screenAtDevicePoint(screens, QPointF(2500, -20)), &screens[1]);
    // Without screens there is nothing to point to. Otherwise the result points into the caller's
    // vector, as the comparisons with its elements show.
    EXPECT_EQ(PW::screenAtDevicePoint({}, QPointF(0, 0)), nullptr);
}

} // namespace
