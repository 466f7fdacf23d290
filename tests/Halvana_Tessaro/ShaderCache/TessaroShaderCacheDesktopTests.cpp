/*
 * Checks the shader cache fill against a real X display, in two halves. One test runs the real
 * drawing program through the real launcher, polling the X window tree and comparing screen grabs
 * to show that nothing appears, then looks for cache folders in a temporary directory. The other
 * keeps the window and its first frame real but replaces the launcher and clock, so it can read
 * the arguments the fill would pass on without drawing anything.
 */
#include "Halvana_Tessaro/ShaderCache/TessaroShaderCacheFill.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "tests/support/DesktopTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>

#include <xcb/xcb.h>

namespace {

// The windows a user could see: mapped and viewable on the display.
std::set<xcb_window_t> viewableWindows(xcb_connection_t* connection)
{
    std::set<xcb_window_t> shown;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Holds windows whose children are still to be queried. The root starts the walk but is not
    // itself put in the result.
    std::vector<xcb_window_t> pending{root};
    while (!pending.empty()) {
        const xcb_window_t window = pending.back();
        pending.pop_back();
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        // Windows can vanish between being listed and being queried; the reply is then null and
        // that branch is skipped.
        if (!tree)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            auto* attributes =
                xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            // Only viewable children are descended into: X calls a window viewable only if all its
            // ancestors are mapped, so nothing is lost by leaving out the rest.
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
                shown.insert(children[i]);
                pending.push_back(children[i]);
            }
            // xcb replies belong to the caller. This one may be null, which free accepts.
            free(attributes);
        }
        free(tree);
    }
    return shown;
}

// Skips each test, with the reason, when the desktop is unavailable; a skip in SetUp keeps the
// test body from running.
class ShaderCacheDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto why = DesktopTest::unavailable())
            GTEST_SKIP() << why->toStdString();
    }
};

// The drawing process shows nothing at any moment (no window mapped, the
// screen unchanged), fills the shader caches it was given, and ends by itself
// with success.
TEST_F(ShaderCacheDesktop, TheDrawingProcessShowsNothingFillsTheCachesAndExits)
{
    QTemporaryDir cache;
    const QByteArray before = qgetenv("XDG_CACHE_HOME");
    // Must be set before the start, so that the program fills this empty folder and the folder
    // checks at the end speak only of its work.
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const auto shownBefore = viewableWindows(connection);
    const QRect screen(0, 0, 1920, 1080);
    const QImage screenBefore = DesktopTest::grab(screen);

    TessaroShaderCacheProcessLauncher launcher;
    // Stays -1 until the end is reported; atomic because the report can come from another thread.
    std::atomic<int> status{-1};
    ASSERT_FALSE(launcher.start(tessaroShaderCacheProgram(), {}, [&](int s, bool) { status = s; }));
    qputenv("XDG_CACHE_HOME", before);
    int polls = 0;
    std::set<xcb_window_t> appeared;
    // The timer starts in the first check of the condition. The loop ends when a status arrives or
    // after 120 seconds, in which case the status is still -1 and the check below fails.
    for (QElapsedTimer t; (t.isValid() || (t.start(), true)) && status.load() < 0 && t.elapsed() < 120000; ++polls) {
        for (const xcb_window_t w : viewableWindows(connection))
            if (!shownBefore.count(w))
                appeared.insert(w);
        QTest::qWait(10);
    }
    xcb_disconnect(connection);
    EXPECT_EQ(status.load(), 0);
    // An empty set of new windows means little unless the display was looked at several times
    // during the run.
    EXPECT_GT(polls, 3);
    EXPECT_TRUE(appeared.empty()) << appeared.size() << " windows shown while it drew";
    EXPECT_EQ(DesktopTest::grab(screen), screenBefore);
    const QDir folder(cache.path());
    EXPECT_FALSE(QDir(folder.filePath(QStringLiteral("mesa_shader_cache"))).isEmpty());
    EXPECT_FALSE(folder.entryList({QStringLiteral("qtshadercache-*")}, QDir::Dirs).isEmpty());
}

// Reports every start as successful and drops the end callback, so a started fill stays in its
// running state.
class RecordingLauncher final : public TessaroShaderCacheFill::Launcher {
public:
    std::optional<std::string> start(const std::string& program, const std::vector<std::string>& arguments,
                                     std::function<void(int, bool)>) override
    {
        programs.push_back(program);
        this->arguments = arguments;
        return std::nullopt;
    }
    std::vector<std::string> programs;
    std::vector<std::string> arguments;
};

// The driver and the window's GL configuration are read from its own context
// at its first frame (the drawing program draws in the same one): an OpenGL
// window's fill starts its delay after that frame.
TEST_F(ShaderCacheDesktop, TheFillReadsTheDriverAtTheWindowsFirstFrame)
{
    QTemporaryDir cache;
    Platform::ManualScheduler scheduler;
    RecordingLauncher launcher;
    TessaroShaderCacheFill fill(
        {launcher, scheduler, "/opt/halvana/draw", cache.filePath(QStringLiteral("stamp")).toStdString(), "1"});
    QQuickWindow window;
    QSurfaceFormat requested = QSurfaceFormat::defaultFormat();
    // Asks for 8 alpha bits so that the --alpha argument has a known value to be compared with.
    requested.setAlphaBufferSize(8);
    window.setFormat(requested);
    window.resize(200, 100);
    // Follows before the window is shown, so the first frame cannot be missed.
    fill.follow(window);
    QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
    window.show();
    ASSERT_TRUE(frames.wait(10000));
    if (window.rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL)
        GTEST_SKIP() << "not drawn with OpenGL here";
    // Runs what is already due without moving the clock, so the delay has not passed and the fill
    // still waits.
    scheduler.runReady();
    EXPECT_EQ(fill.state(), TessaroShaderCacheFill::State::waiting);
    scheduler.advance(TessaroShaderCacheFill::delay);
    EXPECT_EQ(launcher.programs, std::vector<std::string>{"/opt/halvana/draw"});
    EXPECT_EQ(fill.state(), TessaroShaderCacheFill::State::running);
    std::map<std::string, std::string> named;
    // Arguments come as name and value pairs: "--alpha", "8" becomes named["--alpha"] = "8". The i
    // + 1 bound leaves out a last name without a value.
    for (std::size_t i = 0; i + 1 < launcher.arguments.size(); i += 2)
        named[launcher.arguments[i]] = launcher.arguments[i + 1];
    // The context's own version (Mesa gives more than the 2.0 Qt asks for).
    EXPECT_GE(std::atof(named["--gl"].c_str()), 2.0) << named["--gl"];
    EXPECT_EQ(named["--alpha"], "8");
    for (const char* name : {"--profile", "--depth", "--stencil", "--samples"})
        EXPECT_TRUE(named.count(name)) << name;
}

} // namespace
