#include "Platform/Sandbox/BubblewrapProfile.h"
#include "Platform/Sandbox/SshConfigurationCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

namespace fs = std::filesystem;
using namespace Platform::Sandbox;

namespace {

// A reader that tells which threads it ran on and how often, and whose
// files "change" when the test says so.
struct RecordingReader {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::atomic<bool> current{true};
    std::atomic<int> generation{0};

    SshConfigurationCache::Seams seams()
    {
        return {[this](const SshConfiguration::Context&) {
                    std::lock_guard lock(mutex);
                    threads.push_back(std::this_thread::get_id());
                    SshConfiguration::Reading reading;
                    reading.agents = {"/srv/agent-" + std::to_string(generation.load()) + ".sock"};
                    reading.notes = {"bound " + std::to_string(generation.load())};
                    return reading;
                },
                [this](const SshConfiguration::Reading&) { return current.load(); },
                [this](std::string_view line) {
                    std::lock_guard lock(mutex);
                    logged.emplace_back(line);
                }};
    }
    std::vector<std::string> lines()
    {
        std::lock_guard lock(mutex);
        return logged;
    }
    std::vector<std::string> logged;
    std::size_t reads()
    {
        std::lock_guard lock(mutex);
        return threads.size();
    }
    bool readOn(std::thread::id thread)
    {
        std::lock_guard lock(mutex);
        return std::find(threads.begin(), threads.end(), thread) != threads.end();
    }
};

struct StandardSeamsAfterwards {
    ~StandardSeamsAfterwards() { sshConfigurationCache().setSeams({}); }
};

bool has(const std::vector<fs::path>& paths, const fs::path& path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

} // namespace

// A launch takes the agents from the process's cache: the configuration is
// read on the cache's thread, never on the launching one, once while its
// files stay as they are, and again (off that thread) once they changed.
TEST(SshConfigurationCache, LaunchesTakeTheReadingMadeOffTheirThreadOncePerChange)
{
    RecordingReader reader;
    StandardSeamsAfterwards restore;
    sshConfigurationCache().setSeams(reader.seams());
    const fs::path home = "/home/cache-test";
    const auto launchThread = std::this_thread::get_id();

    // The first launch waits for the first reading; the next ones read nothing.
    for (int launch = 0; launch < 5; ++launch)
        EXPECT_TRUE(has(sessionSecretPaths(home), "/srv/agent-0.sock")) << launch;
    sshConfigurationCache().settle();
    EXPECT_EQ(reader.reads(), 1U);
    EXPECT_FALSE(reader.readOn(launchThread));
    // A bound the reading reached is logged once, not at every launch.
    EXPECT_EQ(reader.lines(), std::vector<std::string>{"bound 0"});

    // A file changed: the launch that finds it so still takes the last
    // reading, and the next one the new reading, made off its thread.
    reader.generation = 1;
    reader.current = false;
    EXPECT_TRUE(has(sessionSecretPaths(home), "/srv/agent-0.sock"));
    sshConfigurationCache().settle();
    reader.current = true;
    EXPECT_TRUE(has(sessionSecretPaths(home), "/srv/agent-1.sock"));
    sshConfigurationCache().settle();
    EXPECT_EQ(reader.reads(), 2U);
    EXPECT_FALSE(reader.readOn(launchThread));
    EXPECT_EQ(reader.lines(), (std::vector<std::string>{"bound 0", "bound 1"}));
}

// Priming at start-up makes the first reading before any launch asks.
TEST(SshConfigurationCache, APrimedReadingServesTheFirstLaunch)
{
    RecordingReader reader;
    StandardSeamsAfterwards restore;
    sshConfigurationCache().setSeams(reader.seams());
    const fs::path home = "/home/cache-prime";
    primeSessionSecrets(home);
    sshConfigurationCache().settle();
    ASSERT_EQ(reader.reads(), 1U);
    EXPECT_TRUE(has(sessionSecretPaths(home), "/srv/agent-0.sock"));
    sshConfigurationCache().settle();
    EXPECT_EQ(reader.reads(), 1U);
    EXPECT_FALSE(reader.readOn(std::this_thread::get_id()));
}

// The standard reader's look at the files: a change of a file's contents,
// a new file where an Include glob looks, and a new user's file each make
// the reading out of date; nothing changed keeps it.
TEST(SshConfigurationCache, AReadingIsOutOfDateOnceAFileOrFolderItCameFromChanged)
{
    char pattern[] = "/tmp/halvana-ssh-cache-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    struct Remove {
        fs::path path;
        ~Remove() { fs::remove_all(path); }
    } remove{root};
    struct Row {
        const char* what;
        std::function<void(const fs::path& ssh)> change;
        bool current;
    };
    const std::vector<Row> rows = {
        {"nothing changed", [](const fs::path&) {}, true},
        {"the file grew", [](const fs::path& ssh) { std::ofstream(ssh / "config", std::ios::app) << "IdentityAgent ~/b.sock\n"; }, false},
        {"an included file was replaced", [](const fs::path& ssh) {
             std::ofstream(ssh / "conf.d/new") << "IdentityAgent ~/c.sock\n";
             fs::rename(ssh / "conf.d/new", ssh / "conf.d/a.conf");
         }, false},
        {"a new file where the glob looks", [](const fs::path& ssh) { std::ofstream(ssh / "conf.d/b.conf") << "\n"; }, false},
        {"the user's file was removed", [](const fs::path& ssh) { fs::remove(ssh / "config"); }, false},
    };
    int i = 0;
    for (const auto& row : rows) {
        const fs::path home = root / std::to_string(i++), ssh = home / ".ssh";
        fs::create_directories(ssh / "conf.d");
        std::ofstream(ssh / "config") << "IdentityAgent ~/a.sock\nInclude conf.d/*.conf\n";
        std::ofstream(ssh / "conf.d/a.conf") << "IdentityAgent ~/d.sock\n";
        auto context = SshConfiguration::contextFor(home, {{"HOME", home.string()}});
        context.systemConfig = home / "none/ssh_config";
        context.systemFolder = home / "none";
        const auto reading = SshConfiguration::read(context);
        ASSERT_TRUE(has(reading.agents, home / "d.sock"));
        row.change(ssh);
        EXPECT_EQ(SshConfiguration::isCurrent(reading), row.current) << row.what;
    }
}
