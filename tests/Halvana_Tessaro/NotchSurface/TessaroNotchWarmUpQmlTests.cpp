#include "Halvana_Tessaro/NotchSurface/TessaroNotchWarmUp.h"
#include "tests/Halvana_Tessaro/NotchSurface/SurfaceQmlFixture.h"
#include "tests/support/QmlTestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace {

using SurfaceTesting::builtInScreen;

int itemCount(const QQuickItem* item)
{
    int count = 1;
    for (const QQuickItem* child : item->childItems())
        count += itemCount(child);
    return count;
}

class WarmUpTest : public SurfaceTesting::SurfaceQmlFixture<::testing::Test> {
protected:
    void SetUp() override
    {
        setUpSurface(builtInScreen());
        place(builtInScreen());
        showSurface();
        // Past the panel's first second: the panel at rest.
        QTest::qWait(1200);
    }
};

// The user sees the panel exactly as before while the shadow and the
// textures are drawn and after they are gone; every step is really drawn with
// the shadow made (else nothing would be built), and nothing of it stays: no
// item, no window, no later run.
TEST_F(WarmUpTest, DrawsEveryStepOnceUnseenAndLeavesNothingBehind)
{
    QQuickWindow& window = *view->window;
    view->renderFrame();
    const QImage before = view->grab();
    const int itemsBefore = itemCount(window.contentItem());
    const auto windowsBefore = QGuiApplication::topLevelWindows().size();

    TessaroNotchWarmUp warmUp({window, HalvanaTest::engine(), *state, scheduler});
    QSignalSpy finished(&warmUp, &TessaroNotchWarmUp::finished);
    // The steps of the frames drawn with the shadow made (told before the
    // warm-up hears of the frame and moves on).
    std::set<int> stepsDrawn;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &warmUp, [&] {
        if (!warmUp.item())
            return;
        const int step = warmUp.item()->property("step").toInt();
        if (HalvanaTest::findItem(warmUp.item(), QStringLiteral("warmUpShadow")))
            stepsDrawn.insert(step);
    }, Qt::QueuedConnection);
    // It begins a while after the panel's next frame, not at once.
    view->renderFrame();
    QTest::qWait(50);
    scheduler.advance(std::chrono::milliseconds(TessaroNotchWarmUp::delayMs - 10));
    EXPECT_EQ(warmUp.stage(), TessaroNotchWarmUp::Stage::waiting);
    scheduler.advance(std::chrono::milliseconds(10));
    ASSERT_EQ(warmUp.stage(), TessaroNotchWarmUp::Stage::drawing) << "the warm-up did not load";

    QQuickItem* item = warmUp.item();
    ASSERT_TRUE(item);
    const int steps = item->property("steps").toInt();
    EXPECT_GE(steps, 2);
    // Wholly outside the window.
    EXPECT_FALSE(HalvanaTest::sceneRect(*item).intersects(QRectF(0, 0, window.width(), window.height())));

    int unchanged = 0, grabs = 0;
    while (warmUp.stage() == TessaroNotchWarmUp::Stage::drawing && grabs < 400) {
        ++grabs;
        unchanged += view->grab() == before;
        QTest::qWait(5);
    }
    ASSERT_TRUE(finished.wait(10000) || finished.size() == 1);
    EXPECT_EQ(unchanged, grabs) << "the warm-up showed in " << grabs - unchanged << " of " << grabs << " frames";
    EXPECT_EQ(int(stepsDrawn.size()), steps);

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    view->renderFrame();
    EXPECT_FALSE(warmUp.item());
    EXPECT_EQ(itemCount(window.contentItem()), itemsBefore);
    EXPECT_EQ(QGuiApplication::topLevelWindows().size(), windowsBefore);
    EXPECT_EQ(view->grab(), before);

    // Once: later frames start nothing again.
    for (int i = 0; i < 5; ++i)
        view->renderFrame();
    scheduler.advanceSeconds(5);
    view->renderFrame();
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(warmUp.stage(), TessaroNotchWarmUp::Stage::done);
    EXPECT_FALSE(warmUp.item());
}

} // namespace
