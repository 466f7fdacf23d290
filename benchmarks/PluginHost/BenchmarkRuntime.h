/*
 * Sets up a complete plug-in host inside a benchmark process and takes it down again. Building a
 * Runtime creates a temporary directory, a defaults store and the plug-in runtime over them, then
 * starts the broker on a socket in that directory. The main scheduler is looked up during that
 * construction, so a program that wants FastClockScheduler has to install it first. The standard
 * defaults store is a process-wide setting that each Runtime replaces and finally clears, so only
 * one should live at a time.
 */
#pragma once

// A runtime on its own socket and defaults for the benchmark programs; the
// process itself is the launched, installed plug-in.

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginAssetStore.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginBroker.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginPermissionManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Privacy/PrivacyBackend.h"
#include "Platform/Dispatch/QtMainScheduler.h"
#include "benchmarks/support/BenchInstalledPlugin.h"
#include "benchmarks/support/BenchmarkSupport.h"
#include "tests/support/LogRecording.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace PluginHostBenchmark {

using namespace BenchmarkSupport;

// The application's main thread: a Qt event loop. Its clock runs a hundred
// thousand times faster than real time so that the rate limit (one budget for
// the plug-in, however many connections it opens) never refuses a frame of a
// benchmark; every delay still runs on Qt timers.
class FastClockScheduler final : public Platform::Scheduler {
public:
    // Starts at the real reading and runs ahead from there: 10 µs of real time count as one
    // second.
    Platform::MonotonicClock::time_point now() const override
    {
        return m_start + (Platform::MonotonicClock::now() - m_start) * 100000;
    }
    Platform::WallClock::time_point wallNow() const override { return Platform::WallClock::now(); }
    // The delay is not scaled, so by the time a one-second task fires, now() has moved on by about
    // 100000 seconds.
    Platform::TaskHandle schedule(Platform::Duration delay, std::function<void()> work) override
    {
        return m_qt.schedule(delay, std::move(work));
    }

private:
    Platform::MonotonicClock::time_point m_start = Platform::MonotonicClock::now();
    Platform::QtMainScheduler m_qt;
};

struct Runtime {
    Runtime() : plugins(makeRuntime())
    {
        // Attached before the broker starts, so the installed plug-in is already in place when the
        // first connection arrives.
        plugins->attachInstalledPlugins(&installed);
        plugins->broker().start();
    }
    ~Runtime()
    {
        // Detaches and destroys the runtime while the registry, defaults and privacy backend it
        // was given still exist. The standard store is cleared last, before the member it points
        // to is destroyed.
        plugins->attachInstalledPlugins(nullptr);
        plugins.reset();
        Platform::DefaultsStore::setStandardForTesting(nullptr);
    }

    // Declared first, so it is destroyed last, after everything that uses its files. The socket
    // path comes to 26 characters, well within the 108 bytes Linux allows for a Unix socket
    // address.
    QTemporaryDir directory{"/tmp/hvbench-XXXXXX"};
    std::unique_ptr<Platform::DefaultsStore> defaults;
    BenchInstalledPlugin installed;
    HalvanaJSONPluginLaunchedPluginRegistry registry;
    Platform::Privacy::SystemBackend privacy;
    std::string socketPath = directory.path().toStdString() + "/b.sock";
    // makeRuntime() runs when this member is initialised and uses the members above, so it must
    // stay below them and above the two pointers that follow.
    std::unique_ptr<HalvanaJSONPluginRuntime> plugins;
    // Borrowed from plugins, like broker below; neither may be used once plugins is reset.
    HalvanaJSONPluginManager* manager = &plugins->manager();
    HalvanaJSONPluginBroker* broker = &plugins->broker();

private:
    std::unique_ptr<HalvanaJSONPluginRuntime> makeRuntime()
    {
        // Static, so one observation serves every Runtime and lasts until the process ends.
        static LogObservation silence; // the runs' lines go nowhere
        defaults = std::make_unique<Platform::DefaultsStore>(directory.path() + "/defaults.conf");
        Platform::DefaultsStore::setStandardForTesting(defaults.get());
        registry.setIdentity(getpid(), {"com.example.bench", "Bench", "/bench", "/bench/bin"});
        HalvanaJSONPluginRuntime::Options options;
        options.socketPath = socketPath;
        options.fallbackSocketPath = {};
        options.decisionsFile = std::filesystem::path(directory.path().toStdString()) / "decisions.json";
        return std::make_unique<HalvanaJSONPluginRuntime>(registry, *defaults, privacy, HalvanaTest::installedMainScheduler(), std::move(options));
    }
};

// The id is pasted unescaped into both requestID and activityID, so it must need no JSON escaping;
// "a1" gives the request id "r-a1".
inline std::string createMessage(const std::string& activityID)
{
    return R"({"schemaVersion":1,"requestID":"r-)" + activityID + R"(","type":"create","activityID":")" + activityID
        + R"(","title":"Build","priority":"normal","size":"normal","surfaces":{"compactLiveActivity":{"leftSlot":{"type":"image","source":"sfSymbol","systemImage":"hammer.fill","tint":"orange"},"rightSlot":{"type":"text","text":"42%","style":"numeric"}},"sneakPeek":{"center":{"type":"text","text":"Compiling sources"}}}})";
}

} // namespace PluginHostBenchmark
