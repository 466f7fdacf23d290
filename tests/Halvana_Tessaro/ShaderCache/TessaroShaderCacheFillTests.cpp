#include "Halvana_Tessaro/ShaderCache/TessaroShaderCacheFill.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "tests/support/LogRecording.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

const std::string driver = "llvmpipe (LLVM 15.0.6, 256 bits); 4.5 (Compatibility Profile) Mesa 22.3.6";

// Records the starts; the test ends each one as it likes.
class FakeLauncher final : public TessaroShaderCacheFill::Launcher {
public:
    std::optional<std::string> start(const std::string& program, const std::vector<std::string>& arguments,
                                     std::function<void(int, bool)> ended) override
    {
        programs.push_back(program);
        this->arguments = arguments;
        this->ended = std::move(ended);
        return failure;
    }
    std::vector<std::string> programs;
    std::vector<std::string> arguments;
    std::function<void(int, bool)> ended;
    std::optional<std::string> failure;
};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Fixture {
    QTemporaryDir dir;
    Platform::ManualScheduler scheduler;
    FakeLauncher launcher;
    fs::path stamp() const { return fs::path(dir.path().toStdString()) / "cache" / "shader-cache-filled"; }
    std::unique_ptr<TessaroShaderCacheFill> make(const std::string& version = "1.4")
    {
        return std::make_unique<TessaroShaderCacheFill>(
            TessaroShaderCacheFill::Services{launcher, scheduler, "/opt/halvana/draw", stamp(), version});
    }
    void writeStamp(const std::string& text)
    {
        fs::create_directories(stamp().parent_path());
        std::ofstream(stamp()) << text;
    }
};

using State = TessaroShaderCacheFill::State;

struct DecisionCase {
    const char* name;
    std::optional<std::string> stamp; // none: no stamp file
    std::string driver;
    bool runs;
};

class Decision : public ::testing::TestWithParam<DecisionCase> {};

// The caches are filled once per program version and driver: a stamp for
// both skips it, a stamp for another version or driver (an update, a new
// Mesa, another GPU) or none runs it; a window not drawn with OpenGL has no
// shader caches to fill.
TEST_P(Decision, RunsOnlyWhenTheStampIsNotForThisVersionAndDriver)
{
    const DecisionCase& c = GetParam();
    Fixture f;
    if (c.stamp)
        f.writeStamp(*c.stamp);
    auto fill = f.make();
    fill->driverKnown(c.driver, {"--gl", "4.5"});
    // Nothing starts before the delay after the first frame.
    f.scheduler.advance(TessaroShaderCacheFill::delay - Platform::seconds(0.01));
    EXPECT_TRUE(f.launcher.programs.empty());
    f.scheduler.advance(Platform::seconds(0.02));
    if (!c.runs) {
        EXPECT_TRUE(f.launcher.programs.empty());
        EXPECT_EQ(fill->state(), State::skipped);
        return;
    }
    ASSERT_EQ(f.launcher.programs, std::vector<std::string>{"/opt/halvana/draw"});
    EXPECT_EQ(f.launcher.arguments, (std::vector<std::string>{"--gl", "4.5"}));
    EXPECT_EQ(fill->state(), State::running);
}

INSTANTIATE_TEST_SUITE_P(
    ShaderCacheFill, Decision,
    ::testing::Values(DecisionCase{"NoStamp", std::nullopt, driver, true},
                      DecisionCase{"StampForThisVersionAndDriver", TessaroShaderCacheFill::stampText("1.4", driver), driver, false},
                      DecisionCase{"StampForAnotherDriver",
                                   TessaroShaderCacheFill::stampText("1.4", "llvmpipe (LLVM 15.0.6, 256 bits); 4.5 Mesa 23.0.1"),
                                   driver, true},
                      DecisionCase{"StampForAnotherVersion", TessaroShaderCacheFill::stampText("1.3", driver), driver, true},
                      DecisionCase{"UnreadableStamp", std::string(8192, 'x'), driver, true},
                      DecisionCase{"NotOpenGL", std::nullopt, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A fill that ends well leaves the stamp, and the next start skips it; it
// runs at most once per start, whatever the windows and frames.
TEST(ShaderCacheFill, AFillEndingWellStampsTheCachesAndTheNextStartSkipsIt)
{
    Fixture f;
    {
        auto fill = f.make();
        QSignalSpy finished(fill.get(), &TessaroShaderCacheFill::finished);
        fill->driverKnown(driver);
        fill->driverKnown(driver);
        f.scheduler.advance(TessaroShaderCacheFill::delay);
        ASSERT_EQ(f.launcher.programs.size(), 1u);
        EXPECT_FALSE(fs::exists(f.stamp()));
        std::thread([ended = f.launcher.ended] { ended(0, false); }).join(); // from the process's waiting thread
        EXPECT_EQ(fill->state(), State::running);
        f.scheduler.runReady();
        EXPECT_EQ(fill->state(), State::filled);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(readFile(f.stamp()), TessaroShaderCacheFill::stampText("1.4", driver));
        fill->driverKnown(driver);
        f.scheduler.advance(Platform::seconds(60));
        EXPECT_EQ(f.launcher.programs.size(), 1u);
    }
    auto next = f.make();
    next->driverKnown(driver);
    f.scheduler.advance(Platform::seconds(60));
    EXPECT_EQ(f.launcher.programs.size(), 1u);
    EXPECT_EQ(next->state(), State::skipped);
}

// A process that crashes, fails or cannot start changes nothing for the user:
// one line in the log, no stamp (the next start tries again), nothing else
// run again in this start.
TEST(ShaderCacheFill, AFailedFillIsLoggedOnceAndLeavesNoStamp)
{
    struct Case {
        std::optional<std::string> startFailure;
        int status;
        bool bySignal;
        const char* logged;
    };
    for (const Case& c : {Case{std::nullopt, 11, true, "shader cache fill stopped by signal SIGSEGV (segmentation fault)"},
                          Case{std::nullopt, 11, false, "shader cache fill exited with status 11"},
                          Case{std::nullopt, 4, false, "shader cache fill exited with status 4"},
                          Case{std::string("could not start /opt/halvana/draw: No such file"), 0, false, "did not start"}}) {
        SCOPED_TRACE(c.logged);
        LogRecording log;
        Fixture f;
        f.launcher.failure = c.startFailure;
        auto fill = f.make();
        QSignalSpy finished(fill.get(), &TessaroShaderCacheFill::finished);
        fill->driverKnown(driver);
        f.scheduler.advance(TessaroShaderCacheFill::delay);
        if (!c.startFailure) {
            f.launcher.ended(c.status, c.bySignal);
            f.scheduler.runReady();
        }
        f.scheduler.advance(Platform::seconds(60));
        EXPECT_EQ(fill->state(), State::failed);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(fs::exists(f.stamp()));
        EXPECT_EQ(f.launcher.programs.size(), 1u);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(c.logged), std::string::npos) << log.lines()[0];
    }
}

// An end that comes after the fill is gone (the application quit) reaches nobody.
TEST(ShaderCacheFill, AnEndAfterTheFillIsGoneIsDropped)
{
    Fixture f;
    auto fill = f.make();
    fill->driverKnown(driver);
    f.scheduler.advance(TessaroShaderCacheFill::delay);
    fill.reset();
    f.launcher.ended(0, false);
    f.scheduler.runReady();
    EXPECT_FALSE(fs::exists(f.stamp()));
}

// The real launcher starts the program niced to the lowest priority, with no
// session bus it could reach and none of the program's notch declarations
// (which name screens it does not have), without waiting; its status comes back.
TEST(ShaderCacheProcessLauncher, StartsTheProgramNicedWithoutABusAndReportsItsEnd)
{
    ::setenv("HALVANA_TESSARO_NOTCH", "HDMI-9:32:180", 1);
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const fs::path script = folder / "draw";
    std::ofstream(script) << "#!/bin/sh\nread x < " << (folder / "gate").string() << "\nnice > " << (folder / "nice").string()
                          << "\necho \"$DBUS_SESSION_BUS_ADDRESS\" > " << (folder / "bus").string()
                          << "\necho \"${HALVANA_TESSARO_NOTCH-unset}\" > " << (folder / "notch").string() << "\nexit 3\n";
    ::chmod(script.c_str(), 0700);
    ::mkfifo((folder / "gate").c_str(), 0600);
    TessaroShaderCacheProcessLauncher launcher;
    std::atomic<int> status{-1};
    // Returns while the program still waits at its gate.
    ASSERT_FALSE(launcher.start(script.string(), {}, [&](int s, bool) { status = s; }));
    EXPECT_EQ(status.load(), -1);
    std::ofstream(folder / "gate") << "go\n";
    for (int i = 0; i < 1000 && status.load() < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(status.load(), 3);
    EXPECT_EQ(std::stoi(readFile(folder / "nice")), std::min(19, ::getpriority(PRIO_PROCESS, 0) + 19));
    EXPECT_EQ(readFile(folder / "bus"), "unix:path=/nonexistent\n");
    EXPECT_EQ(readFile(folder / "notch"), "unset\n");
    ::unsetenv("HALVANA_TESSARO_NOTCH");

    EXPECT_TRUE(launcher.start((folder / "absent").string(), {}, [](int, bool) {}));
}

} // namespace
