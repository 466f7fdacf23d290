#include "Halvana_Tessaro/NotchSurface/TessaroFramePacer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// Counts the update requests that reach the window, when they arrive.
class CountingWindow : public QWindow {
public:
    std::vector<qint64> deliveredAtMs;
    QElapsedTimer clock;

    CountingWindow() { clock.start(); }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            deliveredAtMs.push_back(clock.elapsed());
        return QWindow::event(event);
    }
};

void askForFrame(QWindow& window)
{
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&window, &request);
}

} // namespace

TEST(FramePacer, IntervalIsALittleUnderTheRefreshPeriod)
{
    struct Case {
        double refreshRate;
        nanoseconds interval;
    };
    const Case cases[] = {
        {60, 15ms},
        {120, 7500us},
        {144, 6250us},
        {500, 1800us},
        {2000, 1800us},                                     // no faster than 500 Hz
        {0, 15ms},                                          // a screen that does not say: 60 Hz
        {10, 15ms},                                         // nor one that says nonsense
        {std::numeric_limits<double>::quiet_NaN(), 15ms},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TessaroFramePacer::intervalFor(c.refreshRate), c.interval) << c.refreshRate;
}

TEST(FramePacer, AFrameWaitsOnlyForWhatIsLeftOfTheInterval)
{
    const TessaroFramePacer::Clock::time_point last{1s};
    struct Case {
        nanoseconds since;
        nanoseconds wait;
    };
    const Case cases[] = {
        {0ms, 15ms}, {10ms, 5ms}, {15ms, 0ms}, {40ms, 0ms},
        {-3ms, 0ms}, // a clock that went back holds nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(TessaroFramePacer::waitFor(last + c.since, last, 15ms), c.wait) << c.since.count();
}

TEST(FramePacer, RequestsInsideTheIntervalBecomeOneLaterFrameAndNoneIsLost)
{
    CountingWindow window;
    TessaroFramePacer pacer(window);
    const qint64 interval = duration_cast<milliseconds>(pacer.interval()).count();

    // After a pause a frame goes at once.
    askForFrame(window);
    ASSERT_EQ(window.deliveredAtMs.size(), 1u);

    // A motion's tick and the layers' own requests right after it: held,
    // then delivered once, an interval after the first frame.
    askForFrame(window);
    askForFrame(window);
    askForFrame(window);
    EXPECT_EQ(window.deliveredAtMs.size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.deliveredAtMs.size() == 2; }, 1000));
    EXPECT_GE(window.deliveredAtMs[1] - window.deliveredAtMs[0], interval - 1);
    QTest::qWait(int(3 * interval));
    EXPECT_EQ(window.deliveredAtMs.size(), 2u);

    // Once the interval is over, a request goes at once again.
    askForFrame(window);
    EXPECT_EQ(window.deliveredAtMs.size(), 3u);
}

TEST(FramePacer, ARequestCarriesAPromptThatCameShortlyBeforeIt)
{
    const TessaroFramePacer::Clock::time_point prompted{1s};
    struct Case {
        const char* name;
        std::optional<nanoseconds> since; // none: no prompt
        bool carries;
    };
    const Case cases[] = {
        {"at once", 0ns, true},
        {"Qt's own moment later", 5ms, true},
        {"a busy machine's later", 60ms, true},
        {"long after: another change's frame", 61ms, false},
        {"a clock that went back", -1ms, false},
        {"no prompt", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto at = prompted + c.since.value_or(0ns);
        const auto given = c.since ? std::optional(prompted) : std::nullopt;
        EXPECT_EQ(TessaroFramePacer::carriesPrompt(at, given, 15ms), c.carries) << c.name;
    }
}

// New content inside the interval after a motion's frame: drawn at once,
// and the motion's next frame keeps the interval from it.
TEST(FramePacer, APromptedRequestGoesAtOnceAndOnlyOnce)
{
    CountingWindow window;
    TessaroFramePacer pacer(window);
    const qint64 interval = duration_cast<milliseconds>(pacer.interval()).count();
    askForFrame(window);
    ASSERT_EQ(window.deliveredAtMs.size(), 1u);

    pacer.promptNext();
    askForFrame(window);
    ASSERT_EQ(window.deliveredAtMs.size(), 2u);

    // The prompt is spent: the motion's next request waits for the interval after the prompted frame.
    askForFrame(window);
    EXPECT_EQ(window.deliveredAtMs.size(), 2u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.deliveredAtMs.size() == 3; }, 1000));
    EXPECT_GE(window.deliveredAtMs[2] - window.deliveredAtMs[1], interval - 1);
}

// Without a compositor the panel's shape is its window mask, grown at every
// frame of a motion as the notch grows; the X server exposes what each growth
// uncovers. Those exposes are drawn by the motion's paced frames: no frame
// comes sooner than the interval after the one before.
TEST(FramePacer, ExposesOfAGrowingWindowShapeAreDrawnAtThePace)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs the xcb platform on an X display";
    QQuickWindow window;
    window.setColor(Qt::transparent);
    window.resize(400, 200);
    TessaroFramePacer pacer(window);
    int width = 20;
    window.setMask(QRegion(0, 0, width, 100));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Every frame (on the main thread, before its sync) grows the shape and
    // asks for the next, as a motion does.
    std::vector<qint64> framesAtMs;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&] {
        framesAtMs.push_back(clock.elapsed());
        if (width < 400) {
            width += 10;
            window.setMask(QRegion(0, 0, width, 100));
            window.update();
        }
    });
    window.update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return width >= 400; }, 10000));
    QTest::qWait(200);
    ASSERT_GE(framesAtMs.size(), 30u);
    const qint64 interval = duration_cast<milliseconds>(pacer.interval()).count();
    for (std::size_t i = 1; i < framesAtMs.size(); ++i)
        EXPECT_GE(framesAtMs[i] - framesAtMs[i - 1], interval - 1) << "frame " << i;
    // The last growth's expose still drew its frame, and then nothing more came.
    EXPECT_LE(framesAtMs.size(), 38u + 2u);
    const std::size_t settled = framesAtMs.size();
    QTest::qWait(200);
    EXPECT_EQ(framesAtMs.size(), settled);
}
