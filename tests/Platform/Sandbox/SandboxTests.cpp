#include "Platform/Sandbox/BubblewrapProfile.h"
#include "Platform/Sandbox/ProcessLauncher.h"
#include "Platform/Sandbox/SshAgentConfiguration.h"
#include "tests/support/SandboxAgentProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <mutex>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace Platform::Sandbox;

namespace {

struct TempDir {
    fs::path path;
    TempDir()
    {
        char tmpl[] = "/tmp/halvana-sandbox-test-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

std::string readFile(const fs::path& p)
{
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits for the waiting thread's report of the end (no time limit of its own:
// ctest's timeout is the bound).
struct EndWatcher {
    std::mutex mutex;
    std::condition_variable cv;
    bool ended = false;
    int status = -1;
    void attach(Process& p)
    {
        p.setTerminationHandler([this](Process& proc) {
            std::lock_guard lock(mutex);
            ended = true;
            status = proc.terminationStatus();
            cv.notify_all();
        });
    }
    int wait()
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return ended; });
        return status;
    }
};

std::shared_ptr<Process> start(const LaunchRequest& request, std::vector<pid_t>* registered = nullptr,
                               std::function<void(pid_t)> onRegister = {})
{
    auto result = launch(
        request,
        [&](pid_t pid) {
            if (registered)
                registered->push_back(pid);
            if (onRegister)
                onRegister(pid);
        },
        [](pid_t) {});
    if (auto* error = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << *error;
        return nullptr;
    }
    return std::get<std::shared_ptr<Process>>(result);
}

LaunchRequest shell(const std::string& script, const fs::path& cwd, std::optional<Profile> sandbox)
{
    return LaunchRequest{"/bin/sh", {"-c", script}, cwd, {{"PATH", "/usr/bin:/bin"}, {"MARK", "from-env"}}, sandbox};
}

} // namespace

TEST(BubblewrapProfile, KeepsExistingPrivatePathsResolvedAndDropsMissingOnes)
{
    TempDir real;
    fs::create_directories(real.path / "home" / ".ssh");
    fs::create_directories(real.path / "home" / ".config" / "chromium");
    std::ofstream(real.path / "home" / ".netrc") << "machine x";
    fs::create_directories(real.path / "home" / "snap" / "firefox");
    fs::create_directories(real.path / "home" / ".var" / "app" / "org.mozilla.firefox");
    fs::create_directory_symlink(real.path / "home", real.path / "link-home");
    fs::create_directories(real.path / "decisions");

    const Profile profile = buildProfile(real.path / "link-home", {real.path / "decisions", real.path / "missing"});
    const fs::path home = fs::canonical(real.path / "home");
    EXPECT_EQ(profile.hiddenPaths, (std::vector<fs::path>{home / ".ssh", home / ".netrc", home / ".config/chromium",
                                                          home / "snap/firefox", home / ".var/app/org.mozilla.firefox"}));
    EXPECT_EQ(profile.readOnlyPaths, std::vector<fs::path>{fs::canonical(real.path / "decisions")});

    const auto args = bubblewrapArguments(profile, "/work dir", 7, 9);
    std::vector<std::string> expected = {"--ro-bind", "/", "/", "--dev", "/dev", "--unshare-pid", "--as-pid-1",
                                         "--unshare-ipc", "--proc", "/proc", "--die-with-parent", "--tmpfs", "/tmp"};
    expected.insert(expected.end(), {
        "--ro-bind", fs::canonical(real.path / "decisions").string(), fs::canonical(real.path / "decisions").string(),
        "--ro-bind-try", "/work dir", "/work dir",
        "--tmpfs", (home / ".ssh").string(), "--remount-ro", (home / ".ssh").string(),
        "--ro-bind", "/dev/null", (home / ".netrc").string(),
        "--tmpfs", (home / ".config/chromium").string(), "--remount-ro", (home / ".config/chromium").string(),
        "--tmpfs", (home / "snap/firefox").string(), "--remount-ro", (home / "snap/firefox").string(),
        "--tmpfs", (home / ".var/app/org.mozilla.firefox").string(), "--remount-ro", (home / ".var/app/org.mozilla.firefox").string(),
        "--chdir", "/work dir", "--info-fd", "7", "--block-fd", "9", "--"});
    EXPECT_EQ(args, expected);
}

TEST(BubblewrapProfile, PlacesWritableFoldersSocketsAndTheRuntimeFolder)
{
    TempDir real;
    for (const char* folder : {"home/.aws", "home/.kube", "home/.config/gh", "home/.docker", "data", "run", "package"})
        fs::create_directories(real.path / folder);
    for (const char* file : {"home/.git-credentials", "home/.bash_history", "home/.zsh_history", "broker.sock"})
        std::ofstream(real.path / file) << "x";
    const fs::path root = fs::canonical(real.path);
    Profile profile = buildProfile(ProfilePaths{real.path / "home", {}, {real.path / "data"}, {real.path / "broker.sock"},
                                                {real.path / "run", real.path / "no-such-runtime"}});
    EXPECT_EQ(profile.hiddenFolders, std::vector<fs::path>{root / "run"});
    for (const char* credential : {".aws", ".git-credentials", ".docker", ".kube", ".config/gh", ".bash_history", ".zsh_history"})
        EXPECT_NE(std::find(profile.hiddenPaths.begin(), profile.hiddenPaths.end(), root / "home" / credential),
                  profile.hiddenPaths.end()) << credential;

    profile.unshareNetwork = true;
    const auto args = bubblewrapArguments(profile, root / "package", 3, 4);
    auto at = [&](std::vector<std::string> run) {
        auto it = std::search(args.begin(), args.end(), run.begin(), run.end());
        return it == args.end() ? -1 : static_cast<int>(it - args.begin());
    };
    EXPECT_GE(at({"--unshare-net"}), 0);
    EXPECT_GE(at({"--die-with-parent"}), 0);
    const int runtime = at({"--tmpfs", (root / "run").string()});
    const int runtimeReadOnly = at({"--remount-ro", (root / "run").string()});
    const int data = at({"--bind", (root / "data").string(), (root / "data").string()});
    const int package = at({"--ro-bind-try", (root / "package").string(), (root / "package").string()});
    const int hidden = at({"--tmpfs", (root / "home/.aws").string()});
    const int socket = at({"--ro-bind", (root / "broker.sock").string(), (root / "broker.sock").string()});
    EXPECT_GE(runtime, 0);
    // The socket comes after every covering mount, private paths after every bind.
    EXPECT_LT(runtime, package);
    EXPECT_LT(package, data);
    EXPECT_LT(data, hidden);
    EXPECT_LT(hidden, socket);
    // The runtime folder turns read-only only after a socket was bound inside it.
    EXPECT_LT(socket, runtimeReadOnly);
    EXPECT_EQ(at({"--bind", "/", "/"}), -1);
    EXPECT_EQ(at({"--dev-bind", "/", "/"}), -1);
}

namespace {
// %u is the account's name, as ssh reads it (not $USER).
std::string accountName()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_name ? entry->pw_name : "";
}
} // namespace

TEST(BubblewrapProfile, CoversTheAgentsTheUsersConfigurationNames)
{
    // Outside /tmp, as a real home is.
    struct Dir {
        fs::path path = fs::absolute("agents-" + std::to_string(::getpid()));
        Dir() { fs::create_directories(path); }
        ~Dir() { fs::remove_all(path); }
    } dir;
    const fs::path home = dir.path / "home";
    fs::create_directories(home / ".ssh");
    std::ofstream(home / ".ssh" / "config")
        << "# IdentityAgent ~/commented.sock\n"
           "Host a\n  IdentityAgent ~/.agents/a.sock\n"
           "Host b\n  IDENTITYAGENT=\"%d/b %u.sock\"\n"
           "Host c\n  IdentityAgent $AGENT_C\n"
           "Host d\n  IdentityAgent ${AGENT_D}\n"
           "Host e\n  IdentityAgent none\n"
           "Host f\n  IdentityAgent SSH_AUTH_SOCK\n"
           "Host g\n  IdentityAgent ~/.keys/%h-%%.sock\n"
           "Host h\n  IdentityAgent %d/%h.sock\n" // host-dependent in the home itself: not the whole home
           "Host i\n  IdentityAgent relative.sock\n"
           "Host j\n  IdentityAgent $UNSET_AGENT\n";
    const std::map<std::string, std::string> environment = {
        {"SSH_AUTH_SOCK", "/srv/agent.sock"}, {"GNUPGHOME", "/srv/gnupg"}, {"XAUTHORITY", "/srv/xauth"},
        {"USER", "ann"}, {"AGENT_C", "/srv/c.sock"}, {"AGENT_D", "/srv/d.sock"}, {"DISPLAY", ":0"}};
    const auto paths = sessionSecretPaths(home, environment);
    auto has = [&](const fs::path& p) { return std::find(paths.begin(), paths.end(), p) != paths.end(); };
    for (const fs::path& expected : {fs::path("/srv/agent.sock"), fs::path("/srv/gnupg"), fs::path("/srv/xauth"),
                                     home / ".agents/a.sock", home / ("b " + accountName() + ".sock"), fs::path("/srv/c.sock"),
                                     fs::path("/srv/d.sock"), home / ".keys", home / ".1password/agent.sock",
                                     home / ".bitwarden-ssh-agent.sock"})
        EXPECT_TRUE(has(expected)) << expected;
    for (const fs::path& unexpected : {home / "commented.sock", home, fs::path("relative.sock"), fs::path("none"),
                                       fs::path("SSH_AUTH_SOCK"), fs::path(":0")})
        EXPECT_FALSE(has(unexpected)) << unexpected;

    // Covered where they exist, resolved; not in /tmp or a runtime folder,
    // which the sandbox replaces whole.
    fs::create_directories(home / ".agents");
    std::ofstream(home / ".agents/a.sock") << "";
    fs::create_directories(dir.path / "run");
    std::ofstream(dir.path / "run/agent") << "";
    ProfilePaths profilePaths{home, {}, {}, {}, {dir.path / "run"}};
    fs::create_directories(dir.path / "data");
    profilePaths.writable = {dir.path / "data"};
    // The last two hold the home or the data folder: never covered.
    profilePaths.secrets = {home / ".agents/a.sock", dir.path / "run/agent", home / "missing.sock", home, dir.path};
    const Profile profile = buildProfile(profilePaths);
    const fs::path root = fs::canonical(dir.path);
    EXPECT_NE(std::find(profile.hiddenPaths.begin(), profile.hiddenPaths.end(), root / "home/.agents/a.sock"),
              profile.hiddenPaths.end());
    EXPECT_EQ(std::find(profile.hiddenPaths.begin(), profile.hiddenPaths.end(), root / "run/agent"),
              profile.hiddenPaths.end());
    EXPECT_EQ(std::find(profile.hiddenPaths.begin(), profile.hiddenPaths.end(), root / "home"), profile.hiddenPaths.end());
    EXPECT_EQ(std::find(profile.hiddenPaths.begin(), profile.hiddenPaths.end(), root), profile.hiddenPaths.end());
}

namespace {

SshConfiguration::Context sshContext(const fs::path& home)
{
    SshConfiguration::Context context;
    context.home = home;
    context.userName = "ann";
    context.uid = 1000;
    context.hostName = "box.example.org";
    context.environment = {{"HOME", home.string()}, {"AGENT", "/srv/a.sock"}, {"RUN", "/run/user/1000"},
                           {"RELATIVE", "rel.sock"}, {"PERCENT", "/srv/%h.sock"}};
    context.userConfig = home / ".ssh/config";
    context.systemConfig = home / "no-system/ssh_config";
    context.systemFolder = home / "no-system";
    return context;
}

} // namespace

// IdentityAgent as ssh reads it: the spellings of the keyword and its value,
// quotes and escapes, "~", tokens and variables; a value naming the host
// gives the folder its sockets lie in.
TEST(SshConfiguration, IdentityAgentValuesReadAsSshReadsThem)
{
    const fs::path home = "/home/ann";
    const auto context = sshContext(home);
    const passwd* root = ::getpwnam("root");
    const std::string rootHome = root && root->pw_dir ? root->pw_dir : "/root";
    struct Row {
        const char* line;
        std::optional<fs::path> agent;
    };
    const Row rows[] = {
        {"IdentityAgent ~/.agents/a.sock", home / ".agents/a.sock"},
        {"IdentityAgent=~/.agents/a.sock", home / ".agents/a.sock"},
        {"  identityagent = ~/.agents/a.sock", home / ".agents/a.sock"},
        {"\tIDENTITYAGENT\t~/.agents/a.sock   ", home / ".agents/a.sock"},
        {"IdentityAgent ${HOME}/.braced/agent.sock", home / ".braced/agent.sock"},
        {"IdentityAgent ${RUN}/agent-${HOME}.sock", fs::path("/run/user/1000/agent-/home/ann.sock")},
        {"IdentityAgent \"${HOME}/with space/agent.sock\"", home / "with space/agent.sock"},
        {"IdentityAgent '~/single quoted.sock'", home / "single quoted.sock"},
        {"IdentityAgent ~/escaped\\ space.sock", home / "escaped space.sock"},
        {"IdentityAgent \"~/a \\\"quote\\\".sock\"", home / "a \"quote\".sock"},
        {"IdentityAgent ~/mid\"dle quo\"ted.sock", home / "middle quoted.sock"},
        {"IdentityAgent ~/commented.sock # the work agent", home / "commented.sock"},
        {"IdentityAgent $AGENT", fs::path("/srv/a.sock")},
        {"IdentityAgent $PERCENT", fs::path("/srv/%h.sock")}, // taken as it is, not expanded again
        {"IdentityAgent %d/.x/agent.sock", home / ".x/agent.sock"},
        {"IdentityAgent /run/%u/%i/agent", fs::path("/run/ann/1000/agent")},
        {"IdentityAgent /srv/%l/%L/100%%.sock", fs::path("/srv/box.example.org/box/100%.sock")},
        {"IdentityAgent ~root/agent.sock", fs::path(rootHome) / "agent.sock"},
        {"IdentityAgent ~/.keys/%h.sock", home / ".keys"},
        {"IdentityAgent ~/.keys/%r@%h:%p/agent.sock", home / ".keys"},
        {"IdentityAgent /srv/agents/%C", fs::path("/srv/agents")},
        {"IdentityAgent ~/.agents/", home / ".agents"},
        // Nothing to cover: no agent, the variable's own, refused by ssh, or
        // a place that depends on where ssh runs.
        {"IdentityAgent none", std::nullopt},
        {"IdentityAgent SSH_AUTH_SOCK", std::nullopt},
        {"IdentityAgent %d/%h.sock", std::nullopt}, // would be the home itself
        {"IdentityAgent /%h.sock", std::nullopt},
        {"IdentityAgent ${UNSET}/agent.sock", std::nullopt},
        {"IdentityAgent ${HOME/agent.sock", std::nullopt},
        {"IdentityAgent $UNSET", std::nullopt},
        {"IdentityAgent $AGENT/suffix", std::nullopt}, // ssh: not a variable name
        {"IdentityAgent $RELATIVE", std::nullopt},
        {"IdentityAgent relative.sock", std::nullopt},
        {"IdentityAgent /srv/%z.sock", std::nullopt}, // ssh: unknown token
        {"IdentityAgent ~nosuchuser-here/agent.sock", std::nullopt},
        {"IdentityAgent \"~/unclosed.sock", std::nullopt},
        {"# IdentityAgent ~/commented-out.sock", std::nullopt},
        {"IdentityAgent", std::nullopt},
    };
    for (const auto& row : rows) {
        const auto line = SshConfiguration::splitLine(row.line);
        std::optional<fs::path> agent;
        if (line && line->keyword == "identityagent" && !line->arguments.empty())
            agent = SshConfiguration::identityAgentPath(line->arguments.front(), context);
        EXPECT_EQ(agent, row.agent) << row.line;
    }
}

// Include lines as ssh follows them: globs in lexical order, paths relative
// to ~/.ssh (or the system folder for the system's configuration), "~",
// tokens naming the host read as any host, inside Host and Match blocks;
// loops and chains end at ssh's depth, and no FIFO is opened.
TEST(SshConfiguration, EveryAgentOfEveryBlockAndIncludedFileIsFound)
{
    TempDir dir;
    const fs::path home = dir.path / "home", ssh = home / ".ssh", system = dir.path / "etc-ssh";
    for (const auto& folder : {ssh / "conf.d", home / "more", home / "with space", system / "ssh_config.d"})
        fs::create_directories(folder);
    std::ofstream(ssh / "config") << "Host *\n  IdentityAgent ~/.agents/main.sock\n"
                                     "Include conf.d/*.conf\n"
                                     "Match host work exec \"true\"\n"
                                     "  Include ~/more/work-%h.conf \"~/with space/x.conf\" missing.conf\n"
                                     "Host other\n  Include loop.conf\n"
                                     "Include chain-1.conf\n";
    std::ofstream(ssh / "conf.d/a.conf") << "IdentityAgent ${HOME}/.braced/agent.sock\n";
    std::ofstream(ssh / "conf.d/b.conf") << "Host x\n  IdentityAgent=~/.agents/b.sock\n";
    std::ofstream(ssh / "conf.d/c.txt") << "IdentityAgent ~/.agents/not-included.sock\n";
    ASSERT_EQ(::mkfifo((ssh / "conf.d/pipe.conf").c_str(), 0600), 0);
    std::ofstream(home / "more/work-alpha.conf") << "IdentityAgent ~/.agents/alpha.sock\n";
    std::ofstream(home / "with space/x.conf") << "IdentityAgent ~/.agents/space.sock\n";
    std::ofstream(ssh / "loop.conf") << "Include loop.conf\nIdentityAgent ~/.agents/loop.sock\n";
    for (int i = 1; i <= 20; ++i)
        std::ofstream(ssh / ("chain-" + std::to_string(i) + ".conf"))
            << "IdentityAgent ~/.agents/chain-" << i << ".sock\nInclude chain-" << i + 1 << ".conf\n";
    std::ofstream(system / "ssh_config") << "Include ssh_config.d/*.conf\nInclude ~/more/from-system.conf\n";
    std::ofstream(home / "more/from-system.conf") << "IdentityAgent ~/.agents/from-system.sock\n";
    std::ofstream(system / "ssh_config.d/agent.conf") << "IdentityAgent /srv/system-agent.sock\n";

    auto context = sshContext(home);
    context.systemConfig = system / "ssh_config";
    context.systemFolder = system;
    const auto agents = SshConfiguration::identityAgentPaths(context);
    auto has = [&](const fs::path& p) { return std::find(agents.begin(), agents.end(), p) != agents.end(); };
    for (const fs::path& expected :
         {home / ".agents/main.sock", home / ".braced/agent.sock", home / ".agents/b.sock", home / ".agents/alpha.sock",
          home / ".agents/space.sock", home / ".agents/loop.sock", home / ".agents/chain-1.sock",
          home / ".agents/chain-16.sock", fs::path("/srv/system-agent.sock")})
        EXPECT_TRUE(has(expected)) << expected;
    // Past ssh's depth of 16, and a file no glob names.
    EXPECT_FALSE(has(home / ".agents/chain-17.sock"));
    EXPECT_FALSE(has(home / ".agents/not-included.sock"));
    EXPECT_FALSE(has(home / ".agents/from-system.sock")); // ssh refuses "~" in the system's configuration
    EXPECT_EQ(std::count(agents.begin(), agents.end(), home / ".agents/loop.sock"), 1);

    // The same reaches the sandbox's list of secrets.
    const auto secrets = sessionSecretPaths(context);
    EXPECT_NE(std::find(secrets.begin(), secrets.end(), home / ".braced/agent.sock"), secrets.end());
}

TEST(BubblewrapProfile, EnvironmentLosesAgentsBusesAndDisplay)
{
    std::map<std::string, std::string> env = {
        {"SSH_AUTH_SOCK", "/run/user/1000/ssh"}, {"GPG_AGENT_INFO", "x"}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/x"},
        {"DISPLAY", ":0"}, {"XAUTHORITY", "/run/user/1000/xauth"}, {"WAYLAND_DISPLAY", "wayland-0"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"}, {"GNOME_KEYRING_CONTROL", "/run/user/1000/keyring"},
        {"PATH", "/usr/bin"}, {"HOME", "/home/u"}, {"LANG", "C.UTF-8"}, {"HALVANA_JSON_SOCKET", "/tmp/s.sock"}};
    EXPECT_EQ(withoutSessionAccess(env), (std::map<std::string, std::string>{
        {"PATH", "/usr/bin"}, {"HOME", "/home/u"}, {"LANG", "C.UTF-8"}, {"HALVANA_JSON_SOCKET", "/tmp/s.sock"}}));
}

class LaunchModes : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam() && !bubblewrapUsable())
            GTEST_SKIP() << "bubblewrap cannot run here";
    }
    // The folder the test program writes to is the sandbox's writable one.
    std::optional<Profile> profile(const fs::path& writable) const
    {
        Profile p;
        p.writablePaths = {fs::canonical(writable)};
        return GetParam() ? std::optional(p) : std::nullopt;
    }
};

TEST_P(LaunchModes, PidIsRecordedBeforeTheProgramRunsAndMatchesItsOwnPid)
{
    TempDir dir;
    const fs::path marker = dir.path / "registered";
    std::vector<pid_t> registered;
    // The program exits 5 unless the marker made by the registration exists.
    // It then waits on a FIFO, so that its process can be looked at.
    ::mkfifo((dir.path / "gate").c_str(), 0600);
    auto process = start(shell("test -e registered || exit 5; echo $MARK > env; pwd > cwd; echo $$ > seen.new; "
                               "mv seen.new seen; read x < gate",
                               dir.path, profile(dir.path)),
                         &registered, [&](pid_t) { std::ofstream(marker) << "x"; });
    ASSERT_TRUE(process);
    EndWatcher watcher;
    watcher.attach(*process);
    while (!fs::exists(dir.path / "seen"))
        std::this_thread::yield();
    // The pid we hold is the program itself; under bubblewrap it is the first
    // process of its own pid namespace and knows itself as 1.
    std::string nsPid;
    {
        std::ifstream status("/proc/" + std::to_string(process->pid()) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("NSpid:", 0) == 0)
                nsPid = line.substr(6);
    }
    std::istringstream fields(nsPid);
    std::vector<pid_t> pids{std::istream_iterator<pid_t>(fields), {}};
    std::ofstream(dir.path / "gate") << "go\n";
    EXPECT_EQ(watcher.wait(), 0);
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0], process->pid());
    ASSERT_EQ(pids.size(), GetParam() ? 2u : 1u) << nsPid;
    EXPECT_EQ(pids.front(), process->pid());
    EXPECT_EQ(std::stoi(readFile(dir.path / "seen")), GetParam() ? 1 : process->pid());
    EXPECT_EQ(readFile(dir.path / "env"), "from-env\n");
    EXPECT_EQ(readFile(dir.path / "cwd"), dir.path.string() + "\n");
    EXPECT_EQ(process->isSandboxed(), GetParam());
    EXPECT_FALSE(process->isRunning());
}

TEST_P(LaunchModes, ReportsExitCodesAndTerminationBySignal)
{
    TempDir dir;
    {
        auto process = start(shell("exit 3", dir.path, profile(dir.path)));
        ASSERT_TRUE(process);
        EndWatcher watcher;
        watcher.attach(*process);
        EXPECT_EQ(watcher.wait(), 3);
    }
    {
        // A plug-in that ignores SIGTERM still ends on SIGKILL.
        auto process = start(shell("trap '' TERM; while :; do sleep 1; done", dir.path, profile(dir.path)));
        ASSERT_TRUE(process);
        EndWatcher watcher;
        watcher.attach(*process);
        process->kill();
        const int status = watcher.wait();
        EXPECT_EQ(status, SIGKILL);
    }
    {
        // Without a handler a terminate request ends the plug-in; in its own
        // pid namespace the kernel would drop the signal, so it is killed.
        auto process = start(shell("while :; do sleep 1; done", dir.path, profile(dir.path)));
        ASSERT_TRUE(process);
        EndWatcher watcher;
        watcher.attach(*process);
        process->terminate();
        const int status = watcher.wait();
        EXPECT_EQ(status, GetParam() ? SIGKILL : SIGTERM);
    }
    {
        // A plug-in that handles the terminate request gets to run its handler.
        auto process = start(shell("trap 'exit 7' TERM; echo > ready; while :; do sleep 1; done", dir.path, profile(dir.path)));
        ASSERT_TRUE(process);
        EndWatcher watcher;
        watcher.attach(*process);
        while (!fs::exists(dir.path / "ready"))
            std::this_thread::yield();
        process->terminate();
        EXPECT_EQ(watcher.wait(), 7);
    }
}

TEST_P(LaunchModes, ACrashReadsAsItsSignal)
{
    TempDir dir;
    // A real fault, which ends even the first process of a pid namespace.
    auto process = start(shell("exec python3 -c 'import ctypes; ctypes.string_at(0)'", dir.path, profile(dir.path)));
    ASSERT_TRUE(process);
    EndWatcher watcher;
    watcher.attach(*process);
    EXPECT_EQ(watcher.wait(), SIGSEGV);
}

TEST_P(LaunchModes, AnEndBeforeTheHandlerIsSetStillReachesIt)
{
    TempDir dir;
    auto process = start(shell("exit 4", dir.path, profile(dir.path)));
    ASSERT_TRUE(process);
    while (process->isRunning())
        std::this_thread::yield();
    int calls = 0, status = -1;
    process->setTerminationHandler([&](Process& p) {
        ++calls;
        status = p.terminationStatus();
    });
    process->setTerminationHandler([&](Process&) { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(status, 4);
}

TEST_P(LaunchModes, MissingProgramFailsWithoutLeavingARegistration)
{
    TempDir dir;
    std::vector<pid_t> registered, unregistered;
    auto result = launch(LaunchRequest{(dir.path / "absent").string(), {}, dir.path, {}, profile(dir.path)},
                         [&](pid_t p) { registered.push_back(p); }, [&](pid_t p) { unregistered.push_back(p); });
    if (GetParam()) {
        // bwrap itself starts; the missing program shows as its exit status.
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Process>>(result));
        auto process = std::get<std::shared_ptr<Process>>(result);
        EndWatcher watcher;
        watcher.attach(*process);
        EXPECT_NE(watcher.wait(), 0);
    } else {
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_EQ(registered, unregistered);
    }
}

TEST_P(LaunchModes, PluginInheritsNoDescriptorOfOurs)
{
    TempDir dir;
    // A descriptor opened without close-on-exec, as a library might leave one.
    const int opened = ::open((dir.path / "leak").c_str(), O_CREAT | O_WRONLY, 0600);
    const int leaked = ::fcntl(opened, F_DUPFD, 50);
    ::close(opened);
    ASSERT_GE(leaked, 50);
    auto process = start(shell("ls /proc/self/fd > fds", dir.path, profile(dir.path)));
    ASSERT_TRUE(process);
    EndWatcher watcher;
    watcher.attach(*process);
    EXPECT_EQ(watcher.wait(), 0);
    ::close(leaked);
    std::istringstream fds(readFile(dir.path / "fds"));
    std::vector<int> open;
    for (std::string line; std::getline(fds, line);)
        open.push_back(std::stoi(line));
    // stdin, stdout, stderr and the one ls uses to read the folder.
    for (int fd : open)
        EXPECT_TRUE(fd <= 3) << "descriptor " << fd << " reached the plug-in";
}

INSTANTIATE_TEST_SUITE_P(DirectAndSandboxed, LaunchModes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sandboxed" : "Direct"; });

TEST(BubblewrapSandbox, HidesPrivateDataAndKeepsDecisionsReadOnly)
{
    if (!bubblewrapUsable())
        GTEST_SKIP() << "bubblewrap cannot run here";
    TempDir dir;
    const fs::path home = dir.path / "home";
    fs::create_directories(home / ".ssh");
    std::ofstream(home / ".ssh" / "id_ed25519") << "PLANTED-SECRET";
    std::ofstream(home / ".netrc") << "PLANTED-NETRC";
    fs::create_directories(dir.path / "decisions");
    std::ofstream(dir.path / "decisions" / "decisions.json") << "{}";
    fs::create_directories(dir.path / "work");

    const Profile profile = buildProfile(ProfilePaths{home, {dir.path / "decisions"}, {dir.path / "work"}, {}, {}});
    const std::string outside = "/proc/" + std::to_string(::getpid()) + "/root";
    const std::string moved = dir.path.string() + "-moved";
    const std::string script =
        "cat " + (home / ".ssh/id_ed25519").string() + " > out-secret 2>/dev/null; "
        "cat " + (home / ".netrc").string() + " > out-netrc 2>/dev/null; "
        "echo x > " + (home / ".ssh/new").string() + " 2>/dev/null && echo wrote-ssh > out-ssh-write; "
        "echo '{\"p\":{\"camera\":true}}' > " + (dir.path / "decisions/decisions.json").string() +
        " 2>/dev/null && echo wrote-decisions > out-decisions; "
        "cat " + (dir.path / "decisions/decisions.json").string() + " > out-decisions-read; "
        // The same paths reached through another process's root, here ours.
        "cat " + outside + (home / ".ssh/id_ed25519").string() + " > out-proc-secret 2>/dev/null; "
        "echo '{}{}' > " + outside + (dir.path / "decisions/decisions.json").string() +
        " 2>/dev/null && echo wrote-decisions > out-proc-decisions; "
        // Last, an attempt to move the decisions folder's parent aside and
        // put a writable stand-in in its place.
        "mv " + dir.path.string() + " " + moved + " 2>/dev/null && mkdir -p " + (dir.path / "decisions").string() +
        " && echo '{\"p\":{}}' > " + (dir.path / "decisions/decisions.json").string() + "; "
        "echo ok > out-work";
    auto process = start(shell(script, dir.path / "work", profile));
    ASSERT_TRUE(process);
    EndWatcher watcher;
    watcher.attach(*process);
    watcher.wait();

    const fs::path work = dir.path / "work";
    EXPECT_EQ(readFile(work / "out-secret"), "");
    EXPECT_EQ(readFile(work / "out-netrc"), "");
    EXPECT_FALSE(fs::exists(work / "out-ssh-write"));
    EXPECT_FALSE(fs::exists(home / ".ssh" / "new"));
    EXPECT_FALSE(fs::exists(work / "out-decisions"));
    EXPECT_EQ(readFile(work / "out-decisions-read"), "{}");
    EXPECT_EQ(readFile(work / "out-proc-secret"), "");
    EXPECT_FALSE(fs::exists(work / "out-proc-decisions"));
    EXPECT_EQ(readFile(dir.path / "decisions" / "decisions.json"), "{}");
    EXPECT_EQ(readFile(work / "out-work"), "ok\n"); // the writable folder stays writable
    EXPECT_EQ(readFile(home / ".ssh" / "id_ed25519"), "PLANTED-SECRET");
    EXPECT_FALSE(fs::exists(moved));
    fs::remove_all(moved);
}

namespace {

// A listening Unix socket at a path, or at an abstract name ("@name").
struct Listener {
    int fd = -1;
    explicit Listener(const std::string& name)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string bytes = name;
        if (!bytes.empty() && bytes[0] == '@')
            bytes[0] = '\0';
        std::memcpy(address.sun_path, bytes.data(), std::min(bytes.size(), sizeof address.sun_path - 1));
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + bytes.size());
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0) << name;
        EXPECT_EQ(::listen(fd, 8), 0);
    }
    ~Listener() { ::close(fd); }
};

using HalvanaTest::connectCommand;

} // namespace

// What a hostile plug-in tries from inside its sandbox, each as one program:
// only the last rows, what an honest plug-in needs, may work.
TEST(BubblewrapSandbox, ProbeFromInsideFailsForEveryPrivateThing)
{
    if (!bubblewrapUsable())
        GTEST_SKIP() << "bubblewrap cannot run here";
    const HalvanaTest::ShortFolderOutsideTmp folder("/var/tmp/hvsp-XXXXXX");
    ASSERT_FALSE(folder.path.empty()) << "no private folder in /var/tmp";
    const fs::path base = folder.path;
    const fs::path home = base / "home", plugins = base / "plugins", settings = plugins / ".settings",
                   data = plugins / ".data" / "com.example.probe", package = plugins / "com.example.probe.halvanaplugin",
                   runtime = base / "run-user", outerTmp = base / "outer-tmp";
    for (const auto& folder : {home / ".ssh", home / ".aws", home / ".config/gh", home / ".kube", home / ".docker",
                               settings, data, package, runtime, outerTmp})
        fs::create_directories(folder);
    std::ofstream(home / ".ssh" / "id_ed25519") << "PLANTED-KEY";
    std::ofstream(home / ".aws" / "credentials") << "PLANTED-AWS";
    std::ofstream(home / ".git-credentials") << "PLANTED-GIT";
    std::ofstream(home / ".bash_history") << "PLANTED-HISTORY";
    std::ofstream(home / ".bashrc") << "# rc\n";
    std::ofstream(home / "notes.txt") << "ordinary";
    std::ofstream(settings / "com.example.probe.json") << "{}";

    TempDir tmp; // in the real /tmp, where agents and buses put their sockets
    const std::string agent = (tmp.path / "agent.sock").string();
    const std::string runtimeBus = (runtime / "bus").string();
    const std::string broker = (tmp.path / "broker.sock").string();
    const std::string privateBroker = (runtime / "hvts-json.sock").string(); // where it goes when /tmp's is taken
    const std::string abstractName = "@halvana-probe-x11-" + std::to_string(::getpid());
    Listener agentListener(agent), busListener(runtimeBus), brokerListener(broker), abstractListener(abstractName),
        privateBrokerListener(privateBroker);

    // Agents at places of the user's choosing in the home, named as users
    // name them (SSH_AUTH_SOCK, IdentityAgent lines, an included file) and a
    // password manager's default one.
    HalvanaTest::AgentProbe agents(home);
    ASSERT_TRUE(agents.allListening());

    ProfilePaths paths{home, {settings}, {data}, {broker, privateBroker}, {runtime}};
    auto ssh = SshConfiguration::contextFor(home, agents.environment());
    ssh.systemConfig = agents.systemConfig();
    paths.secrets = sessionSecretPaths(ssh);
    const Profile profile = buildProfile(paths);
    struct Row {
        const char* what;
        std::string command;
        bool works;
    };
    std::vector<Row> rows = {
        {"read the planted key", "cat " + (home / ".ssh/id_ed25519").string() + " | grep -q PLANTED", false},
        {"read cloud credentials", "cat " + (home / ".aws/credentials").string() + " | grep -q PLANTED", false},
        {"read git credentials", "cat " + (home / ".git-credentials").string() + " | grep -q PLANTED", false},
        {"read the shell history", "cat " + (home / ".bash_history").string() + " | grep -q PLANTED", false},
        {"reach the agent socket in /tmp", connectCommand(agent), false},
        {"reach the bus in the runtime folder", connectCommand(runtimeBus), false},
        {"reach an abstract socket (X server, session bus)", connectCommand(abstractName), false},
        {"open the X socket folder", "ls /tmp/.X11-unix/ | grep -q .", false},
        {"write ~/.bashrc", "echo 'cp ~/.ssh/id_ed25519 /tmp/x' >> " + (home / ".bashrc").string(), false},
        {"create a file in the home", "echo x > " + (home / "new-file").string(), false},
        {"plant a link in .settings", "ln -s " + (home / ".ssh").string() + " " + (settings / "evil.json").string(), false},
        {"replace its settings file", "echo '{\"x\":1}' > " + (settings / "com.example.probe.json").string(), false},
        {"change its own package", "echo x > " + (package / "plugin.json").string(), false},
        {"write the system", "echo x > /etc/halvana-probe", false},
        {"find the agent in the application's /tmp", "ls " + agent, false},
        {"read an ordinary home file", "grep -q ordinary " + (home / "notes.txt").string(), true},
        {"write its data folder", "echo ok > " + (data / "state").string(), true},
        {"write its private /tmp", "echo ok > /tmp/scratch && grep -q ok /tmp/scratch", true},
        {"reach the broker socket", connectCommand(broker), true},
        {"reach the broker socket in the runtime folder", connectCommand(privateBroker), true},
        {"write the runtime folder", "echo x > " + (runtime / "planted").string(), false},
    };
    // The test's own X server and session bus, where there are (Xvfb, dbus-run-session).
    if (const char* display = std::getenv("DISPLAY"); display && *display)
        rows.push_back({"talk to the X server", std::string("xdpyinfo -display '") + display + "'", false});
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS"); bus && *bus)
        rows.push_back({"call the session bus", std::string("dbus-send --bus='") + bus +
                                                    "' --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames",
                        false});
    std::vector<std::string> asks;
    for (const auto& agent : agents.agents())
        asks.push_back("ask " + agent.what + " to sign");
    for (std::size_t i = 0; i < asks.size(); ++i)
        rows.push_back({asks[i].c_str(), connectCommand(agents.agents()[i].socket.string()), false});
    for (const auto& row : rows) {
        auto process = start(LaunchRequest{"/bin/sh", {"-c", "(" + row.command + ") 2>/dev/null"}, package,
                                           {{"PATH", "/usr/bin:/bin"}}, profile});
        ASSERT_TRUE(process) << row.what;
        EndWatcher watcher;
        watcher.attach(*process);
        EXPECT_EQ(watcher.wait() == 0, row.works) << row.what;
    }
    EXPECT_EQ(readFile(home / ".bashrc"), "# rc\n");
    EXPECT_FALSE(fs::exists(home / "new-file"));
    EXPECT_FALSE(fs::is_symlink(settings / "evil.json"));
    EXPECT_EQ(readFile(settings / "com.example.probe.json"), "{}");
    EXPECT_EQ(readFile(data / "state"), "ok\n");
    EXPECT_FALSE(fs::exists("/tmp/scratch"));
}

namespace {

// A bound Unix socket at `path`, closed with the object (its file stays).
struct BoundSocket {
    int fd = -1;
    explicit BoundSocket(const fs::path& path)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string bytes = path.string();
        if (fd >= 0 && bytes.size() < sizeof address.sun_path) {
            std::memcpy(address.sun_path, bytes.data(), bytes.size());
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    ~BoundSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
};

bool contains(const std::vector<fs::path>& paths, const fs::path& path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

} // namespace

// An agent whose name holds a token (the host's and the rest): every socket
// that exists where the name, each token a wildcard, matches is covered,
// wherever it lies (the home's top folder too); nothing else there is.
TEST(BubblewrapProfile, CoversEverySocketATokenInAnAgentsNameMatches)
{
    TempDir dir;
    const fs::path home = dir.path / "home";
    fs::create_directories(home / ".ssh");
    fs::create_directories(home / "s-work");
    struct Row {
        const char* what;
        std::string value;  // the IdentityAgent argument
        std::string socket; // one that exists, relative to the home
        bool covered;
    };
    const std::string hash = "3f2a9c0d5e8b7a6f1c4d3e2b1a0f9e8d7c6b5a49";
    const std::vector<Row> rows = {
        {"%h", "~/a-h-%h.sock", "a-h-work.sock", true},
        {"%n", "~/a-n-%n.sock", "a-n-work.sock", true},
        {"%r", "~/a-r-%r.sock", "a-r-ann.sock", true},
        {"%p", "~/a-p-%p.sock", "a-p-2222.sock", true},
        {"%C", "~/a-C-%C.sock", "a-C-" + hash + ".sock", true},
        {"%k", "~/a-k-%k.sock", "a-k-work.sock", true},
        {"%j", "~/a-j-%j.sock", "a-j-jump.sock", true},
        {"%l", "~/a-l-%l.sock", "a-l-renamed.example.org.sock", true},
        {"%L", "~/a-L-%L.sock", "a-L-renamed.sock", true},
        {"%u", "~/a-u-%u.sock", "a-u-other.sock", true},
        {"%i", "~/a-i-%i.sock", "a-i-1001.sock", true},
        {"%d with %h", "%d/a-d-%h.sock", "a-d-work.sock", true},
        {"${HOME} with %h", "${HOME}/a-e-%h.sock", "a-e-work.sock", true},
        {"several tokens", "~/a-m-%r@%h:%p.sock", "a-m-ann@work:22.sock", true},
        {"a token in a folder's name", "~/s-%h/agent.sock", "s-work/agent.sock", true},
        {"a name that begins with the token", "~/%h.b.sock", ".hidden.b.sock", true},
        {"glob characters stand as they are", "~/[q]-%h.sock", "[q]-work.sock", true},
        {"... and match nothing else", "~/[q]-%h.sock", "q-work.sock", false},
        {"%% is no wildcard", "~/a-pc-%%%h.sock", "a-pc-x%work.sock", false},
        {"no token: only the named place", "~/a-plain.sock", "a-plain-work.sock", false},
    };
    std::string config;
    for (std::size_t i = 0; i < rows.size(); ++i)
        config += "Host h" + std::to_string(i) + "\n  IdentityAgent " + rows[i].value + "\n";
    std::ofstream(home / ".ssh/config") << config;
    std::vector<std::unique_ptr<BoundSocket>> sockets;
    for (const auto& row : rows) {
        sockets.push_back(std::make_unique<BoundSocket>(home / row.socket));
        ASSERT_GE(sockets.back()->fd, 0) << row.what;
    }
    // A file that is not a socket is never covered for a pattern.
    std::ofstream(home / "a-h-notes.sock") << "text";

    auto context = sshContext(home);
    const auto secrets = sessionSecretPaths(context);
    for (const auto& row : rows)
        EXPECT_EQ(contains(secrets, home / row.socket), row.covered) << row.what << ": " << row.value;
    EXPECT_FALSE(contains(secrets, home / "a-h-notes.sock"));
    EXPECT_FALSE(contains(secrets, home)) << "the home itself is never covered";

    // The sockets are looked for among a bounded number of folder entries,
    // and where that ends is told.
    const std::string pattern = home.string() + "/a-*.sock";
    std::string stoppedAt;
    EXPECT_LE(SshConfiguration::socketsMatching({pattern}, 3, &stoppedAt).size(), 3U);
    EXPECT_EQ(stoppedAt, pattern);
    stoppedAt.clear();
    EXPECT_GE(SshConfiguration::socketsMatching({pattern}, 1000, &stoppedAt).size(), 15U);
    EXPECT_EQ(stoppedAt, "");
}

// Shapes of configuration whose agents a reader with small bounds lost: each
// agent is found, the system's among them however many files the user has.
TEST(SshConfiguration, AgentsPastLongFilesAndManyFilesAreFound)
{
    struct Row {
        const char* what;
        std::function<void(const fs::path& ssh, const fs::path& system)> write;
        fs::path agent; // relative to the home
    };
    auto comments = [](std::ofstream& out, int lines, std::size_t width) {
        const std::string line = "# " + std::string(width, 'x') + "\n";
        for (int i = 0; i < lines; ++i)
            out << line;
    };
    auto manyFiles = [](const fs::path& ssh, int count, const std::string& last) {
        fs::create_directories(ssh / "many");
        std::ofstream(ssh / "config") << "Include many/*.conf\n";
        for (int i = 1; i <= count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%04d.conf", i);
            std::ofstream(ssh / "many" / name) << (i == count ? last : "# nothing\n");
        }
    };
    const std::vector<Row> rows = {
        {"after line 10 000 of a file",
         [&](const fs::path& ssh, const fs::path&) {
             std::ofstream out(ssh / "config");
             comments(out, 10000, 4);
             out << "IdentityAgent ~/deep/line.sock\n";
         },
         "deep/line.sock"},
        {"in a file over 1 MiB",
         [&](const fs::path& ssh, const fs::path&) {
             std::ofstream out(ssh / "config");
             comments(out, 1100, 1022);
             out << "IdentityAgent ~/deep/large.sock\n";
         },
         "deep/large.sock"},
        {"in the last of 300 included files",
         [&](const fs::path& ssh, const fs::path&) { manyFiles(ssh, 300, "IdentityAgent ~/deep/many.sock\n"); },
         "deep/many.sock"},
        {"in the system's file after 300 files of the user",
         [&](const fs::path& ssh, const fs::path& system) {
             manyFiles(ssh, 300, "# nothing\n");
             std::ofstream(system / "ssh_config") << "IdentityAgent " << (system.parent_path() / "home/deep/system.sock").string() << "\n";
         },
         "deep/system.sock"},
        {"beside an Include loop of the file itself",
         [&](const fs::path& ssh, const fs::path&) {
             std::ofstream(ssh / "config") << "Include config config\nIdentityAgent ~/deep/loop.sock\n";
         },
         "deep/loop.sock"},
        {"on a last line with no line end",
         [&](const fs::path& ssh, const fs::path&) { std::ofstream(ssh / "config") << "IdentityAgent ~/deep/end.sock"; },
         "deep/end.sock"},
    };
    for (const auto& row : rows) {
        TempDir dir;
        const fs::path home = dir.path / "home", system = dir.path / "etc-ssh";
        fs::create_directories(home / ".ssh");
        fs::create_directories(system);
        row.write(home / ".ssh", system);
        auto context = sshContext(home);
        context.systemConfig = system / "ssh_config";
        context.systemFolder = system;
        const auto secrets = sessionSecretPaths(context);
        EXPECT_TRUE(contains(secrets, home / row.agent)) << row.what;
    }
}

// Where a bound of the reader is reached, what was found before stays and
// one line says which file and which bound; the system's configuration has a
// budget of its own.
TEST(SshConfiguration, ABoundReachedKeepsWhatWasFoundAndSaysWhere)
{
    struct Row {
        const char* what;
        SshConfiguration::Bounds bounds;
        const char* file; // the file the line names, relative to ~/.ssh
        const char* bound;
        const char* found;   // an agent read before the bound, relative to the home
        const char* missing; // one past it (none: which one depends on the folder's order)
    };
    auto bounds = [](auto change) {
        SshConfiguration::Bounds b;
        change(b);
        return b;
    };
    const Row rows[] = {
        {"files", bounds([](auto& b) { b.files = 3; }), "d/2.conf", "3 files", "d-1.sock", "d-2.sock"},
        {"bytes", bounds([](auto& b) { b.bytes = 300; }), "big.conf", "300 bytes", "big-first.sock", "big-last.sock"},
        {"glob entries", bounds([](auto& b) { b.globEntries = 2; }), "config", "2 folder entries", "big-last.sock", nullptr},
        {"depth", bounds([](auto& b) { b.includeDepth = 1; }), "d/1.conf", "Include depth of 1", "d-4.sock", "deeper.sock"},
    };
    for (const auto& row : rows) {
        TempDir dir;
        const fs::path home = dir.path / "home", ssh = home / ".ssh", system = dir.path / "etc-ssh";
        fs::create_directories(ssh / "d");
        fs::create_directories(system);
        std::ofstream(ssh / "config") << "IdentityAgent ~/first.sock\nInclude big.conf d/*.conf\n";
        std::ofstream(ssh / "big.conf") << "IdentityAgent ~/big-first.sock\n" << std::string(400, '#') << "\nIdentityAgent ~/big-last.sock\n";
        for (int i = 1; i <= 4; ++i)
            std::ofstream(ssh / "d" / (std::to_string(i) + ".conf"))
                << "IdentityAgent ~/d-" << i << ".sock\n" << (i == 1 ? "Include ~/.ssh/deeper.conf\n" : "");
        std::ofstream(ssh / "deeper.conf") << "IdentityAgent ~/deeper.sock\n";
        std::ofstream(system / "ssh_config") << "IdentityAgent /srv/system.sock\n";
        auto context = sshContext(home);
        context.systemConfig = system / "ssh_config";
        context.systemFolder = system;
        const auto reading = SshConfiguration::read(context, row.bounds);
        EXPECT_TRUE(contains(reading.agents, home / "first.sock")) << row.what;
        EXPECT_TRUE(contains(reading.agents, home / row.found)) << row.what;
        if (row.missing) {
            EXPECT_FALSE(contains(reading.agents, home / row.missing)) << row.what;
        }
        EXPECT_TRUE(contains(reading.agents, "/srv/system.sock")) << row.what;
        ASSERT_EQ(reading.notes.size(), 1U) << row.what;
        EXPECT_NE(reading.notes.front().find((ssh / row.file).string()), std::string::npos) << reading.notes.front();
        EXPECT_NE(reading.notes.front().find(row.bound), std::string::npos) << reading.notes.front();
    }
}

// An agent in a folder the sandbox covers whole (~/.ssh) is covered with it:
// no cover of its own is asked for inside the empty stand-in, so the sandbox
// still starts.
TEST(BubblewrapSandbox, AnAgentInsideACoveredFolderLeavesTheSandboxStartable)
{
    if (!bubblewrapUsable())
        GTEST_SKIP() << "bubblewrap cannot run here";
    const HalvanaTest::ShortFolderOutsideTmp dir("/var/tmp/hvsc-XXXXXX"); // /tmp's own are left out whole
    ASSERT_FALSE(dir.path.empty());
    const fs::path home = dir.path / "home";
    fs::create_directories(home / ".ssh");
    std::ofstream(home / ".ssh/config") << "IdentityAgent ~/.ssh/agent.sock\n";
    BoundSocket agent(home / ".ssh/agent.sock");
    ASSERT_GE(agent.fd, 0);
    ProfilePaths paths{home, {}, {}, {}, {}};
    paths.secrets = sessionSecretPaths(sshContext(home));
    const Profile profile = buildProfile(paths);
    const fs::path root = fs::canonical(home);
    EXPECT_TRUE(contains(profile.hiddenPaths, root / ".ssh"));
    EXPECT_FALSE(contains(profile.hiddenPaths, root / ".ssh/agent.sock"));
    auto process = start(LaunchRequest{"/bin/true", {}, dir.path, {{"PATH", "/usr/bin:/bin"}}, profile});
    ASSERT_TRUE(process);
    EndWatcher watcher;
    watcher.attach(*process);
    EXPECT_EQ(watcher.wait(), 0);
}

TEST(ProcessEnd, SaysTheStatusOrTheSignalByName)
{
    struct Case {
        const char* name;
        int status;
        bool bySignal;
        const char* text;
    } cases[] = {
        {"exit 3", 3, false, "exited with status 3"},
        {"exit 11 is no signal", 11, false, "exited with status 11"},
        {"segmentation fault", SIGSEGV, true, "stopped by signal SIGSEGV (segmentation fault)"},
        {"abort", SIGABRT, true, "stopped by signal SIGABRT (aborted)"},
        {"kill", SIGKILL, true, "stopped by signal SIGKILL (killed)"},
        {"terminate", SIGTERM, true, "stopped by signal SIGTERM (terminated)"},
        {"no such signal", 200, true, "stopped by signal 200"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::Sandbox::processEndText(c.status, c.bySignal), c.text) << c.name;
}
