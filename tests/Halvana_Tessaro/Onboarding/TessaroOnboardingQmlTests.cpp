// The welcome window: when it shows, what Done and other closes record, one
// window at a time, and its entrance after the delay.
#include "Halvana_Tessaro/Onboarding/TessaroOnboardingView.h"
#include "Halvana_Tessaro/Onboarding/TessaroOnboardingWindowController.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/ManualScheduler.h"

#include "../../support/QmlTestSupport.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Checks the welcome window through its controller, with settings in a temporary file, and checks
// the view's entrance apart from any window. The fixture builds one controller on the shared test
// engine. Its tests call show(), take the window from shown(), which waits until it is exposed,
// and then compare what the controller, the window and the settings store hold. The entrance test
// moves a scheduler by hand instead and watches the view's presentation.
Q_IMPORT_QML_PLUGIN(Tessaro_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MotionPlugin)
Q_IMPORT_QML_PLUGIN(HalvanaPlatformPlugin)

namespace {

// Members are built in the order written and destroyed in reverse: the store needs the directory's
// path, and the controller is given the store and the release, so it must come last.
struct Onboarding : ::testing::Test {
    QTemporaryDir dir;
    Platform::DefaultsStore defaults{dir.filePath(QStringLiteral("defaults.conf"))};
    // The controller asks for this through a lambda, so a test can still change it after the
    // fixture is built, before show().
    bool compositor = true;
    Platform::MemoryRelease release{HalvanaTest::engine()};
    TessaroOnboardingWindowController controller{HalvanaTest::engine(), defaults, HalvanaTest::installedMainScheduler(),
                                                 [this] { return compositor; }, release};

    // ASSERT macros need a function returning void, so this one only expects, and callers assert
    // on the pointer it returns.
    QQuickWindow* shown()
    {
        QQuickWindow* window = controller.window();
        EXPECT_NE(window, nullptr);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }
};

} // namespace

TEST_F(Onboarding, ShowsUntilDoneIsChosen)
{
    EXPECT_TRUE(controller.shouldShow());
    controller.show();
    QQuickWindow* window = shown();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->size(), QSize(400, 500));
    EXPECT_TRUE(window->flags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->flags() & Qt::WindowStaysOnTopHint);

    controller.show(); // only brings it forward
    EXPECT_EQ(controller.window(), window);

    auto* button = window->findChild<QQuickItem*>(QStringLiteral("doneButton"));
    ASSERT_TRUE(button);
    QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    EXPECT_EQ(controller.window(), nullptr);
    EXPECT_EQ(defaults.boolValue(TessaroOnboardingWindowController::completedKey), true);
    EXPECT_FALSE(controller.shouldShow());
}

TEST_F(Onboarding, AnotherCloseRecordsNothingAndTheNextShowBuildsANewWindow)
{
    QSignalSpy released(&release, &Platform::MemoryRelease::released);
    controller.show();
    // The QPointer turns null when the window is destroyed, which comes later than the controller
    // letting go of it.
    QPointer<QQuickWindow> first = shown();
    ASSERT_TRUE(first);
    first->close();
    EXPECT_EQ(controller.window(), nullptr);
    // An absent key is asked for, which is stricter than a stored false.
    EXPECT_FALSE(defaults.contains(TessaroOnboardingWindowController::completedKey));
    EXPECT_TRUE(controller.shouldShow());
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull() && released.count() == 1; }, Platform::MemoryRelease::delayMs + 2000))
        << "the closed window goes, and what it held is given back";
    controller.show();
    ASSERT_TRUE(shown());
    EXPECT_NE(controller.window(), first.data());
}

TEST_F(Onboarding, WithoutACompositorTheWindowIsOpaqueAndSquare)
{
    compositor = false;
    controller.show();
    ASSERT_TRUE(shown());
    EXPECT_FALSE(controller.view()->translucent());
    EXPECT_EQ(controller.view()->cornerRadius(), 0);
    EXPECT_EQ(controller.window()->color().alpha(), 255);
}

TEST(OnboardingView, TheEntranceStartsAfterTheDelay)
{
    Platform::ManualScheduler scheduler;
    Platform::Scheduler::setMain(&scheduler);
    TessaroOnboardingView view(true, nullptr, scheduler);
    TessaroAnimationClock clock;
    clock.setManual(true);
    view.presentation()->setClock(clock);
    view.appeared();
    // 0.14 s is still too early and 0.14 + 0.02 = 0.16 s is late enough, so the delay must end
    // between the two.
    scheduler.advance(Platform::seconds(0.14));
    EXPECT_FALSE(view.presentation()->isAnimating());
    scheduler.advance(Platform::seconds(0.02));
    EXPECT_TRUE(view.presentation()->isAnimating());
    EXPECT_EQ(view.presentation()->target(), 1);
    Platform::Scheduler::setMain(nullptr);
}
