// The music views drawn with OpenGL: the compact activity's cover and bars,
// the waveform's clients, levels and phase, the sneak peek's text and button,
// the position bar, the expanded player's time labels and the transport
// triangles.
#include "Halvana_Tessaro/Music/TessaroLiveWaveformItem.h"
#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"
#include "Halvana_Tessaro/Music/TessaroMusicArtworkStore.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Music/TessaroMusicViewValues.h"
#include "Halvana_Tessaro/Music/TessaroTransportTriangles.h"
#include "Halvana_Tessaro/Music/TessaroWaveSpectrumLiveModel.h"
#include "tests/support/ManualAnimationClock.h"
#include "HalvanaKit/SlotViews/HalvanaSlotGeometry.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/MediaPlayers/PrivateSessionBus.h"
#include "Platform/Symbols/SymbolCatalog.h"
#include "Platform/Symbols/SymbolImageProvider.h"
#include "tests/support/QmlTestSupport.h"
#include "tests/support/PrivateBusEnvironment.h"
#include "tests/support/SymbolNamesInSources.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

// These refer to the statically linked QML plugins, so the linker keeps them and the imports in
// the tests resolve. They stand outside the unnamed namespace because the macro declares a
// function defined in the plugin, which needs external linkage.
Q_IMPORT_QML_PLUGIN(Tessaro_MusicPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MotionPlugin)

namespace {

// The lake the music view is drawn in.
const QSize kMusicLake(int(TessaroDesignSizes::musicLake.width), int(TessaroDesignSizes::musicLake.height));

// The size matches the 220 by 32 windows the compact tests open, so x = 110 is the middle between
// the left and right wings. Tests pass this geometry to the view and also take expected values
// from it.
HalvanaSlotGeometry compactGeometry()
{
    return HalvanaSlotGeometry(LiveActivityGeometry(LiveActivitySize::small, Halvana::Size{220, 32}, 180.0, false,
                                                    LiveActivitySlotInsets::standard,
                                                    LiveActivitySlotVisualFit::proportional(),
                                                    LiveActivityScreenKind::nonNotch(false)));
}

// One opaque colour throughout means that a pixel taken from the middle of the drawn cover has
// that exact colour, whatever the scaling.
QImage solid(QColor color)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

using HalvanaTest::findItem;

// The order of the members matters: the scheduler comes first, the model is built on it, and the
// view that shows the model comes last. Destruction runs the other way, so nothing outlives what
// it uses.
class MusicViews : public ::testing::Test {
protected:
    Platform::ManualScheduler clock;
    Platform::ScopedMainScheduler useClock{clock};
    TessaroMusicModel model{clock, artworks()};
    std::unique_ptr<HalvanaTest::TestWindow> view;

    // The covers the shared engine's views show.
    static TessaroMusicArtworkStore& artworks()
    {
        // Deliberately never deleted: the store is handed to a provider on the shared engine,
        // which lives on after any single test and its fixture.
        static auto* store = new TessaroMusicArtworkStore;
        return *store;
    }

    // Springs and transitions move on this clock, scheduled tasks such as waveform ticks move on
    // the fixture's own clock, and some timers inside the views run in real time. A test has to
    // advance the right one, or wait with QTest::qWait for the last kind.
    static TessaroAnimationClock& motion() { return HalvanaTest::manualAnimationClock(); }
    static void SetUpTestSuite()
    {
        motion();
        auto& engine = HalvanaTest::engine();
        // The engine is shared, so the provider may already be there from another suite. The
        // engine takes ownership of the new object, which is why it is not deleted here.
        if (!engine.imageProvider(QLatin1String(Platform::SymbolImageProvider::providerName)))
            engine.addImageProvider(QLatin1String(Platform::SymbolImageProvider::providerName), new Platform::SymbolImageProvider);
        TessaroMusicArtworkProvider::install(engine, artworks());
        // The shared engine's waveforms tick on whichever clock a test installs.
        static auto* spectrum = new TessaroWaveSpectrumLiveModel(HalvanaTest::installedMainScheduler());
        // One spectrum model serves the engine for the whole suite, so its client count carries
        // from test to test. Views have to be closed at the end of a test for the count to return
        // to 0.
        TessaroWaveSpectrumLiveModel::install(engine, *spectrum);
    }
    void TearDown() override
    {
        // The view goes first, while the model it is bound to still exists. Whatever closing it
        // left ready on the scheduler then runs before the fixture's members are destroyed.
        view.reset();
        clock.runReady();
    }
    QQuickItem* item(const char* name) { return findItem(view->root.get(), QString::fromLatin1(name)); }
    // Scene coordinates are what the simulated mouse events expect, so the result can be passed to
    // them after rounding.
    QPointF centre(QQuickItem* i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)); }
    void tickFrames(int n)
    {
        for (int i = 0; i < n; ++i)
            clock.advanceSeconds(1.0 / 30.0);
    }
};

TEST_F(MusicViews, CompactShowsTheCoverLeftAndDimsItWhilePaused)
{
    model.setSource(TessaroMusicSource::appleMusic);
    model.setSongName(QStringLiteral("Song"));
    model.setArtwork(solid(Qt::red));
    model.setIsPlaying(true);
    view = HalvanaTest::show("import Tessaro.Music\nTessaroMusicLiveActivityView {}", QSize(220, 32),
                             {{"musicModel", QVariant::fromValue(&model)}, {"geometry", QVariant::fromValue(compactGeometry())}});
    ASSERT_TRUE(view);
    QQuickItem* artwork = item("compactArtwork");
    ASSERT_TRUE(artwork);
    EXPECT_DOUBLE_EQ(artwork->width(), compactGeometry().geometry().artworkVisualWidth());
    // A frame is drawn before grabbing, so the image holds the cover that was set above.
    view->renderFrame();
    const QImage playing = view->grab();
    const QPointF c = centre(artwork);
    EXPECT_EQ(QColor(playing.pixel(c.toPoint())), QColor(Qt::red)) << "the cover is drawn in the left wing";
    EXPECT_LT(c.x(), 110);
    const QRectF wave = HalvanaTest::sceneRect(*item("compactWaveform"));
    EXPECT_GT(wave.center().x(), 110) << "the waveform is in the right wing";

    model.setIsPlaying(false);
    QQuickItem* cover = item("compactCover");
    ASSERT_TRUE(cover);
    // Neither clock has moved since the pause, so the smaller scale and the dimming must show in
    // the item's values at once.
    EXPECT_DOUBLE_EQ(cover->scale(), 0.9);
    EXPECT_NEAR(cover->opacity(), 0.6, 0.01);
}

TEST_F(MusicViews, WaveformsTickOnlyWhileOneIsVisible)
{
    auto& spectrum = *TessaroWaveSpectrumLiveModel::of(&HalvanaTest::engine());
    // The count is shared by all tests of the suite, so a view left open earlier would make the
    // numbers below wrong.
    ASSERT_EQ(spectrum.activeClientCount(), 0);
    view = HalvanaTest::show("import QtQuick\nimport Tessaro.Music\nItem {\n"
                             " TessaroWaveSpectrumLiveAppKit { objectName: 'a'; isPlaying: true; hasUsableTrack: true }\n"
                             " TessaroWaveSpectrumLiveAppKit { objectName: 'b'; x: 30; isPlaying: true; hasUsableTrack: true }\n}",
                             QSize(80, 40));
    ASSERT_TRUE(view);
    EXPECT_EQ(spectrum.activeClientCount(), 2);
    EXPECT_TRUE(spectrum.isRunning());
    EXPECT_EQ(clock.pendingCount(), 1u) << "one timer serves both";
    // Hiding an item gives up its place as a client, although it still exists and still says it is
    // playing. The other waveform keeps the model running.
    item("a")->setVisible(false);
    EXPECT_EQ(spectrum.activeClientCount(), 1);
    EXPECT_TRUE(spectrum.isRunning());
    item("a")->setParentItem(item("b")->parentItem()); // moved within the window: no change
    EXPECT_EQ(spectrum.activeClientCount(), 1);
    // Hiding the window takes away the last client without touching the item itself. At zero
    // clients the model stops, puts its bands back to their initial values and leaves no task on
    // the scheduler.
    view->window->hide();
    EXPECT_EQ(spectrum.activeClientCount(), 0);
    EXPECT_FALSE(spectrum.isRunning());
    EXPECT_EQ(spectrum.bands(), TessaroWaveSpectrumLiveModel::Bands{});
    EXPECT_EQ(clock.pendingCount(), 0u) << "nothing ticks";
}

TEST_F(MusicViews, BarsSettleAtThePausedAndEmptyLevels)
{
    // This item is in no window, so nothing feeds it. The test hands it the bands itself through
    // applyBands, one call for each step of its ramp.
    TessaroLiveWaveformItem waveform;
    TessaroWaveSpectrumLiveModel spectrum{clock};
    waveform.setSpectrum(&spectrum);
    auto heights = [&] {
        std::array<double, 6> h{};
        const auto rects = TessaroLiveWaveformItem::barRects(waveform.ramp());
        for (std::size_t i = 0; i < 6; ++i)
            h[i] = rects[i].height();
        return h;
    };
    // Six bars, each 2 wide and 3 apart, start at 1.5, so the last one spans 16.5 to 18.5. Before
    // any input they have the smallest height, a sixth of the full 14, about 2.33.
    const auto fresh = TessaroLiveWaveformItem::barRects(waveform.ramp());
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(fresh[i].x(), 1.5 + 3 * double(i));
        EXPECT_DOUBLE_EQ(fresh[i].width(), 2);
        EXPECT_DOUBLE_EQ(fresh[i].height(), 14.0 / 6.0);
    }
    waveform.setHasUsableTrack(true);
    waveform.setIsPlaying(false);
    // One call moves the ramp only part of the way to its target, so 40 calls bring it within the
    // 0.01 tolerance.
    for (int i = 0; i < 40; ++i)
        waveform.applyBands(spectrum.bands());
    // The paused heights are fixed shares of the full 14: 0.22, 0.42, 0.3, 0.5, 0.34 and 0.44.
    // They differ from bar to bar, so a paused waveform is not a flat row.
    const std::array<double, 6> idle = {3.08, 5.88, 4.2, 7, 4.76, 6.16};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(heights()[i], idle[i], 0.01);
    // Without a usable track the incoming bands are ignored: even full levels of 1 let the bars
    // sink to the smallest height.
    waveform.setHasUsableTrack(false);
    for (int i = 0; i < 40; ++i)
        waveform.applyBands({1, 1, 1, 1, 1, 1});
    for (double h : heights())
        EXPECT_NEAR(h, 14.0 / 6.0, 0.01);
    // Levels outside the range are clamped when drawn: 1.5 gives the full 14 and -1 the smallest
    // height. NaN is drawn at full height, so no rectangle gets an undefined size. In between, the
    // height is proportional: 0.5 gives 7.
    const auto extremes = TessaroLiveWaveformItem::barRects({1.5f, -1, std::nanf(""), 0.5f, 0, 1});
    EXPECT_DOUBLE_EQ(extremes[0].height(), 14);
    EXPECT_DOUBLE_EQ(extremes[0].y(), 3);
    EXPECT_DOUBLE_EQ(extremes[1].height(), 14.0 / 6.0);
    EXPECT_DOUBLE_EQ(extremes[2].height(), 14);
    EXPECT_DOUBLE_EQ(extremes[3].height(), 7);
}

TEST_F(MusicViews, ThePhaseKeepsMovingAfterDaysOfTicks)
{
    TessaroWaveSpectrumLiveModel spectrum{clock};
    // From 4,194,304 upward neighbouring floats are 0.5 apart, so adding 0.18 to 4.2 million
    // rounds back to the same number. The phase has to be wrapped before the step is lost,
    // otherwise the bars would freeze.
    spectrum.setPhase(4.2e6f); // where an unwrapped float phase stops growing by 0.18
    spectrum.tick();
    const auto first = spectrum.bands();
    spectrum.tick();
    EXPECT_NE(spectrum.bands(), first);
    EXPECT_LT(spectrum.phase(), TessaroWaveSpectrumLiveModel::phasePeriod);
    // At 0.18 a tick this covers about 18,000 radians, some 286 wraps of a 20 pi period, so the
    // levels are also checked at many points near a wrap. The condition is written so that a NaN
    // level fails it too.
    for (int i = 0; i < 100000; ++i) {
        spectrum.tick();
        for (float level : spectrum.bands())
            ASSERT_TRUE(level >= 0.05f && level <= 1.0f) << level;
    }
    // The wrap keeps the motion continuous: 20 pi is a period of both sines.
    const auto a = TessaroWaveSpectrumLiveModel::levels(1.0f);
    // The tolerance allows for float rounding, because adding the period to 1 does not give an
    // exact sum.
    const auto b = TessaroWaveSpectrumLiveModel::levels(1.0f + TessaroWaveSpectrumLiveModel::phasePeriod);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-4);
}

// Timers that come late: Qt's count whole milliseconds (a third of one late
// at 30 a second) and a busy main loop serves them later still.
class LateScheduler final : public Platform::Scheduler {
public:
    // The n-th task (from 0) runs `late(n)` after it was due.
    explicit LateScheduler(std::function<Platform::Duration(int)> late) : m_late(std::move(late)) {}
    Platform::ManualScheduler clock;
    // The time comes from the same clock that runs the tasks, so a task that runs late also sees
    // that it is late. The code under test can then shorten its next delay.
    Platform::MonotonicClock::time_point now() const override { return clock.now(); }
    Platform::WallClock::time_point wallNow() const override { return clock.wallNow(); }
    Platform::TaskHandle schedule(Platform::Duration delay, std::function<void()> work) override
    {
        // The extra delay is chosen at scheduling time, one number per call. The returned handle
        // is the inner clock's own, so cancelling works as usual.
        return clock.schedule(delay + m_late(m_count++), std::move(work));
    }

private:
    std::function<Platform::Duration(int)> m_late;
    int m_count = 0;
};

// The ticks must aim at fixed times rather than at one period after the last run. With every timer
// 20 ms late, the second way would give a period of 53.3 ms and 56 ticks in 3.02 s instead of 90.
// After a stall the missed ticks are dropped: 200 ms is six periods, and 90 - 6 = 84.
TEST(WaveSpectrumTicks, ThirtyASecondWhenTimersComeLateAndNoBurstAfterAStall)
{
    using namespace std::chrono_literals;
    using Platform::Duration;
    struct Case {
        const char* name;
        std::function<Duration(int)> late;
        int ticks; // within 3.02 s: ninety ticks are due by 3 s, with room for the lateness
    };
    const Case cases[] = {
        {"on time", [](int) { return Duration(0); }, 90},
        {"whole milliseconds", [](int) { return Duration(667us); }, 90},
        {"5 ms late", [](int) { return Duration(5ms); }, 90},
        {"20 ms late", [](int) { return Duration(20ms); }, 90},
        // The loop held up 200 ms once: the ticks due meanwhile are not made up.
        {"one stall", [](int n) { return n == 3 ? Duration(200ms) : Duration(0); }, 84},
    };
    for (const Case& c : cases) {
        LateScheduler scheduler(c.late);
        TessaroWaveSpectrumLiveModel spectrum{scheduler};
        int ticks = 0, mostInOneMillisecond = 0;
        // The signal stands for a tick, so counting it needs no access to the model's inside.
        QObject::connect(&spectrum, &TessaroWaveSpectrumLiveModel::bandsChanged, [&] { ++ticks; });
        spectrum.addClient();
        // Steps of 1 ms make a burst visible, as two ticks made up at once would fall into the
        // same step. The run ends at 3020 ms, just enough for the ninetieth tick, due at 3000, to
        // arrive 20 ms late.
        for (int ms = 0; ms < 3020; ++ms) {
            const int before = ticks;
            scheduler.clock.advance(1ms);
            mostInOneMillisecond = std::max(mostInOneMillisecond, ticks - before);
        }
        EXPECT_EQ(ticks, c.ticks) << c.name;
        EXPECT_EQ(mostInOneMillisecond, 1) << c.name;
        spectrum.removeClient();
    }
}

TEST_F(MusicViews, SneakPeekJoinsTitleAndArtistAndPlaysOnlyOnARelease)
{
    view = HalvanaTest::show("import Tessaro.Music\nTessaroMusicSneakPeekView {}", QSize(220, 30),
                             {{"songName", QStringLiteral("  Song\n")}, {"artistName", QStringLiteral("Artist")},
                              {"slotGeometry", QVariant::fromValue(compactGeometry())}});
    ASSERT_TRUE(view);
    EXPECT_EQ(view->root->property("displayText").toString(), QStringLiteral("Song  \u2022  Artist"));
    // The signal is declared in QML and has no C++ member to point to, so the spy finds it by its
    // text signature.
    QSignalSpy toggles(view->root.get(), SIGNAL(togglePlay()));
    QQuickItem* button = item("sneakPeekPlayPress");
    ASSERT_TRUE(button);
    const QPoint inside = centre(button).toPoint();
    QTest::mouseClick(view->window.get(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(toggles.count(), 1);
    // Pressed, then slid off: the button stays down, and the release elsewhere still plays.
    QTest::mousePress(view->window.get(), Qt::LeftButton, {}, inside);
    QTest::mouseMove(view->window.get(), QPoint(10, 15));
    // The press scale is animated, so the spring has to come to rest before 0.8 can be read. The
    // pointer is already far from the button then, which shows that leaving it does not release
    // it.
    motion().settle();
    EXPECT_NEAR(item("sneakPeekPlay")->scale(), 0.8, 0.01);
    QTest::mouseRelease(view->window.get(), Qt::LeftButton, {}, QPoint(10, 15));
    EXPECT_EQ(toggles.count(), 2);
    motion().settle();
    EXPECT_NEAR(item("sneakPeekPlay")->scale(), 1.0, 0.01);

    // Live matters only while playing, because a live stream is stopped and not paused. When
    // nothing plays, both rows show the play symbol.
    const struct {
        bool playing, live;
        const char* symbol;
    } symbols[] = {{false, false, "play.fill"}, {false, true, "play.fill"}, {true, false, "pause.fill"}, {true, true, "stop.fill"}};
    for (const auto& s : symbols) {
        view->root->setProperty("isPlaying", s.playing);
        view->root->setProperty("isLive", s.live);
        EXPECT_EQ(item("sneakPeekPlaySymbol")->property("symbol").toString().toStdString(), s.symbol);
    }
    // A blank artist drops the bullet along with the name. The reverse is not symmetrical: with an
    // empty title and an artist, the bullet stays in front of the artist.
    view->root->setProperty("artistName", QStringLiteral("   "));
    EXPECT_EQ(view->root->property("displayText").toString(), QStringLiteral("Song"));
    view->root->setProperty("songName", QString());
    view->root->setProperty("artistName", QStringLiteral("A"));
    EXPECT_EQ(view->root->property("displayText").toString(), QStringLiteral("  \u2022  A"));
}

TEST_F(MusicViews, PlayAndTransportFireOnAReleaseAnywhereAndCollapseOnRelease)
{
    const struct {
        const char* qml;
        // Both limits lie below the pressed scale of 0.9, so merely holding the button cannot
        // satisfy them. The play button has to collapse further than the transport buttons.
        double collapsedBelow; // scaleButton soon after the release
    } buttons[] = {
        {"TessaroMusicPlayButton {}", 0.75},
        {"TessaroMusicTransportButton { systemName: \"forward.fill\" }", 0.88},
        {"TessaroMusicTransportButton { systemName: \"backward.fill\" }", 0.88},
    };
    for (const auto& b : buttons) {
        view = HalvanaTest::show(QByteArray("import Tessaro.Music\n") + b.qml, QSize(120, 120));
        ASSERT_TRUE(view) << b.qml;
        QSignalSpy actions(view->root.get(), SIGNAL(action()));
        QTest::mousePress(view->window.get(), Qt::LeftButton, {}, QPoint(20, 20));
        motion().settle();
        EXPECT_NEAR(view->root->property("scaleButton").toDouble(), 0.9, 0.01) << b.qml;
        // Dragged off the button before the release.
        QTest::mouseMove(view->window.get(), QPoint(110, 110));
        QTest::mouseRelease(view->window.get(), Qt::LeftButton, {}, QPoint(110, 110));
        EXPECT_EQ(actions.count(), 1) << b.qml << ": a release anywhere fires";
        double lowest = 1;
        // The collapse is brief, so the scale is sampled at every sixtieth of a second over 0.2 s
        // and the lowest value kept. A single reading at the end could miss the dip.
        for (int i = 0; i < 12; ++i) {
            motion().advance(1.0 / 60.0);
            lowest = std::min(lowest, view->root->property("scaleButton").toDouble());
        }
        EXPECT_LT(lowest, b.collapsedBelow) << b.qml << ": the release collapse shows";
        // This wait is in real time because the restore hangs on a timer that the motion clock
        // does not drive. Settling before that timer fires would leave the button collapsed.
        QTest::qWait(200); // the play button's delayed restore
        motion().settle();
        EXPECT_NEAR(view->root->property("scaleButton").toDouble(), 1, 0.01) << b.qml;
        EXPECT_NEAR(view->root->property("opacityButton").toDouble(), 1, 0.01) << b.qml;
        EXPECT_NEAR(view->root->property("scaleImage").toDouble(), 1, 0.01) << b.qml;
    }
}

TEST_F(MusicViews, TheBarPreviewsWhileDraggedAndSeeksOnRelease)
{
    view = HalvanaTest::show("import Tessaro.Music\nTessaroMusicProgressBar { width: 230; height: 10 }", QSize(230, 10),
                             {{"duration", 100.0}, {"progress", 0.25}});
    ASSERT_TRUE(view);
    QSignalSpy previews(view->root.get(), SIGNAL(seekPreview(double)));
    QSignalSpy commits(view->root.get(), SIGNAL(seekCommit(double)));
    // The bar is 230 wide for 100 seconds, so x = 115 is 50 s. One pixel is about 0.43 s, which
    // the tolerance of 0.5 below covers.
    QTest::mousePress(view->window.get(), Qt::LeftButton, {}, QPoint(115, 5));
    EXPECT_TRUE(view->root->property("isDragging").toBool());
    QTest::mouseMove(view->window.get(), QPoint(400, 5)); // past the end
    QTest::mouseRelease(view->window.get(), Qt::LeftButton, {}, QPoint(400, 5));
    ASSERT_GE(previews.count(), 1);
    EXPECT_NEAR(previews.first().at(0).toDouble(), 50, 0.5);
    // x = 400 lies beyond the bar and is held to its end, so the preview and the commit both give
    // 100 and not 174.
    EXPECT_DOUBLE_EQ(previews.last().at(0).toDouble(), 100);
    ASSERT_EQ(commits.count(), 1);
    EXPECT_DOUBLE_EQ(commits.first().at(0).toDouble(), 100);
    EXPECT_FALSE(view->root->property("isDragging").toBool());

    QTest::mouseClick(view->window.get(), Qt::LeftButton, {}, QPoint(0, 5));
    EXPECT_DOUBLE_EQ(commits.last().at(0).toDouble(), 0);

    // With no length a position stands for no time, so a click must send neither a preview nor a
    // commit, and must not leave the bar in its dragging state.
    view->root->setProperty("duration", 0.0);
    const int before = previews.count() + commits.count();
    QTest::mouseClick(view->window.get(), Qt::LeftButton, {}, QPoint(100, 5));
    EXPECT_EQ(previews.count() + commits.count(), before);
    EXPECT_FALSE(view->root->property("isDragging").toBool());
}

TEST_F(MusicViews, TimeLabelsShrinkTogetherWhenHoursShow)
{
    model.setSource(TessaroMusicSource::spotify);
    model.setSongName(QStringLiteral("Long"));
    view = HalvanaTest::show("import Tessaro.Music\nTessaroMirelMusicView {}", kMusicLake,
                             {{"musicModel", QVariant::fromValue(&model)}});
    ASSERT_TRUE(view);
    EXPECT_NEAR(HalvanaTest::sceneRect(*item("musicTrackRow")).x(), 53.3, 0.01);
    EXPECT_NEAR(item("lakeTitle")->width(), 175.4, 0.01);
    // The size follows the elapsed label and applies to both: at 3605 s it shows hours and both
    // shrink to 9. At 12 s of 5400 only the length shows hours, and both stay at 10.
    const struct {
        double time, duration, size;
        const char *elapsed, *length;
    } cases[] = {{62, 185, 10, "1:02", "3:05"}, {3605, 5400, 9, "1:00:05", "1:30:00"}, {12, 5400, 10, "0:12", "1:30:00"}};
    for (const auto& c : cases) {
        model.setDuration(c.duration);
        model.setTime(c.time);
        for (const char* name : {"elapsedLabel", "durationLabel"})
            EXPECT_DOUBLE_EQ(item(name)->property("pixelSize").toDouble(), c.size) << name << " at " << c.time;
        EXPECT_EQ(item("elapsedLabel")->property("text").toString().toStdString(), c.elapsed);
        EXPECT_EQ(item("durationLabel")->property("text").toString().toStdString(), c.length);
    }
    // The play button answers at once; previous and next stay usable without a track.
    QTest::mouseClick(view->window.get(), Qt::LeftButton, {}, centre(item("playButton")).toPoint());
    EXPECT_TRUE(model.isPlaying());
    model.setSource(TessaroMusicSource::none);
    EXPECT_DOUBLE_EQ(item("nextButton")->opacity(), 0.5);
}

// How wide the cover's right edge is drawn (the left one lies at the
// window's edge): the pixels of the row through the cover's centre, from
// its centre to 16 past its right side, whose alpha lies between a tenth and
// nine tenths of the row's most opaque. A sharp edge is a pixel or two wide;
// a blur spreads it over about two deviations.
int edgeWidth(const QImage& image, const QRectF& cover)
{
    // The grabbed image is in device pixels while the cover's rectangle is in scene units, so
    // positions are multiplied by the ratio before pixels are read.
    const double dpr = image.devicePixelRatio();
    const int y = int(cover.center().y() * dpr);
    const int from = std::max(0, int(cover.center().x() * dpr));
    const int to = std::min(image.width() - 1, int((cover.right() + 16) * dpr));
    // The limits are relative to the most opaque pixel, so a cover that is partly faded is
    // measured like a solid one. With 255 as the maximum, alphas from 26 to 228 count as edge. A
    // fully transparent row gives 0.
    int most = 0;
    for (int x = from; x <= to; ++x)
        most = std::max(most, qAlpha(image.pixel(x, y)));
    int n = 0;
    for (int x = from; x <= to; ++x) {
        const int a = qAlpha(image.pixel(x, y));
        n += a > most / 10 && a < most * 9 / 10;
    }
    return n;
}

TEST_F(MusicViews, ANewTrackReplacesCoverAndTextsThroughABlurAndTheOldOneLeaves)
{
    model.setSource(TessaroMusicSource::spotify);
    model.setSongName(QStringLiteral("Old Song"));
    model.setArtistName(QStringLiteral("Old Artist"));
    view = HalvanaTest::show("import Tessaro.Music\nTessaroMirelMusicView {}", kMusicLake,
                             {{"musicModel", QVariant::fromValue(&model)}});
    ASSERT_TRUE(view);
    // The drawn tracks: their titles, how opaque they are, and whether a blurred copy shows.
    struct Shown {
        QString title;
        double opacity;
        bool blurred;
    };
    // Walks the item tree in child order and keeps the tracks that are visible, so a hidden one
    // does not count. The order is relied on below, where the old track is expected first and the
    // new one second.
    auto shown = [&] {
        std::vector<Shown> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
            if (i->objectName() == QLatin1String("musicTrack") && i->isVisible()) {
                QQuickItem* title = findItem(i, QStringLiteral("lakeTitle"));
                QQuickItem* blur = findItem(i, QStringLiteral("musicTrackBlur"));
                out.push_back({title ? title->property("text").toString() : QString(), i->opacity(),
                               blur && blur->isVisible() && blur->opacity() > 0.05});
            }
            for (QQuickItem* c : i->childItems())
                walk(c);
        };
        walk(view->root.get());
        return out;
    };
    motion().settle();
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].title, QStringLiteral("Old Song"));
    EXPECT_FALSE(shown()[0].blurred) << "the first track is shown without a transition";

    // A change of play state leaves the track's identity alone, so no second copy may appear, even
    // a moment into what would be the transition.
    model.setIsPlaying(!model.isPlaying()); // not a new track
    motion().advance(0.1);
    EXPECT_EQ(shown().size(), 1u);

    model.setSongName(QStringLiteral("New Song"));
    motion().advance(0.15);
    const auto during = shown();
    ASSERT_EQ(during.size(), 2u) << "the old track leaves while the new one comes";
    EXPECT_EQ(during[0].title, QStringLiteral("Old Song"));
    EXPECT_EQ(during[1].title, QStringLiteral("New Song"));
    for (const Shown& s : during) {
        // The bounds exclude both ends, so the frame is known to lie inside the transition, with
        // neither track fully shown nor gone.
        EXPECT_GT(s.opacity, 0.02) << s.title.toStdString();
        EXPECT_LT(s.opacity, 0.98) << s.title.toStdString();
        EXPECT_TRUE(s.blurred) << s.title.toStdString();
    }
    // What the blurred copies draw: a soft ring just outside the covers'
    // edges, which the same frame without the copies (or with a copy
    // blurred by radius 0) lacks.
    {
        std::vector<QQuickItem*> copies;
        QRectF covers;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
            if (i->objectName() == QLatin1String("musicTrackBlur"))
                copies.push_back(i);
            if (i->objectName() == QLatin1String("lakeArtwork") && i->isVisible())
                covers |= HalvanaTest::sceneRect(*i);
            for (QQuickItem* c : i->childItems())
                walk(c);
        };
        walk(view->root.get());
        // With no cover found the ring would surround nothing and the pixel counts would say
        // nothing about the blur.
        ASSERT_FALSE(covers.isEmpty());
        // Counts the visible pixels in a band from 1 to 6 outside the covers. Leaving out the
        // first pixel keeps a smoothed but sharp edge from being taken for blur.
        const auto ring = [&](const QImage& image) {
            const QRect outer = covers.toAlignedRect().adjusted(-6, -6, 6, 6).intersected(image.rect());
            const QRect inner = covers.toAlignedRect().adjusted(-1, -1, 1, 1);
            int n = 0;
            for (int y = outer.top(); y <= outer.bottom(); ++y)
                for (int x = outer.left(); x <= outer.right(); ++x)
                    n += !inner.contains(x, y) && qAlpha(image.pixel(x, y)) > 8;
            return n;
        };
        // The motion clock stands still from here to the second grab, so both images show the same
        // moment and differ only in the copies' opacity.
        view->renderFrame();
        view->renderFrame();
        const int blurred = ring(view->grab());
        for (QQuickItem* copy : copies)
            copy->setOpacity(0); // until the transition's next step
        view->renderFrame();
        const int plain = ring(view->grab());
        EXPECT_GT(blurred - plain, 80) << "the blurred copies draw no soft edge (" << blurred << " with them, " << plain
                                       << " without)";
    }
    motion().settle();
    const auto after = shown();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].title, QStringLiteral("New Song"));
    // The cover the new track shows is the model's.
    model.setArtwork(solid(Qt::green));
    // Two empty strings would also be equal, so the model must have a cover address before the
    // shown one is compared with it.
    ASSERT_FALSE(model.artworkSource().isEmpty());
    QQuickItem* shownTrack = nullptr;
    std::function<void(QQuickItem*)> visibleTrack = [&](QQuickItem* i) {
        if (i->objectName() == QLatin1String("musicTrack") && i->isVisible())
            shownTrack = i;
        for (QQuickItem* c : i->childItems())
            visibleTrack(c);
    };
    visibleTrack(view->root.get());
    ASSERT_TRUE(shownTrack);
    EXPECT_EQ(findItem(shownTrack, QStringLiteral("lakeArtwork"))->property("artworkSource").toString(), model.artworkSource());
    // The state was recorded before the cover was set, so these lines describe the track at rest
    // after its transition.
    EXPECT_NEAR(after[0].opacity, 1, 0.01);
    EXPECT_FALSE(after[0].blurred);
}

TEST_F(MusicViews, TheCoverPulsesOnATrackChangeOnly)
{
    model.setSource(TessaroMusicSource::appleMusic);
    model.setSongName(QStringLiteral("Song"));
    model.setArtwork(solid(Qt::blue));
    view = HalvanaTest::show("import Tessaro.Music\nTessaroMusicLiveActivityView {}", QSize(220, 32),
                             {{"musicModel", QVariant::fromValue(&model)}, {"geometry", QVariant::fromValue(compactGeometry())}});
    ASSERT_TRUE(view);
    QQuickItem* cover = item("compactCover");
    ASSERT_TRUE(cover);
    QQuickItem* artwork = item("compactArtwork");
    ASSERT_TRUE(artwork);
    // Draws the cover and measures its edge. The rectangle is read again each time, because the
    // cover's scale changes with the play state.
    auto soft = [&] {
        view->renderFrame();
        view->renderFrame(); // a blurred copy made this frame draws in the next
        const QImage image = view->grab();
        return edgeWidth(image, HalvanaTest::sceneRect(*cover));
    };
    // Waits out a pulse's second step (a timer of the view) and its spring.
    auto rest = [&] {
        QTest::qWait(300);
        motion().settle();
    };
    const int sharp = soft();
    EXPECT_LE(sharp, 2) << "a sharp cover";
    // By now a pulse started by the view's appearance would have softened the edge.
    motion().advance(0.12);
    EXPECT_LE(soft(), sharp + 2) << "appearing with a track does not pulse";
    // The rows run in order on one model, and each starts from what the row before it left. A
    // setter must therefore bring a new value: the source is still Apple Music when its row comes,
    // and the album gets one more letter. The new artwork is almost the same blue, so its own
    // colour does not disturb the edge measurement.
    const struct {
        const char* change;
        std::function<void()> apply;
        bool pulses;
    } cases[] = {
        {"play state", [&] { model.setIsPlaying(!model.isPlaying()); }, false},
        {"artwork", [&] { model.setArtwork(solid(QColor(0, 0, 250))); }, false},
        {"album", [&] { model.setAlbumName(model.albumName() + QLatin1Char('x')); }, true},
        {"source", [&] { model.setSource(TessaroMusicSource::spotify); }, true},
        {"artist", [&] { model.setArtistName(QStringLiteral("Another")); }, true},
    };
    for (const auto& c : cases) {
        rest();
        // Measured again for each row, since an earlier row may have changed the cover's size.
        const int before = soft();
        c.apply();
        const int settledAtOnce = soft();
        // The top of the pulse (its way back waits for a timer of the view).
        motion().advance(c.pulses ? 0.5 : 0.12);
        const int during = soft();
        if (c.pulses) {
            // The edge soft over at least one and a half deviations of a blur
            // of radius 5 (in the cover's points, as the slot scales them):
            // the sharp cover has faded under its blurred copy.
            const double deviation = 5 * HalvanaTest::sceneRect(*artwork).width() / artwork->width();
            EXPECT_GE(during, 1.5 * deviation) << c.change << ": the cover is drawn blurred (edge " << before << " before)";
            rest();
            EXPECT_LE(soft(), before + 2) << c.change << ": and sharp again";
        } else {
            // The first limit compares with the frame right after the change, so a new resting
            // size is not mistaken for a pulse. The second one demands a sharp edge in absolute
            // terms.
            EXPECT_LE(during, settledAtOnce + 2) << c.change;
            EXPECT_LE(during, 2) << c.change;
        }
    }
}

// The play button's "Pause" help at the lake's lower edge: drawn whole in a
// window of its own, the dark label, clear of the button and on the screen.
TEST_F(MusicViews, ThePlayButtonsHelpIsDrawnWholeBesideItAtTheLakesEdge)
{
    // A lake-like view whose lower edge is the button's.
    view = HalvanaTest::show("import QtQuick\nimport Tessaro.Music\nRectangle { color: 'black'; width: 120; height: 60; clip: true\n"
                             " TessaroMusicPlayButton { objectName: 'play'; x: 38; y: 16; isPlaying: true } }",
                             QSize(120, 60));
    ASSERT_TRUE(view);
    QQuickItem* button = item("play");
    ASSERT_TRUE(button);
    QTest::mouseMove(view->window.get(), centre(button).toPoint());
    QObject* help = nullptr;
    // Searches depth first for the item that has a tipWindow property, so the test depends neither
    // on the help's name nor on its place under the button.
    std::function<QObject*(QQuickItem*)> findHelp = [&](QQuickItem* i) -> QObject* {
        if (i->property("tipWindow").isValid())
            return i;
        for (QQuickItem* c : i->childItems())
            if (QObject* found = findHelp(c))
                return found;
        return nullptr;
    };
    help = findHelp(button);
    ASSERT_TRUE(help) << "no help on the play button";
    // The help appears after a delay in real time, so the event loop runs until it shows or three
    // seconds have passed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return help->property("showing").toBool(); }, 3000));
    auto* tip = help->property("tipWindow").value<QQuickWindow*>();
    ASSERT_TRUE(tip);
    // A window of its own is not subject to the clipping of the lake-like view, which would cut a
    // label drawn past its lower edge.
    EXPECT_NE(tip, view->window.get());
    QQuickItem* text = findItem(tip->contentItem(), QStringLiteral("toolTipText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("Pause"));
    EXPECT_GE(tip->width(), text->width() + 8) << "the label is cut";
    // The help window's geometry is in screen coordinates, so the button's rectangle is moved
    // there too before the two are compared.
    const QRect buttonOnScreen(view->window->mapToGlobal(HalvanaTest::sceneRect(*button).topLeft().toPoint()),
                               HalvanaTest::sceneRect(*button).size().toSize());
    EXPECT_FALSE(tip->geometry().intersects(buttonOnScreen));
    EXPECT_TRUE(tip->screen()->geometry().contains(tip->geometry()));
    if (const QByteArray folder = qgetenv("HALVANA_SCREENSHOT_DIR"); !folder.isEmpty()) {
        // Grabbing before the window is exposed could give an empty picture. This part runs only
        // when the variable names a folder.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tip));
        tip->grabWindow().save(QString::fromUtf8(folder) + QStringLiteral("/music-help.png"));
    }
    // The button starts at (38, 16), so this point is outside it and the help has to close by
    // itself.
    QTest::mouseMove(view->window.get(), QPoint(2, 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !help->property("showing").toBool(); }, 3000));
}

TEST(TessaroMusicSymbols, EverySymbolTheViewsDrawExists)
{
    // What the views' QML names, read from their sources, and what the view
    // values choose by case.
    QStringList names = HalvanaTest::symbolNamesInSources(QStringLiteral("Halvana_Tessaro/Music"), {QStringLiteral("*.qml")},
                                                          {QStringLiteral("TessaroMusicViewValues.symbolUrl")},
                                                          {QStringLiteral("systemName")});
    // Guards against a pass without content: if the sources were not found, the list would lack
    // these names and the check below would have little to look at.
    ASSERT_TRUE(names.contains("triangle.fill") && names.contains("backward.fill"))
        << "the sources were not read: " << names.join(' ').toStdString();
    // These symbols are chosen in C++ and may not appear as text in the QML, so they are added by
    // going through every combination of the two flags.
    for (const bool playing : {false, true}) {
        for (const bool live : {false, true})
            names << TessaroMusicViewValues::playSymbol(playing, live);
    }
    for (const auto source : {TessaroMusicSource::appleMusic, TessaroMusicSource::spotify, TessaroMusicSource::none})
        names << TessaroMusicViewValues::placeholderSymbol(source);
    for (const QString& name : names)
        EXPECT_TRUE(Platform::SymbolCatalog::contains(name)) << name.toStdString();
}

TEST(TessaroTransportTriangles, AStepSlidesThePairOnePlace)
{
    Platform::ManualScheduler clock;
    Platform::ScopedMainScheduler use(clock);
    TessaroTransportTriangles triangles;
    triangles.released();
    clock.advanceSeconds(0.1);
    ASSERT_EQ(triangles.triangles().size(), 3u);
    // During a step there are three triangles: the pair and a newcomer, added at the end with the
    // next free id. It takes the left place at -7 while number 1 moves out from the right to 24.
    EXPECT_EQ(triangles.triangles()[2].id, 2);
    EXPECT_EQ(triangles.triangles()[2].xOffset, -7);
    EXPECT_EQ(triangles.triangles()[1], (TessaroTransportTriangles::Triangle{1, 0, 24, 0.1})); // leaving
    triangles.released(); // a press while the step runs moves nothing more
    clock.advanceSeconds(0.2);
    // The leaving triangle is removed when the step is over, and number 0 now stands at 7, where
    // number 1 was. The next id is 3, which shows that the second release added nothing: another
    // step would have used up 3 as well.
    ASSERT_EQ(triangles.triangles().size(), 2u);
    EXPECT_EQ(triangles.triangles()[0], (TessaroTransportTriangles::Triangle{0, 1, 7, 1}));
    EXPECT_EQ(triangles.triangles()[1], (TessaroTransportTriangles::Triangle{2, 1, -7, 1}));
    EXPECT_EQ(triangles.nextTriangleID(), 3);
    clock.advanceSeconds(1);
    EXPECT_EQ(triangles.triangles().size(), 2u);

    TessaroTransportTriangles backward;
    // The direction is set before the step because it decides which side the newcomer takes.
    // Backward mirrors the forward case: it enters at 7 and the first triangle leaves to -24. The
    // offsets are read without advancing the clock, so the step sets them at once.
    backward.setForward(false);
    backward.step();
    EXPECT_EQ(backward.triangles()[2].xOffset, 7);
    EXPECT_EQ(backward.triangles()[0].xOffset, -24); // the left one leaves
    EXPECT_EQ(backward.triangles()[1].xOffset, -7);  // the right one moves left
}

} // namespace
