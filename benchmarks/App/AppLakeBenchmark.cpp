// The lake as a user meets it in the whole application (software GL):
// - BM_LakeEntrance/N: a click opens the plug-in's lake of N components; the
//   processor time of the process over the entrance, the frames drawn and the
//   longest of them; then a click closes it, and the longest main-thread stall
//   of the closing. The time is also split by thread (main, render, the
//   software rasterizer's) and by phase: the first 0.8 s (the outline's
//   motion) and the 1.2 s after (the lake at rest, its timers rolling).
//   The stand-in desktop under the notch runs in a process of its own, the
//   stall probe's thread is left out (probe_s) and posts nothing while the
//   event loop sleeps: all are the measurement's, and the bare panel carries
//   none.
// - BM_LakeAtRest/timers:0|1: the open 160-component lake left alone for 3 s,
//   its 39 rows with a timer each or with plain text, beside a bare panel
//   that shows what the lake shows (a process of its own, same run: its 39
//   clocks roll their changed digits once a second on the lake's spring,
//   drawn only as a glyph moves half a device pixel): processor time per
//   second, frames per second and the ratio.
// - BM_LakeEntrance also runs, in each iteration, the comparable bare panel: 600x320,
//   39 rolling clock rows (2-3 in view), growing over 0.8 s and then resting,
//   with the notch's outline and a soft shadow, for the same 2 s.
// - BM_BareFrames/content:0|1: a bare Qt Quick window of the panel's size,
//   drawing a frame at every vsync for 2 s, empty or with a lake-sized panel
//   of text: what frames alone cost on this machine's GL.
// - BM_LakePatchToScreen: a one-text patch inside the open 160-component lake,
//   from the write to the first changed screen, and the main thread's time per
//   patch beyond what the open lake takes at rest; then, the lake closed, the
//   same for the bare panel of the lake's size and list (its clocks rolling)
//   whose first row's text the same patch command sets, written on a socket
//   and read by its event loop (bare_*): p99, the changes over a frame and
//   the lake's p99 over the bare's.
// - BM_MemoryAfterUse: resident memory before and after 25 lake and 10 settings
//   window openings and closings, from the program at rest after its start
//   (its warm-up drawn) with a plug-in's activity shown.
// - BM_FirstUse/use:0|1|2|3: each first use in a fresh process of its own, on
//   a fresh home with empty shader caches (as a newcomer's machine is), left
//   idle after its start: the first hover (0); the first music activity to
//   appear and three later ones (1, named "music_sneak_peek" for the earlier
//   figures; a song that starts shows the compact activity, not the sneak
//   peek); the music sneak peek a hover over the playing activity opens, the
//   first and three later ones (3); the first plug-in activity and then the first lake,
//   beside the comparable bare panel (2): the longest frame and main-thread
//   stall of each, and the longest interval between two frames of the motion
//   (the springs and fades in flight) apart from those at rest.
// - BM_IdleResident: the installed program at rest beside a bare Qt Quick
//   window of the panel's size, each in a process of its own.
// Run under an X display and a session bus:
//   scripts/private-tmp dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX +render -noreset"
//     build/test/benchmarks/App/halvana-app-lake-benchmark
#include "AppHarness.h"
#include "ScreenWatcher.h"

#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchPanel.h"
#include "Platform/MediaPlayers/FakeMprisPlayer.h"
#include "Platform/Memory/MemoryRelease.h"

#include <QApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <utility>

Q_IMPORT_QML_PLUGIN(Tessaro_SettingsWindowPlugin)

using namespace AppBenchmark;

namespace {

void spin(int ms)
{
    spinUntil([] { return false; }, std::chrono::milliseconds(ms));
}

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
double processCpuSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// The process's processor time by kind of thread, from the scheduler's
// nanosecond counts (the tick counts of /proc are too coarse for a frame).
struct ThreadTimes {
    double main = 0, render = 0, rasterizer = 0, probe = 0, other = 0;

    static ThreadTimes now()
    {
        ThreadTimes t;
        const std::string self = std::to_string(::getpid());
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm"), schedstat(task.path() / "schedstat");
            std::string name;
            double nanoseconds = 0;
            std::getline(comm, name);
            schedstat >> nanoseconds;
            const double seconds = nanoseconds / 1e9;
            if (task.path().filename() == self)
                t.main += seconds;
            else if (name == "QSGRenderThread")
                t.render += seconds;
            else if (name.rfind("llvmpipe-", 0) == 0)
                t.rasterizer += seconds;
            else if (name == "stall-probe")
                t.probe += seconds;
            else
                t.other += seconds;
        }
        return t;
    }
    ThreadTimes operator-(const ThreadTimes& o) const
    {
        return {main - o.main, render - o.render, rasterizer - o.rasterizer, probe - o.probe, other - o.other};
    }
};

// Commands run off the main thread: the program's event loop keeps running
// meanwhile, and its stalls are its own.
void run(const std::string& command)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "%s failed\n", command.c_str());
        done = true;
    });
    spinUntil([&] { return done.load(); }, std::chrono::seconds(10));
    worker.join();
}

void pointer(QPoint at, bool click = false)
{
    run("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + (click ? " click 1" : ""));
}

// A lake of `count` components: a title, a progress bar, a button and a
// scroll list of rows (each an hstack of a status, a text and a timer).
// Without timers each row ends in a plain text of the timer's length.
std::string lakeOf(int count, const std::string& firstText, long request, bool timers = true)
{
    nlohmann::json rows = nlohmann::json::array();
    const nlohmann::json timer = {{"type", "timer"}, {"startDate", "2020-01-01T00:00:00Z"}, {"endDate", "2030-01-01T00:00:00Z"}};
    const nlohmann::json still = {{"type", "text"}, {"text", "61234:56:07"}};
    for (int i = 0; i < std::max(1, (count - 4) / 4); ++i)
        rows.push_back({{"type", "hstack"},
                        {"children",
                         {{{"type", "status"}, {"status", "success"}},
                          {{"type", "text"}, {"id", "t" + std::to_string(i)}, {"text", i == 0 ? firstText : "Row " + std::to_string(i)}},
                          timers ? timer : still}}});
    nlohmann::json lake = {
        {"title", {{"type", "text"}, {"text", "Builds"}}},
        {"content",
         {{{"type", "progress"}, {"value", 0.4}},
          {{"type", "button"}, {"shape", "roundedRect"}, {"title", "Run"}, {"actionID", "run"}},
          {{"type", "scroll"}, {"children", rows}}}}};
    return nlohmann::json{{"schemaVersion", 1}, {"requestID", "l" + std::to_string(request)}, {"type", "lake"}, {"lake", lake}}.dump();
}

std::string patchOf(const std::string& text, long request)
{
    return nlohmann::json{{"schemaVersion", 1},
                          {"requestID", "p" + std::to_string(request)},
                          {"type", "lakePatch"},
                          {"components", {{{"type", "text"}, {"id", "t0"}, {"text", text}}}}}
        .dump();
}

std::string stripOf(const char* type, const std::string& text, long request)
{
    return R"({"schemaVersion":1,"requestID":"u)" + std::to_string(request) + R"(","type":")" + type
        + R"(","activityID":"lake","title":"Build","priority":"normal","size":"normal","surfaces":{"compactLiveActivity":{"leftSlot":{"type":"image","source":"sfSymbol","systemImage":"hammer.fill","tint":"orange"},"rightSlot":{"type":"text","text":")"
        + text + R"("}},"sneakPeek":{"center":{"type":"text","text":"Compiling sources"}}}})";
}

// The frames a window draws: when each began and ended (render thread), and
// whether the window's animation clock had values in flight when the frame's
// animation step ran (main thread, before the frame's sync).
class FrameLog {
public:
    explicit FrameLog(QQuickWindow* window) : m_window(window)
    {
        if (QQuickItem* root = window->contentItem()->childItems().value(0))
            if (QQmlEngine* engine = qmlEngine(root))
                m_clock = TessaroAnimationClock::installedOn(*engine);
        m_animating = QObject::connect(window, &QQuickWindow::afterAnimating, window, [this] {
            std::lock_guard lock(m_mutex);
            m_moving = m_clock && m_clock->activeCount() > 0;
        }, Qt::DirectConnection);
        m_begin = QObject::connect(window, &QQuickWindow::beforeFrameBegin, window, [this] {
            std::lock_guard lock(m_mutex);
            m_started = Clock::now();
            m_startedMoving = m_moving;
        }, Qt::DirectConnection);
        m_end = QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] {
            std::lock_guard lock(m_mutex);
            const auto now = Clock::now();
            m_frames.push_back({m_started, now, m_startedMoving});
        }, Qt::DirectConnection);
    }
    ~FrameLog()
    {
        QObject::disconnect(m_animating);
        QObject::disconnect(m_begin);
        QObject::disconnect(m_end);
    }
    struct Frame {
        Clock::time_point begin, end;
        bool moving = false; // a step of a motion (not a content change at rest)
    };
    std::vector<Frame> frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_frames.clear();
    }

private:
    QQuickWindow* m_window;
    TessaroAnimationClock* m_clock = nullptr;
    QMetaObject::Connection m_animating, m_begin, m_end;
    std::mutex m_mutex;
    Clock::time_point m_started;
    bool m_moving = false, m_startedMoving = false;
    std::vector<Frame> m_frames;
};

// The main thread's longest wait for a posted event: a probe every 4 ms
// while the main thread is awake. While its event loop sleeps in poll no
// probe is posted (one would wake it: a probe every 4 ms woke an idle loop
// 250 times a second, a cost of the measurement's the bare panel has not).
class StallProbe {
public:
    StallProbe()
    {
        const std::string syscall = "/proc/self/task/" + std::to_string(::gettid()) + "/syscall";
        m_thread = std::thread([this, syscall] {
            // Apart from the program's threads in the split by thread.
            pthread_setname_np(pthread_self(), "stall-probe");
            while (m_running) {
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
                if (asleepInPoll(syscall))
                    continue;
                const auto posted = Clock::now();
                QMetaObject::invokeMethod(qApp, [this, posted] {
                    const double lag = std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
                    double seen = m_longest.load();
                    while (lag > seen && !m_longest.compare_exchange_weak(seen, lag)) {
                    }
                    if (lag >= seen)
                        m_longestAt = posted.time_since_epoch().count();
                }, Qt::QueuedConnection);
            }
        });
    }
    ~StallProbe()
    {
        m_running = false;
        m_thread.join();
    }
    double takeLongest() { return m_longest.exchange(0); }
    // When the longest wait began.
    Clock::time_point longestAt() const { return Clock::time_point(Clock::duration(m_longestAt.load())); }

private:
    // The thread waits in poll or ppoll (x86-64's numbers), as an idle event loop does.
    static bool asleepInPoll(const std::string& syscall)
    {
        std::ifstream file(syscall);
        std::string number;
        file >> number;
        return number == "7" || number == "271";
    }
    std::atomic<bool> m_running{true};
    std::atomic<double> m_longest{0};
    std::atomic<Clock::rep> m_longestAt{0};
    std::thread m_thread;
};

// The figures of one stretch of frames: how many, the longest frame (from its
// start on the render thread to its swap) and the longest gap between two
// swaps while the motion ran (gaps over 250 ms are pauses, not frames); split
// too into the gaps between two frames of a motion (the springs and fades in
// flight) and between two frames at rest (content that changes by itself,
// such as a waveform's ticks).
struct FrameFigures {
    int count = 0;
    double longestFrameMs = 0;
    double longestGapMs = 0;
    int motionFrames = 0;
    double longestMotionGapMs = 0;
    double longestRestGapMs = 0;
    double medianRestGapMs = 0;
};

FrameFigures figuresOf(const std::vector<FrameLog::Frame>& frames)
{
    FrameFigures f;
    f.count = int(frames.size());
    std::vector<double> restGaps;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        f.longestFrameMs = std::max(f.longestFrameMs, std::chrono::duration<double, std::milli>(frames[i].end - frames[i].begin).count());
        f.motionFrames += frames[i].moving ? 1 : 0;
        if (i > 0) {
            const double gap = std::chrono::duration<double, std::milli>(frames[i].end - frames[i - 1].end).count();
            if (gap < 250)
                f.longestGapMs = std::max(f.longestGapMs, gap);
            if (frames[i].moving && frames[i - 1].moving)
                f.longestMotionGapMs = std::max(f.longestMotionGapMs, gap);
            else if (!frames[i].moving && !frames[i - 1].moving && gap < 250)
                restGaps.push_back(gap);
        }
    }
    if (!restGaps.empty()) {
        f.longestRestGapMs = percentile(restGaps, 1.0);
        f.medianRestGapMs = percentile(restGaps, 0.5);
    }
    return f;
}

// HALVANA_LAKE_FRAME_LOG set: each frame's start and swap, in ms after `from`, on the error stream (for a look
// at where the time goes; the figures are the same).
void logFrames(const char* what, const std::vector<FrameLog::Frame>& frames, Clock::time_point from)
{
    if (qEnvironmentVariableIsEmpty("HALVANA_LAKE_FRAME_LOG"))
        return;
    const auto ms = [&](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - from).count(); };
    std::string line = std::string(what) + " frames (start/swap ms after the click):";
    for (const auto& f : frames)
        line += " " + std::to_string(int(std::lround(ms(f.begin)))) + "/" + std::to_string(int(std::lround(ms(f.end))));
    std::fprintf(stderr, "%s\n", line.c_str());
}

// One text changed `samples` times through `send(i)` at a plug-in's
// permitted rate (about 9 a second, off the 60 Hz grid), each timed from the
// write to the first changed pixel of `area` on the screen, while the event
// loop runs; and the main thread's time over each stretch with a change and
// over as long a stretch at rest just before it (timers and frames run in
// both). The lake and its bare panel are measured by this one loop.
struct PatchFigures {
    std::vector<double> millis, withPatch, atRest;
    int missed = 0;

    std::map<std::string, double> counters() const
    {
        // A frame at 60 Hz, with a little room for the screen's read.
        const auto overFrame = std::count_if(millis.begin(), millis.end(), [](double ms) { return ms > 18.7; });
        return {// What a patch adds to the main thread's time (medians: a timer's tick falls in few stretches).
                {"main_thread_ms_per_patch", 1000 * (percentile(withPatch, 0.5) - percentile(atRest, 0.5))},
                {"main_thread_ms_at_rest", 1000 * percentile(atRest, 0.5)},
                {"p50_ms", percentile(millis, 0.5)},
                {"p99_ms", percentile(millis, 0.99)},
                {"max_ms", percentile(millis, 1.0)},
                {"over_frame", double(overFrame)},
                {"no_change", double(missed)}};
    }
};

template <class Send>
PatchFigures timePatches(ScreenWatcher& watcher, const QRect& area, long samples, FrameLog& log, Send&& send)
{
    PatchFigures f;
    clockid_t mainThread{};
    pthread_getcpuclockid(pthread_self(), &mainThread);
    // HALVANA_FRAME_TRACE: each change over a frame (or over the ms it gives) with the frames drawn
    // meanwhile, on standard error.
    const bool trace = qEnvironmentVariableIsSet("HALVANA_FRAME_TRACE");
    bool given = false;
    const int tracedMs = qEnvironmentVariableIntValue("HALVANA_FRAME_TRACE", &given);
    const double traced = given ? tracedMs : 18.7;
    std::atomic<bool> done{false};
    std::thread measure([&] {
        for (long i = 1; i <= samples; ++i) {
            const auto rest = std::chrono::milliseconds(110 + (i % 7));
            const double restStarted = cpuSeconds(mainThread);
            std::this_thread::sleep_for(rest);
            f.atRest.push_back(cpuSeconds(mainThread) - restStarted);
            const std::uint64_t before = watcher.sample(area);
            const double patchStarted = cpuSeconds(mainThread);
            log.clear();
            const auto sent = Clock::now();
            send(i);
            if (const auto took = timeUntilChange(watcher, area, before, sent, std::chrono::milliseconds(500))) {
                const double ms = std::chrono::duration<double, std::milli>(*took).count();
                f.millis.push_back(ms);
                if (trace && ms > traced) {
                    std::string line = "trace patch " + std::to_string(i) + " " + std::to_string(ms) + " ms; frames (start/swap ms after the write):";
                    const auto after = [&](Clock::time_point t) { return std::to_string(std::chrono::duration<double, std::milli>(t - sent).count()).substr(0, 5); };
                    for (const auto& frame : log.frames())
                        line += " " + after(frame.begin) + "/" + after(frame.end);
                    std::fprintf(stderr, "%s\n", line.c_str());
                }
            } else {
                ++f.missed;
            }
            std::this_thread::sleep_until(sent + rest);
            f.withPatch.push_back(cpuSeconds(mainThread) - patchStarted);
        }
        done = true;
    });
    spinUntil([&] { return done.load(); }, std::chrono::minutes(3));
    measure.join();
    return f;
}

// The application, one plug-in connection (the installed plug-in that
// declares a lake) and its activity's place on the screen.
struct Session {
    std::optional<DesktopProcess> desktop;
    std::unique_ptr<RealApplication> app;
    int fd = -1;
    std::thread drain;
    long request = 0;
    QPoint strip;

    Session()
    {
        desktop.emplace();
        spin(300);
        app = std::make_unique<RealApplication>();
        spinUntil([&] { return app->isListening(); }, std::chrono::seconds(5));
        spin(800);
        fd = connectTo(app->socketPath());
        drain = std::thread([fd = fd] {
            char buffer[65536];
            std::string inbox;
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
                inbox.append(buffer, std::size_t(n));
                takeFrames(inbox, [](std::string_view payload) {
                    if (payload.find("\"ok\":false") != std::string_view::npos)
                        std::fprintf(stderr, "refused: %.*s\n", int(std::min<std::size_t>(payload.size(), 300)), payload.data());
                });
            }
        });
        pointer({100, 900});
    }
    ~Session()
    {
        ::shutdown(fd, SHUT_RDWR);
        drain.join();
        ::close(fd);
    }
    void send(const std::string& message) { writeAll(fd, frame(message)); }

    // Shows the activity and finds its strip on the screen.
    bool showActivity()
    {
        send(stripOf("create", "50%", ++request));
        spin(1500);
        ScreenWatcher watcher;
        const QRect area = locateChange(watcher, app->band(), [&](int k) { send(stripOf("update", k ? "11%" : "88%", ++request)); },
                                        [] { spin(600); });
        if (area.isEmpty())
            return false;
        strip = area.center();
        return true;
    }
    // A click on the activity opens its lake; a click on the open lake's top closes it.
    void click() { pointer(strip, true); pointer({100, 900}); }
};

std::map<std::string, double> runChild(const QStringList& arguments, int timeoutMs,
                                       const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The bare panel's patches: each the lake's patch command, written on a
// socket and read by the event loop, which sets the first row's text.
int barePatches(QQuickView& view, FrameLog& log, long patches)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 1;
    std::string inbox;
    QSocketNotifier reader(fds[0], QSocketNotifier::Read);
    QObject::connect(&reader, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            inbox.append(buffer, std::size_t(n));
        takeFrames(inbox, [&](std::string_view payload) {
            const auto patch = nlohmann::json::parse(payload);
            view.rootObject()->setProperty("firstText", QString::fromStdString(patch["components"][0]["text"].get<std::string>()));
        });
    });
    long request = 0;
    const auto send = [&](long i) { writeAll(fds[1], frame(patchOf(i % 2 ? "1111" : "8888", ++request))); };
    ScreenWatcher watcher;
    const QRect area = locateChange(watcher, view.geometry(), [&](int k) { send(k); }, [] { spin(400); });
    if (area.isEmpty()) {
        std::printf("error=1\n");
        return 1;
    }
    for (const auto& [name, value] : timePatches(watcher, area, patches, log, send).counters())
        std::printf("%s=%.3f\n", name.c_str(), value);
    std::fflush(stdout);
    ::close(fds[0]);
    ::close(fds[1]);
    return 0;
}

// The bare panel a lake is measured against, doing what the lake shows: a
// black 600x320 panel (a title, a progress bar, a button) over a list of 39
// rows, each a status dot, a name and a clock, with the lake's 2-3 rows in
// view. The clocks change once a second together; each changed digit slides
// up from 0.6 of a line below and fades in while the old one leaves above,
// on a critically damped spring of response 0.5 s, moved only when a glyph
// would be drawn half a device pixel from where it was and ended under half
// a pixel of travel. Resting: shown open, measured for 3 s. Entrance: it
// grows from 200x32 over 0.8 s (out-cubic) and then rests, measured for 2 s
// from the start of the motion, drawn as the notch is: an antialiased
// outline with concave top corners and a rounded bottom, over a soft black
// shadow. Patches: shown open, its first row's text changed `patches` times
// through a socket, as a plug-in's patch comes, and timed as the lake's.
// Prints "name=value" lines.
int barePanelChild(bool entrance, long patches = 0)
{
    QTemporaryDir dir(QStringLiteral("/tmp/hvbarepanel-XXXXXX"));
    QFile qml(dir.filePath(QStringLiteral("Panel.qml")));
    qml.open(QIODevice::WriteOnly);
    qml.write(R"(import QtQuick
Item {
    id: root
    property bool open: false
    property bool outline: false
    readonly property real lineHeight: 17
    readonly property real travel: 0.6 * lineHeight
    function elapsed() {
        const s = Math.floor((Date.now() - Date.UTC(2020, 0, 1)) / 1000)
        const two = n => (n < 10 ? "0" : "") + n
        return Math.floor(s / 3600) + ":" + two(Math.floor(s / 60) % 60) + ":" + two(s % 60)
    }
    property string clock: elapsed()
    property string previous: clock
    property string firstText: "Row 0"
    // The roll's travel left, in points, as drawn (0 at rest).
    property real rollLeft: 0
    property real started: 0
    Timer {
        interval: 1000; running: true; repeat: true
        onTriggered: { root.previous = root.clock; root.clock = root.elapsed(); root.started = Date.now(); root.rollLeft = root.travel; spring.start() }
    }
    Timer {
        id: spring
        interval: 16; repeat: true
        onTriggered: {
            const omega = 2 * Math.PI / 0.5, t = (Date.now() - root.started) / 1000
            const remaining = root.travel * (1 + omega * t) * Math.exp(-omega * t)
            const ratio = Screen.devicePixelRatio
            if (remaining * ratio < 0.5) { root.rollLeft = 0; root.previous = root.clock; stop() }
            else if (Math.abs(remaining - root.rollLeft) * ratio >= 0.5) root.rollLeft = remaining
        }
    }
    Item {
        id: panel
        x: (parent.width - width) / 2; width: root.open ? 600 : 200; height: root.open ? 320 : 32
        Behavior on width { NumberAnimation { duration: 800; easing.type: Easing.OutCubic } }
        Behavior on height { NumberAnimation { duration: 800; easing.type: Easing.OutCubic } }
        // The soft shadow: rings round the outline, fainter outwards (only
        // their bands are drawn, as a shadow's texture is only round the edge).
        Repeater {
            model: root.outline ? 6 : 0
            Rectangle {
                x: 8 - index * 2; y: -4; width: panel.width - 16 + index * 4; height: panel.height + 6 + index * 2
                radius: 26 + index * 2; color: "transparent"; antialiasing: true
                border.width: 2; border.color: Qt.rgba(0, 0, 0, 0.35 - index * 0.05)
            }
        }
        Rectangle { anchors.fill: parent; visible: !root.outline; radius: 24; color: "black" }
        // The outline: a body with rounded, antialiased bottom corners, its
        // top squared, and a concave corner flaring out at each top end (an
        // antialiased ring's inner edge, clipped to the corner's square).
        Item {
            anchors.fill: parent; visible: root.outline
            Rectangle { x: 10; width: parent.width - 20; height: parent.height; radius: 24; color: "black"; antialiasing: true }
            Rectangle { x: 10; width: parent.width - 20; height: 24; color: "black" }
            Repeater {
                model: 2
                Item {
                    x: index === 0 ? 0 : panel.width - 10; width: 10; height: 10; clip: true
                    Rectangle {
                        x: (index === 0 ? 0 : 10) - width / 2; y: 10 - height / 2
                        width: 32; height: width; radius: width / 2
                        color: "transparent"; border.color: "black"; border.width: 6
                        antialiasing: true
                    }
                }
            }
        }
        Item {
            anchors.fill: parent; anchors.margins: 24; clip: true
            Text { id: title; color: "white"; font.pixelSize: 15; font.bold: true; text: "Builds" }
            Rectangle { id: bar; y: 28; width: parent.width; height: 6; radius: 3; color: "#333"
                Rectangle { width: parent.width * 0.4; height: parent.height; radius: 3; color: "#0a84ff" } }
            Rectangle { id: button; y: 44; width: 80; height: 28; radius: 8; color: "#2c2c2e"
                Text { anchors.centerIn: parent; color: "white"; text: "Run" } }
            ListView {
                y: 84; width: parent.width; height: 2.5 * 22; model: 39; interactive: false; cacheBuffer: 0
                delegate: Row {
                    height: 22; spacing: 8
                    Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 8; height: 8; radius: 4; color: "#30d158" }
                    Text { width: 300; color: "white"; text: index === 0 ? root.firstText : "Row " + index }
                    Row {
                        Repeater {
                            model: root.clock.length
                            Item {
                                readonly property bool rolls: root.rollLeft > 0 && root.previous[index] !== root.clock[index]
                                width: 9; height: root.lineHeight; clip: true
                                Text { x: 0; width: 9; horizontalAlignment: Text.AlignHCenter; color: "white"; text: root.clock[index]
                                       y: parent.rolls ? root.rollLeft : 0; opacity: parent.rolls ? 1 - root.rollLeft / root.travel : 1 }
                                Text { x: 0; width: 9; horizontalAlignment: Text.AlignHCenter; color: "white"; visible: parent.rolls
                                       text: root.previous[index] ?? ""; y: root.rollLeft - root.travel; opacity: root.rollLeft / root.travel }
                            }
                        }
                    }
                }
            }
        }
    }
}
)");
    qml.close();
    QQuickView view;
    view.setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setAlphaBufferSize(8);
    view.setFormat(format);
    view.setColor(Qt::transparent);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl::fromLocalFile(qml.fileName()));
    if (!entrance)
        view.rootObject()->setProperty("open", true);
    view.rootObject()->setProperty("outline", entrance);
    view.resize(TessaroNotchPanel::width, TessaroNotchPanel::height);
    view.show();
    spin(1500);
    FrameLog log(&view);
    if (patches > 0)
        return barePatches(view, log, patches);
    const double before = processCpuSeconds();
    const ThreadTimes threadsBefore = ThreadTimes::now();
    if (entrance) {
        view.rootObject()->setProperty("open", true);
        spin(800);
        const std::size_t motionFrames = log.frames().size();
        const double motionCpu = processCpuSeconds() - before;
        std::printf("motion_cpu_s=%.4f\nmotion_frames=%d\n", motionCpu, int(motionFrames));
        spin(1200);
    } else {
        spin(3000);
    }
    const ThreadTimes t = ThreadTimes::now() - threadsBefore;
    const FrameFigures f = figuresOf(log.frames());
    // HALVANA_BARE_PANEL_SHOT=path: the bare panel as it ends, for a look (after the figures' times).
    if (const char* shot = std::getenv("HALVANA_BARE_PANEL_SHOT"))
        view.grabWindow().save(QString::fromLocal8Bit(shot));
    std::printf("cpu_s=%.4f\nframes=%d\nlongest_frame_ms=%.1f\nmain_s=%.4f\nrender_s=%.4f\nraster_s=%.4f\n",
                processCpuSeconds() - before, f.count, f.longestFrameMs, t.main, t.render, t.rasterizer);
    std::fflush(stdout);
    return 0;
}

std::map<std::string, double> barePanel(bool entrance)
{
    return runChild({entrance ? QStringLiteral("--bare-panel-entrance") : QStringLiteral("--bare-panel-rest")}, 30000);
}

Session* session = nullptr;

int threadCount()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.substr(8).c_str());
    return 0;
}

double megabytes(long kilobytes) { return double(kilobytes) / 1024.0; }

void BM_LakeEntrance(benchmark::State& state)
{
    Session& s = *session;
    const int components = int(state.range(0));
    s.send(lakeOf(components, "Row 0", ++s.request));
    spin(400);
    FrameLog log(s.app->window());
    StallProbe probe;
    std::vector<double> cpu, longestFrame, longestGap, stalls, stallTimes, counts, motion, closing, closingTimes;
    // By phase: the outline's motion (the first 0.8 s) and the lake at rest.
    std::map<std::string, std::vector<double>> split;
    for (auto _ : state) {
        log.clear();
        probe.takeLongest();
        const double before = processCpuSeconds();
        const ThreadTimes threadsBefore = ThreadTimes::now();
        const auto clicked = Clock::now();
        s.click();
        // HALVANA_LAKE_FADE_SHOT=path: the screen this many ms after the first click, mid-entrance, for a look
        // (HALVANA_LAKE_FADE_SHOT_MS, 120 unless given; the run's figures are then not a measure).
        if (const char* shot = std::getenv("HALVANA_LAKE_FADE_SHOT"); shot && cpu.empty()) {
            const char* after = std::getenv("HALVANA_LAKE_FADE_SHOT_MS");
            spinUntil([] { return false; }, std::chrono::milliseconds(after ? std::atoi(after) : 120));
            run("import -window root " + std::string(shot) + "-" + std::to_string(components) + ".png");
        }
        spinUntil([&] { return Clock::now() - clicked >= std::chrono::milliseconds(800); }, std::chrono::milliseconds(800));
        const double atRest = processCpuSeconds();
        const ThreadTimes threadsAtRest = ThreadTimes::now();
        const std::size_t motionFrames = log.frames().size();
        spin(1200);
        const double end = processCpuSeconds();
        const ThreadTimes moving = threadsAtRest - threadsBefore, resting = ThreadTimes::now() - threadsAtRest;
        // Less the stall probe's own thread: the measurement's, not the
        // program's (the bare panel has none); its figure is probe_s.
        cpu.push_back(end - before - moving.probe - resting.probe);
        split["motion_cpu_s"].push_back(atRest - before - moving.probe);
        split["motion_frames"].push_back(double(motionFrames));
        split["motion_main_s"].push_back(moving.main);
        split["motion_render_s"].push_back(moving.render);
        split["motion_raster_s"].push_back(moving.rasterizer);
        split["rest_cpu_s"].push_back(cpu.back() - split["motion_cpu_s"].back());
        split["rest_frames"].push_back(double(log.frames().size() - motionFrames));
        split["rest_main_s"].push_back(resting.main);
        split["rest_render_s"].push_back(resting.render);
        split["rest_raster_s"].push_back(resting.rasterizer);
        split["probe_s"].push_back(moving.probe + resting.probe);
        // HALVANA_LAKE_SHOT=path: the screen with the first open lake at rest, for a look.
        if (const char* shot = std::getenv("HALVANA_LAKE_SHOT"); shot && cpu.size() == 1)
            run("import -window root " + std::string(shot) + "-" + std::to_string(components) + ".png");
        const auto frames = log.frames();
        logFrames("entrance", frames, clicked);
        const FrameFigures f = figuresOf(frames);
        motion.push_back(frames.empty() ? 0 : std::chrono::duration<double, std::milli>(frames.back().end - clicked).count());
        longestFrame.push_back(f.longestFrameMs);
        longestGap.push_back(f.longestGapMs);
        counts.push_back(f.count);
        stallTimes.push_back(std::chrono::duration<double, std::milli>(probe.longestAt() - clicked).count());
        stalls.push_back(probe.takeLongest());
        state.SetIterationTime(cpu.back());
        const auto closed = Clock::now();
        s.click();
        spin(1500);
        closingTimes.push_back(std::chrono::duration<double, std::milli>(probe.longestAt() - closed).count());
        closing.push_back(probe.takeLongest());
        // The comparable bare panel, between two openings (the lake closed).
        const auto bare = barePanel(true);
        split["bare_cpu_s"].push_back(bare.count("cpu_s") ? bare.at("cpu_s") : 0);
        split["bare_motion_cpu_s"].push_back(bare.count("motion_cpu_s") ? bare.at("motion_cpu_s") : 0);
        split["bare_motion_frames"].push_back(bare.count("motion_frames") ? bare.at("motion_frames") : 0);
        split["bare_longest_frame_ms"].push_back(bare.count("longest_frame_ms") ? bare.at("longest_frame_ms") : 0);
        spin(300);
    }
    state.counters["cpu_s_per_opening"] = percentile(cpu, 0.5);
    for (const auto& [name, values] : split)
        state.counters[name] = percentile(values, 0.5);
    const auto perFrame = [&](const char* cpuName, const char* framesName) {
        const double frames = percentile(split[framesName], 0.5);
        return frames > 0 ? 1000 * percentile(split[cpuName], 0.5) / frames : 0;
    };
    state.counters["motion_cpu_ms_per_frame"] = perFrame("motion_cpu_s", "motion_frames");
    state.counters["bare_motion_cpu_ms_per_frame"] = perFrame("bare_motion_cpu_s", "bare_motion_frames");
    const double bareCpu = percentile(split["bare_cpu_s"], 0.5);
    state.counters["ratio_to_bare"] = bareCpu > 0 ? percentile(cpu, 0.5) / bareCpu : 0;
    state.counters["frames"] = percentile(counts, 0.5);
    state.counters["last_frame_ms"] = percentile(motion, 0.5);
    state.counters["longest_frame_ms"] = percentile(longestFrame, 1.0);
    state.counters["longest_gap_ms"] = percentile(longestGap, 1.0);
    state.counters["longest_stall_ms"] = percentile(stalls, 1.0);
    // How long after the click the longest stall began.
    const auto worst = std::max_element(stalls.begin(), stalls.end()) - stalls.begin();
    state.counters["longest_stall_after_click_ms"] = stallTimes.empty() ? 0 : stallTimes[std::size_t(worst)];
    // The same for the click that closes the lake and the 1.5 s after it.
    state.counters["closing_stall_ms"] = percentile(closing, 1.0);
    const auto worstClosing = std::max_element(closing.begin(), closing.end()) - closing.begin();
    state.counters["closing_stall_after_click_ms"] = closingTimes.empty() ? 0 : closingTimes[std::size_t(worstClosing)];
}

// The open lake left alone: its timers tick once a second (or it has none).
void BM_LakeAtRest(benchmark::State& state)
{
    Session& s = *session;
    const bool timers = state.range(0) != 0;
    s.send(lakeOf(160, "Row 0", ++s.request, timers));
    spin(400);
    FrameLog log(s.app->window());
    std::map<std::string, std::vector<double>> figures;
    for (auto _ : state) {
        s.click();
        spin(2000);
        log.clear();
        const double before = processCpuSeconds();
        const ThreadTimes threadsBefore = ThreadTimes::now();
        spin(3000);
        const double cpu = processCpuSeconds() - before;
        const ThreadTimes t = ThreadTimes::now() - threadsBefore;
        const FrameFigures f = figuresOf(log.frames());
        state.SetIterationTime(cpu);
        figures["cpu_ms_per_s"].push_back(1000 * cpu / 3);
        figures["frames_per_s"].push_back(f.count / 3.0);
        figures["main_ms_per_s"].push_back(1000 * t.main / 3);
        figures["render_ms_per_s"].push_back(1000 * t.render / 3);
        figures["raster_ms_per_s"].push_back(1000 * t.rasterizer / 3);
        s.click();
        spin(1500);
        const auto bare = barePanel(false);
        figures["bare_cpu_ms_per_s"].push_back(bare.count("cpu_s") ? 1000 * bare.at("cpu_s") / 3 : 0);
        figures["bare_frames_per_s"].push_back(bare.count("frames") ? bare.at("frames") / 3 : 0);
    }
    for (const auto& [name, values] : figures)
        state.counters[name] = percentile(values, 0.5);
    const double bare = percentile(figures["bare_cpu_ms_per_s"], 0.5);
    state.counters["ratio_to_bare"] = bare > 0 ? percentile(figures["cpu_ms_per_s"], 0.5) / bare : 0;
}

void BM_LakePatchToScreen(benchmark::State& state)
{
    Session& s = *session;
    s.send(lakeOf(160, "Row 0", ++s.request));
    spin(400);
    s.click();
    spin(2000);
    ScreenWatcher watcher;
    const QRect area = locateChange(watcher, s.app->band(), [&](int k) { s.send(patchOf(k ? "1111" : "8888", ++s.request)); },
                                    [] { spin(400); });
    if (area.isEmpty()) {
        state.SkipWithError("the patch changes nothing on screen");
        s.click();
        spin(1500);
        return;
    }
    const long samples = state.max_iterations;
    FrameLog log(s.app->window());
    const PatchFigures lake = timePatches(watcher, area, samples, log, [&](long i) { s.send(patchOf(i % 2 ? "1111" : "8888", ++s.request)); });
    for (auto _ : state) {
        // The samples ran beside the event loop; one iteration per sample.
    }
    s.click();
    spin(1500);
    // The bare panel's one text through the same write, with the lake closed.
    const auto bare = runChild({QStringLiteral("--bare-panel-patch"), QString::number(samples)}, 120000);
    for (const auto& [name, value] : lake.counters())
        state.counters[name] = value;
    for (const auto& [name, value] : bare)
        state.counters["bare_" + name] = value;
    state.counters["p99_over_bare_ms"] = lake.counters().at("p99_ms") - (bare.count("p99_ms") ? bare.at("p99_ms") : 0);
}

void BM_MemoryAfterUse(benchmark::State& state)
{
    Session& s = *session;
    s.send(lakeOf(160, "Row 0", ++s.request));
    // At rest: the start-up's warm-up has drawn and what it left was given back.
    spin(3000);
    for (auto _ : state) {
        const long start = residentKilobytes();
        state.counters["windows_at_start"] = double(QGuiApplication::allWindows().size());
        state.counters["threads_at_start"] = double(threadCount());
        long afterFirst = 0;
        for (int i = 0; i < 25; ++i) {
            s.click();
            spin(1200);
            s.click();
            spin(i == 0 ? 2500 : 900);
            if (i == 0)
                afterFirst = residentKilobytes();
        }
        spin(2000);
        const long afterLakes = residentKilobytes();
        long afterFirstSettings = 0;
        for (int i = 0; i < 10; ++i) {
            // From inside the event loop, as a user's menu choice and close
            // arrive (what they defer runs in that loop).
            QTimer::singleShot(0, [&] { s.app->delegate().openSettings(); });
            spin(1200);
            QTimer::singleShot(0, [] {
                for (QWindow* w : QGuiApplication::topLevelWindows())
                    if (w->isVisible() && w->title() != QStringLiteral("Halvana Tessaro") && qobject_cast<QQuickWindow*>(w))
                        w->close();
            });
            spin(600);
            // The first window loads what every later one shares (Controls, its style).
            if (i == 0) {
                spin(2000);
                afterFirstSettings = residentKilobytes();
            }
        }
        spin(2000);
        const long afterSettings = residentKilobytes();
        state.SetIterationTime(1);
        state.counters["start_MiB"] = megabytes(start);
        state.counters["kept_after_first_lake_MiB"] = megabytes(afterFirst - start);
        state.counters["kept_after_lakes_MiB"] = megabytes(afterLakes - start);
        state.counters["kept_after_settings_MiB"] = megabytes(afterSettings - afterLakes);
        state.counters["kept_after_first_settings_MiB"] = megabytes(afterFirstSettings - afterLakes);
        state.counters["kept_by_settings_2_to_10_MiB"] = megabytes(afterSettings - afterFirstSettings);
        state.counters["kept_MiB"] = megabytes(afterSettings - start);
        // What a closed window would leave: windows and threads alive.
        state.counters["windows"] = double(QGuiApplication::allWindows().size());
        state.counters["threads"] = double(threadCount());
    }
}

// One first use, in a fresh process (see main): 0 the first hover, 1 the
// first music activity to appear and three later ones, 2 the first plug-in
// activity and then the first lake, 3 the first music sneak peek a hover opens
// and three later ones. Prints "name=value" lines.
int firstUseChild(int use)
{
    Session s;
    Platform::FakeMprisPlayer player(QStringLiteral("org.mpris.MediaPlayer2.lakebench"));
    // A user's pause after the start: whatever is prepared while idle is ready.
    spin(4000);
    FrameLog log(s.app->window());
    StallProbe probe;
    auto report = [&](const std::string& name) {
        const FrameFigures f = figuresOf(log.frames());
        std::printf("%s_frame_ms=%.1f\n%s_gap_ms=%.1f\n%s_stall_ms=%.1f\n", name.c_str(), f.longestFrameMs, name.c_str(),
                    f.longestGapMs, name.c_str(), probe.takeLongest());
        // HALVANA_FRAME_TRACE: every frame of the stretch on standard error (begin, swap, whether it moved).
        if (qEnvironmentVariableIsSet("HALVANA_FRAME_TRACE")) {
            const auto frames = log.frames();
            for (const auto& fr : frames)
                std::fprintf(stderr, "trace %s %.2f %.2f %d\n", name.c_str(),
                             std::chrono::duration<double, std::milli>(fr.begin - frames[0].begin).count(),
                             std::chrono::duration<double, std::milli>(fr.end - frames[0].begin).count(), int(fr.moving));
        }
        // The motion's own pace apart from what changes at rest (the music's waveform ticks 30 times a second).
        std::printf("%s_motion_frames=%d\n%s_motion_gap_ms=%.1f\n%s_rest_gap_ms=%.1f\n%s_rest_median_gap_ms=%.1f\n",
                    name.c_str(), f.motionFrames, name.c_str(), f.longestMotionGapMs, name.c_str(), f.longestRestGapMs,
                    name.c_str(), f.medianRestGapMs);
        log.clear();
    };
    probe.takeLongest();
    log.clear();
    if (use == 0) {
        // Over the idle notch.
        const QRect band = s.app->band();
        pointer({band.center().x(), band.top() + 8});
        spin(1500);
        report("hover");
    } else if (use == 1) {
        // A player that starts playing, then plays other songs after pauses.
        const char* titles[] = {"First Song", "Second Song", "Third Song", "Fourth Song"};
        for (int i = 0; i < 4; ++i) {
            player.status = QStringLiteral("Playing");
            player.title = QString::fromLatin1(titles[i]);
            player.announce();
            spin(2500);
            const char* names[] = {"music_sneak_peek", "later_music_sneak_peek_one", "later_music_sneak_peek_two",
                                   "later_music_sneak_peek_three"};
            report(names[i]);
            player.status = QStringLiteral("Paused");
            player.announce();
            spin(4000);
            log.clear();
            probe.takeLongest();
        }
    } else if (use == 3) {
        // The music sneak peek as a user opens it: the pointer over the playing
        // compact activity, then away, four times.
        player.status = QStringLiteral("Playing");
        player.title = QStringLiteral("First Song");
        player.announce();
        spin(3000);
        log.clear();
        probe.takeLongest();
        const QRect band = s.app->band();
        const char* names[] = {"hover_music_sneak_peek", "later_hover_music_sneak_peek_one",
                               "later_hover_music_sneak_peek_two", "later_hover_music_sneak_peek_three"};
        for (int i = 0; i < 4; ++i) {
            pointer({band.center().x(), band.top() + 12});
            // HALVANA_SNEAK_PEEK_SHOT=path: the screen during the first later sneak peek, mid-motion
            // (HALVANA_SNEAK_PEEK_SHOT_MS after the pointer came, 250 unless given) and at rest, for a
            // look (the run's figures are then not a measure).
            if (const char* shot = std::getenv("HALVANA_SNEAK_PEEK_SHOT"); shot && i == 1) {
                const char* after = std::getenv("HALVANA_SNEAK_PEEK_SHOT_MS");
                const auto came = Clock::now();
                spin(after ? std::atoi(after) : 250);
                run("import -window root " + std::string(shot) + "-moving.png");
                spinUntil([&] { return Clock::now() - came >= std::chrono::milliseconds(1400); }, std::chrono::milliseconds(1400));
                run("import -window root " + std::string(shot) + "-rest.png");
            } else {
                spin(1500);
            }
            report(names[i]);
            pointer({100, 900});
            spin(2000);
            log.clear();
            probe.takeLongest();
        }
    } else {
        if (!s.showActivity()) {
            std::printf("error=no activity on screen\n");
            return 1;
        }
        report("plugin_activity");
        s.send(lakeOf(160, "Row 0", ++s.request));
        spin(600);
        log.clear();
        probe.takeLongest();
        const double before = processCpuSeconds();
        const ThreadTimes threadsBefore = ThreadTimes::now();
        const auto clicked = Clock::now();
        s.click();
        spinUntil([&] { return Clock::now() - clicked >= std::chrono::milliseconds(2000); }, std::chrono::milliseconds(2000));
        // The stall probe's own thread is the measurement's, not the program's.
        const double probe = (ThreadTimes::now() - threadsBefore).probe;
        std::printf("lake_cpu_s=%.4f\nlake_probe_s=%.4f\nlake_frames=%d\n", processCpuSeconds() - before - probe, probe,
                    int(log.frames().size()));
        logFrames("first lake", log.frames(), clicked);
        report("lake");
    }
    std::fflush(stdout);
    std::_Exit(0);
}

std::map<std::string, double> runChild(const QStringList& arguments, int timeoutMs, const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(timeoutMs);
    std::map<std::string, double> figures;
    std::istringstream lines(child.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(lines, line);)
        if (const auto at = line.find('='); at != std::string::npos && at > 0
            && line.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == at)
            figures[line.substr(0, at)] = std::atof(line.substr(at + 1).c_str());
    return figures;
}

void BM_FirstUse(benchmark::State& state)
{
    for (auto _ : state) {
        // A newcomer's home: no shader cache of Mesa's or Qt's, nor the stamp
        // of an earlier filling (a warm cache hid a 186 ms first frame).
        QTemporaryDir home(QStringLiteral("/tmp/hvfirstuse-XXXXXX"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.remove(QStringLiteral("MESA_SHADER_CACHE_DIR"));
        environment.remove(QStringLiteral("MESA_GLSL_CACHE_DIR"));
        const auto figures = runChild({QStringLiteral("--first-use"), QString::number(state.range(0))}, 60000, environment);
        if (figures.empty()) {
            state.SkipWithError("the first-use run gave no figures");
            return;
        }
        state.SetIterationTime(1);
        for (const auto& [name, value] : figures)
            state.counters[name] = value;
        // The first lake beside the comparable bare panel's entrance.
        if (figures.count("lake_cpu_s")) {
            const auto bare = barePanel(true);
            const double bareCpu = bare.count("cpu_s") ? bare.at("cpu_s") : 0;
            state.counters["bare_cpu_s"] = bareCpu;
            state.counters["lake_ratio_to_bare"] = bareCpu > 0 ? figures.at("lake_cpu_s") / bareCpu : 0;
        }
    }
}

long residentOf(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.substr(6).c_str());
    return 0;
}

// A process's resident size after `settleMs` at rest.
long restingResident(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment, int settleMs)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(program, arguments);
    if (!child.waitForStarted())
        return 0;
    spin(settleMs);
    const long resident = residentOf(child.processId());
    child.terminate();
    if (!child.waitForFinished(5000))
        child.kill();
    child.waitForFinished(2000);
    return resident;
}

void BM_IdleResident(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir home(QStringLiteral("/tmp/hvlakeidle-XXXXXX"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        QDir().mkpath(home.filePath(QStringLiteral("config/Halvana")));
        QFile ini(home.filePath(QStringLiteral("config/Halvana/Halvana Tessaro.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write("[General]\ntessaroOnboardingCompletedKey=@ByteArray(b1)\n");
        ini.close();
        const long app = restingResident(QStringLiteral(HALVANA_APP_PATH), {}, environment, 8000);
        const long bare = restingResident(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-window")},
                                          QProcessEnvironment::systemEnvironment(), 8000);
        state.SetIterationTime(1);
        state.counters["app_MiB"] = megabytes(app);
        state.counters["bare_MiB"] = megabytes(bare);
        state.counters["ratio"] = bare ? double(app) / double(bare) : 0;
    }
}

// The bare window drawing a frame at every vsync for 2 s: with `content`, a
// lake-sized black panel with 40 rows of text, and a bar that moves along its
// bottom; without, the bar alone. Prints "name=value" lines.
int bareFramesChild(bool content)
{
    QTemporaryDir dir(QStringLiteral("/tmp/hvbareframes-XXXXXX"));
    QFile qml(dir.filePath(QStringLiteral("Frames.qml")));
    qml.open(QIODevice::WriteOnly);
    qml.write(content ? R"(import QtQuick
Item {
    Rectangle {
        x: (parent.width - width) / 2; width: 600; height: 320; radius: 24; color: "black"; clip: true
        Column { x: 24; y: 16; Repeater { model: 40; Text { color: "white"; text: "Row " + index + "   1234:56:07" } } }
        Rectangle {
            y: parent.height - 12; width: 80; height: 4; radius: 2; color: "orange"
            NumberAnimation on x { from: 0; to: 520; duration: 1000; loops: Animation.Infinite }
        }
    }
}
)"
                      : R"(import QtQuick
Item {
    Rectangle {
        width: 8; height: 4; color: "orange"
        NumberAnimation on x { from: 0; to: 520; duration: 1000; loops: Animation.Infinite }
    }
}
)");
    qml.close();
    QQuickView view;
    view.setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setAlphaBufferSize(8);
    view.setFormat(format);
    view.setColor(Qt::transparent);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl::fromLocalFile(qml.fileName()));
    view.resize(TessaroNotchPanel::width, TessaroNotchPanel::height);
    view.show();
    spin(1500);
    FrameLog log(&view);
    const double before = processCpuSeconds();
    const ThreadTimes threadsBefore = ThreadTimes::now();
    spin(2000);
    const ThreadTimes t = ThreadTimes::now() - threadsBefore;
    std::printf("cpu_s=%.4f\nframes=%d\nmain_s=%.4f\nrender_s=%.4f\nraster_s=%.4f\n", processCpuSeconds() - before,
                int(log.frames().size()), t.main, t.render, t.rasterizer);
    std::fflush(stdout);
    return 0;
}

void BM_BareFrames(benchmark::State& state)
{
    std::map<std::string, std::vector<double>> figures;
    for (auto _ : state) {
        const auto run = runChild({state.range(0) ? QStringLiteral("--bare-frames") : QStringLiteral("--bare-empty-frames")}, 30000);
        if (run.empty()) {
            state.SkipWithError("the bare window gave no figures");
            return;
        }
        state.SetIterationTime(run.at("cpu_s"));
        for (const auto& [name, value] : run)
            figures[name].push_back(value);
    }
    for (const auto& [name, values] : figures)
        state.counters[name] = percentile(values, 0.5);
    if (!figures["frames"].empty() && percentile(figures["frames"], 0.5) > 0)
        state.counters["cpu_ms_per_frame"] = 1000 * percentile(figures["cpu_s"], 0.5) / percentile(figures["frames"], 0.5);
}

// A bare Qt Quick window of the panel's size, transparent, at the top centre.
int bareWindowChild()
{
    const auto view = showBareWindow(QSize(TessaroNotchPanel::width, TessaroNotchPanel::height));
    return qApp->exec();
}

BENCHMARK(BM_LakeEntrance)->Arg(10)->Arg(40)->Arg(160)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LakeAtRest)->ArgName("timers")->Arg(1)->Arg(0)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LakePatchToScreen)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryAfterUse)->Iterations(1)->UseManualTime();
BENCHMARK(BM_FirstUse)->ArgName("use")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->UseManualTime();
BENCHMARK(BM_IdleResident)->Iterations(1)->UseManualTime();
BENCHMARK(BM_BareFrames)->ArgName("content")->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // The bare frames draw with as many rasterizer threads as the panel.
    if (mode != QStringLiteral("--bare-window")) {
        TessaroNotchPanel::prepareSoftwareRendering();
        Platform::MemoryRelease::prepareAllocator();
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (mode == QStringLiteral("--bare-window"))
        return bareWindowChild();
    if (mode == QStringLiteral("--desktop"))
        return desktopChild();
    if (mode == QStringLiteral("--first-use"))
        return firstUseChild(argc > 2 ? std::atoi(argv[2]) : 2);
    if (mode == QStringLiteral("--bare-panel-rest") || mode == QStringLiteral("--bare-panel-entrance"))
        return barePanelChild(mode == QStringLiteral("--bare-panel-entrance"));
    if (mode == QStringLiteral("--bare-panel-patch"))
        return barePanelChild(false, argc > 2 ? std::atol(argv[2]) : 100);
    if (mode == QStringLiteral("--bare-frames") || mode == QStringLiteral("--bare-empty-frames"))
        return bareFramesChild(mode == QStringLiteral("--bare-frames"));
    // The in-process cases share one application; the others start their own
    // processes (read before the benchmark library takes its flags out).
    bool inProcess = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--benchmark_filter=", 0) == 0 && a.find("Lake") == std::string::npos && a.find("Memory") == std::string::npos)
            inProcess = false;
    }
    benchmark::Initialize(&argc, argv);
    std::optional<Session> shared;
    if (inProcess) {
        shared.emplace();
        if (!shared->showActivity()) {
            std::fprintf(stderr, "the activity shows nothing on screen\n");
            return 1;
        }
        session = &*shared;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    // The application's objects may still be busy; the figures are out.
    std::_Exit(0);
}
