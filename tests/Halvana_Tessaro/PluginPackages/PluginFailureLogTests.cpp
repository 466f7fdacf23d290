// What an author finds in the log when a plug-in fails: a real installed
// plug-in (a Python script under bubblewrap) made to fail in each way an
// author meets, and each failure's one line with the plug-in and the reason.

#include "PackageTestSupport.h"

#include "Halvana_Tessaro/Log/Logi.h"
#include "tests/support/ListeningPluginRuntime.h"
#include "tests/support/LogRecording.h"

#include <algorithm>
#include <csignal>

using namespace PackageTest;
using HalvanaTest::spinUntil;
using Runtime = HalvanaTest::ListeningPluginRuntime;

namespace {

// Installs one scripted plug-in, then walks a table of failures in order, each entry provoking its
// failure and giving the log text it must leave. The plug-in picks its behaviour from an
// environment variable at start, so most entries go through a helper that stops it, changes the
// setting and starts it again. The entries share one manager, one log and the state left by the
// entry before, so their order matters. The alerts are compared once, after the loop.
constexpr const char* identifier = "com.example.clock";

// What the plug-in does is its "failure" setting.
const std::string manifest = R"({"schemaVersion":1,"identifier":"com.example.clock","name":"Clock","version":"1.0",
  "executable":"bin/run","autoStart":false,
  "settings":[{"id":"failure","type":"select","title":"Failure","options":["wait","oversized","flood","exit","crash"],"default":"wait"}]})";

// "exit" and "crash" end before the socket is opened, so their lines come from the process ending,
// not from a connection. "oversized" announces 262145 bytes, one more than 256 KiB, but sends a
// single byte of body, so the refusal has to come from the length alone. "flood" sends 40
// well-formed frames in one go. The final sleep keeps the other modes alive, so that they end only
// when the test stops or kills them.
const std::string script = R"(#!/usr/bin/env python3
import os, socket, struct, sys, time
failure = os.environ.get("HALVANA_SETTING_FAILURE", "wait")
if failure == "exit":
    sys.exit(3)
if failure == "crash":
    import ctypes
    ctypes.string_at(0)
sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
sock.connect(os.environ["HALVANA_JSON_SOCKET"])
if failure == "oversized":
    sock.sendall(struct.pack(">I", 262145) + b"{")
elif failure == "flood":
    body = b'{"schemaVersion":1,"type":"dismiss"}'
    sock.sendall((struct.pack(">I", len(body)) + body) * 40)
time.sleep(60)
)";

// Counts lines, not occurrences: `text` may stand anywhere in a line, and a line holding it twice
// counts once.
std::size_t linesWith(const LogRecording& logs, const std::string& text)
{
    const auto lines = logs.lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.find(text) != std::string::npos; }));
}

} // namespace

TEST(PluginFailureLog, EachFailureLeavesALineWithThePluginAndTheReason)
{
    // Declared first so that it is destroyed last: the socket, the packages and the expected paths
    // below all lie under its root.
    IsolatedEnvironment env;
    LogRecording logs;
    Runtime runtime(env.root.path / "s.sock");
    // Holds a pointer to the runtime's plug-ins, so the runtime must be declared before it and
    // outlive it.
    RecordingManager packages(&runtime.plugins);
    runtime.plugins.attachInstalledPlugins(packages.manager.get());

    const fs::path source = env.root.path / "src" / "Clock.halvanaplugin";
    writeFile(source / "plugin.json", manifest);
    writeFile(source / "bin" / "run", script, 0755);
    packages->installSelectedPackage(source);
    packages.settle();
    // Fatal, because the next line indexes the first confirmation.
    ASSERT_EQ(packages.confirmations.size(), 1u);
    packages.confirmations[0].confirmAction();
    packages.settle();
    // Confirming a first install starts the plug-in even with autoStart false; the first case
    // needs this running process to stop.
    ASSERT_TRUE(packages->runtimeStatus(identifier).isRunning()) << packages->runtimeStatus(identifier).detailText();

    // Starts the plug-in again, doing `failure`; its pid.
    auto restartDoing = [&](const std::string& failure) {
        // The order counts: the script reads its setting from the environment once, at start, so a
        // change made to a running plug-in would not alter what it does. The stop is also reached
        // when the previous case has already ended the plug-in.
        packages->stopPlugin(identifier);
        packages->updateSettingValue(HalvanaJSONPluginSettingValue::string(failure), "failure", identifier);
        packages->startPlugin(identifier);
        return packages->runtimeStatus(identifier).pid;
    };
    const auto pidText = [](pid_t pid) { return " pid=" + std::to_string(pid); };

    // One failure: how to cause it, and what the log and the status must show for it.
    struct Case {
        std::string name;
        // Makes the failure happen; the text its line holds ("PID": the plug-in's).
        std::function<pid_t()> fail;
        std::string line;
        bool repeats = false; // a flood: the same line up to three times a window
        // What its row says afterwards, when the plug-in ended by itself.
        std::optional<HalvanaJSONPluginRuntimeStatus> status = std::nullopt;
    };
    const fs::path bare = env.root.path / "src" / "Clock";
    const fs::path noExecutable = env.root.path / "src" / "Broken.halvanaplugin";
    const fs::path noIcon = env.root.path / "src" / "NoIcon.halvanaplugin";
    // The lambdas run only in the loop below, top to bottom. Cases that restart the plug-in need
    // it installed, so they stand before the uninstall; the last three offer packages that are
    // refused.
    const std::vector<Case> cases = {
        {"asked to end (the settings' switch)", [&] {
             // Read before the stop, since a stopped status no longer gives the pid that the line
             // must carry.
             const pid_t pid = packages->runtimeStatus(identifier).pid;
             packages->stopPlugin(identifier);
             return pid;
         },
         "[HalvanaJSONPlugin] stopped plugin=com.example.clock PID: asked to end"},
        {"a frame of 262145 bytes", [&] { return restartDoing("oversized"); },
         "[HalvanaJSONPlugin] closed the connection of client=Clock: Frame length is invalid."},
        {"over the rate limit", [&] { return restartDoing("flood"); },
         "[HalvanaJSONPlugin] refused message from client=Clock: Update rate limit exceeded.", true},
        {"exits by itself", [&] { return restartDoing("exit"); },
         "[HalvanaJSONPlugin] stopped plugin=com.example.clock PID: exited with status 3", false,
         HalvanaJSONPluginRuntimeStatus::crashed(3)},
        {"crashes", [&] { return restartDoing("crash"); },
         "[HalvanaJSONPlugin] stopped plugin=com.example.clock PID: stopped by signal SIGSEGV (segmentation fault)", false,
         HalvanaJSONPluginRuntimeStatus::crashed(SIGSEGV, true)},
        {"killed", [&] {
             const pid_t pid = restartDoing("wait");
             ::kill(pid, SIGKILL);
             return pid;
         },
         "[HalvanaJSONPlugin] stopped plugin=com.example.clock PID: stopped by signal SIGKILL (killed)", false,
         HalvanaJSONPluginRuntimeStatus::crashed(SIGKILL, true)},
        {"uninstalled", [&] {
             // The plug-in was already killed by the case before, and this line has no PID to fill
             // in, hence the 0.
             packages->uninstallPlugin(identifier);
             return pid_t(0);
         },
         "[HalvanaJSONPlugin] uninstalled plugin=com.example.clock version=1.0"},
        {"a folder without the package suffix", [&] {
             // This folder has no bin/run either, yet the expected error is about the suffix: the
             // name is judged before the executable.
             writeFile(bare / "plugin.json", manifest);
             packages->installSelectedPackage(bare);
             packages.settle();
             return pid_t(0);
         },
         "[HalvanaJSONPlugin] presenting error: Choose a .halvanaplugin package."},
        {"no executable where the manifest says", [&] {
             writeFile(noExecutable / "plugin.json", manifest);
             packages->installSelectedPackage(noExecutable);
             packages.settle();
             return pid_t(0);
         },
         "[HalvanaJSONPlugin] presenting error: The plugin executable was not found at " + (noExecutable / "bin/run").string() +
             " (executable \"bin/run\" in plugin.json)."},
        {"an icon the manifest names is missing (the path its alert shows)", [&] {
             std::string withIcon = manifest;
             // A replacement of length 0 is an insertion: the icon entry lands just before
             // "autoStart" and nothing is overwritten.
             withIcon.replace(withIcon.find("\"autoStart\""), 0, "\"icon\":\"art/icon.png\",");
             writeFile(noIcon / "plugin.json", withIcon);
             // The executable is present here, so the icon is the only thing missing.
             writeFile(noIcon / "bin" / "run", script, 0755);
             packages->installSelectedPackage(noIcon);
             packages.settle();
             return pid_t(0);
         },
         "[HalvanaJSONPlugin] presenting error: A file or folder it needs is missing. (" + (noIcon / "art/icon.png").string() + ")"},
    };
    for (const auto& c : cases) {
        const pid_t pid = c.fail();
        std::string line = c.line;
        // The four characters replaced include the leading space, which pidText puts back: with
        // pid 4242, "clock PID: exited" becomes "clock pid=4242: exited". The pid also tells this
        // run's line from those of earlier runs, as each restart of a live plug-in logs a stop
        // too.
        if (const auto at = line.find(" PID"); at != std::string::npos)
            line.replace(at, 4, pidText(pid));
        // Not fatal, so one missing line still lets the later cases run.
        EXPECT_TRUE(spinUntil([&] { return linesWith(logs, line) > 0; })) << c.name << ": no line " << line;
        if (!c.repeats) {
            EXPECT_EQ(linesWith(logs, line), 1u) << c.name;
        }
        if (c.status) {
            EXPECT_EQ(packages->runtimeStatus(identifier), *c.status) << c.name;
            // Its tool tip says the same and names the log.
            const std::string detail = packages->runtimeStatus(identifier).detailText();
            // Takes the reason after the first ": ", so "... pid=4242: exited with status 3"
            // leaves "exited with status 3", which the tool tip must contain word for word.
            EXPECT_NE(detail.find(line.substr(line.find(": ") + 2)), std::string::npos) << c.name << ": " << detail;
            EXPECT_NE(detail.find(Logi::standardFileURL().string()), std::string::npos) << detail;
            EXPECT_EQ(detail.find("from Terminal"), std::string::npos) << detail;
        }
    }
    // Comparing the whole list also shows that the stops, crashes, refused messages and uninstall
    // raised no alert. An alert puts its detail on a second line, where the log line for the icon
    // has the path in brackets.
    EXPECT_EQ(packages.alerts, (std::vector<std::string>{
                                   "Choose a .halvanaplugin package.",
                                   "The plugin executable was not found at " + (noExecutable / "bin/run").string() +
                                       " (executable \"bin/run\" in plugin.json).\n"
                                       "Check that the executable path in plugin.json points to a file inside the package.",
                                   "A file or folder it needs is missing.\n" + (noIcon / "art/icon.png").string(),
                               }));
}
