// The panel gives back what a closed lake held once the notch rests again,
// not while a lake opened meanwhile is on screen.
#include "Halvana_Tessaro/NotchSurface/TessaroNotchPanel.h"
#include "tests/Halvana_Tessaro/NotchSurface/SurfaceQmlFixture.h"
#include "tests/support/QmlTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using SurfaceTesting::builtInScreen;

class PanelTest : public SurfaceTesting::SurfaceQmlFixture<::testing::Test> {
protected:
    void SetUp() override
    {
        setUpSurface(builtInScreen());
        place(builtInScreen());
    }
    void settle()
    {
        scheduler.advanceSeconds(1);
        notchTestAnimationClock().settle();
        QTest::qWait(100);
    }
};

TEST_F(PanelTest, AClosedLakeIsGivenBackOnceTheNotchRestsAndNotUnderALakeOpenedAgain)
{
    HalvanaJSONPluginAppearance appearance;
    Platform::MemoryRelease release(HalvanaTest::engine());
    TessaroNotchPanel panel({surfaceServices(*model), appearance, scheduler, release}, builtInScreen(), HalvanaTest::engine(), {});
    QSignalSpy released(&panel.memoryRelease(), &Platform::MemoryRelease::released);
    // The start's own releases (after the first frame and the warm-up) first:
    // until one has run and a whole delay passes without another.
    settle();
    for (int seen = -1; seen != released.count() || seen == 0;) {
        seen = released.count();
        ASSERT_TRUE(QTest::qWaitFor([&] { return released.count() > 0; }, 10000)) << "the start's release";
        QTest::qWait(Platform::MemoryRelease::delayMs + 1500);
    }
    released.clear();

    model->presentMusicLake();
    settle();
    model->close(false);
    settle();
    // Opened again before the closed one was given back.
    model->presentMusicLake();
    settle();
    QTest::qWait(Platform::MemoryRelease::delayMs + 500);
    EXPECT_EQ(released.count(), 0) << "no release while the lake shown again is open";

    model->close(false);
    settle();
    EXPECT_EQ(released.count(), 0) << "not at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return released.count() == 1; }, Platform::MemoryRelease::delayMs + 2000))
        << "one release once the notch rests";
    QTest::qWait(500);
    EXPECT_EQ(released.count(), 1);
}

// New content of a plug-in's lake, whatever its kind, that comes just after
// a frame of the lake's own motion (its timers roll once a second) is drawn
// at once, not held to the motion's pace; the rest keeps the pace.
TEST_F(PanelTest, APluginLakesNewContentIsDrawnAtOnceAndTheRestAtThePace)
{
    HalvanaJSONPluginLakeManager& lakes = notchTestRuntime().lakes();
    SurfaceTesting::rendererServices().setLakes(&lakes);
    HalvanaJSONPluginAppearance appearance;
    Platform::MemoryRelease release(HalvanaTest::engine());
    TessaroNotchPanel panel({surfaceServices(*model), appearance, scheduler, release}, builtInScreen(), HalvanaTest::engine(), {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    int frames = 0;
    QObject::connect(&panel, &QQuickWindow::afterAnimating, &panel, [&] { ++frames; });
    const auto askForFrame = [&] {
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&panel, &request);
    };
    struct Case {
        const char* name;
        bool pluginLake;
        bool newContent;
        bool drawnAtOnce;
    };
    const Case cases[] = {
        {"a plug-in lake's new content", true, true, true},
        {"a plug-in lake's motion alone", true, false, false},
        {"new content of a plug-in lake not shown", false, true, false},
    };
    for (const Case& c : cases) {
        if (c.pluginLake)
            model->presentPluginLake(400, 200, 24);
        else
            model->presentMusicLake();
        settle();
        QTest::qWait(100);
        const int before = frames;
        askForFrame(); // the motion's frame
        ASSERT_EQ(frames, before + 1) << c.name << ": a frame after a pause goes at once";
        if (c.newContent)
            emit lakes.contentsChanged();
        askForFrame();
        EXPECT_EQ(frames, before + (c.drawnAtOnce ? 2 : 1)) << c.name;
        model->close(false);
        settle();
    }
    SurfaceTesting::rendererServices().setLakes(nullptr);
}

// What a window closed under a lake held (the settings, asking the same
// release) is given back once the lake closes, not under it.
TEST_F(PanelTest, WhatClosedUnderALakeIsGivenBackOnceTheNotchRests)
{
    HalvanaJSONPluginAppearance appearance;
    Platform::MemoryRelease release(HalvanaTest::engine());
    TessaroNotchPanel panel({surfaceServices(*model), appearance, scheduler, release}, builtInScreen(), HalvanaTest::engine(), {});
    QSignalSpy released(&release, &Platform::MemoryRelease::released);
    settle();
    model->presentMusicLake();
    settle();
    released.clear();
    release.releaseSoon();
    QTest::qWait(Platform::MemoryRelease::delayMs + 500);
    EXPECT_EQ(released.count(), 0) << "nothing given back while the lake shows";

    model->close(false);
    settle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return released.count() == 1; }, Platform::MemoryRelease::delayMs + 2000))
        << "given back once the notch rests";
    QTest::qWait(500);
    EXPECT_EQ(released.count(), 1);
}

} // namespace
