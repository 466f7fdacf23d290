/*
 * Drives a plug-in runtime inside the test process and plays the plug-ins that talk to it, either
 * through a socket opened here or through a spawned relay process. Messages travel both ways as a
 * four-byte big-endian length followed by JSON. The waits share one pattern: run the main
 * scheduler's ready work, read without blocking into a buffer, test a condition, sleep briefly,
 * and give up at a deadline. Running the scheduler inside the waits matters because the broker
 * hands work to the main thread, which is the thread that is waiting. Runtime builds the fakes and
 * the broker, waits until it listens, and takes it all down in a fixed order.
 */
#include "RuntimeHarness.h"
#include "tests/support/ImageBytes.h"

#include <QBuffer>
#include <QImage>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace RuntimeTest {
namespace {

using Clock = std::chrono::steady_clock;

void nap() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Cuts one frame from `buffer`; none while incomplete.
std::optional<nlohmann::json> cutFrame(std::string& buffer)
{
    // The length itself may arrive in pieces, so nothing is decoded before all four bytes are
    // there.
    if (buffer.size() < 4)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
    // Bytes 00 00 01 02 give 256 + 2 = 258, so the frame is complete once the buffer holds 262
    // bytes.
    const std::size_t length = (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) | (std::size_t(p[2]) << 8) | p[3];
    if (buffer.size() < 4 + length)
        return std::nullopt;
    std::string payload = buffer.substr(4, length);
    // Only this frame is removed; bytes of a following frame stay for the next call. The removal
    // comes before parsing, which throws if the payload is not JSON.
    buffer.erase(0, 4 + length);
    return nlohmann::json::parse(payload);
}

// True only when bytes were added. The descriptor must be non-blocking, since callers loop until
// this returns false.
bool readSome(int fd, std::string& buffer, bool& eof)
{
    char chunk[65536];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    // Having nothing to read yet, or being interrupted, is not the end; other errors count as the
    // end just like a read of 0.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        eof = true;
    return false;
}

} // namespace

// The condition is tested before the deadline, so it is tried at least once even with `seconds` at
// 0.
bool Pump::until(const std::function<bool()>& condition, double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        m_scheduler.runReady();
        if (condition()) {
            // The broker answers some commands before the main thread makes
            // their change, which it hands on before writing the reply: run it.
            m_scheduler.runReady();
            return true;
        }
        if (Clock::now() > deadline)
            return false;
        nap();
    }
}

namespace {

// Reads what `fd` has whenever the pump turns, until `done` holds or `seconds` pass.
bool drainUntil(Pump& pump, int fd, std::string& buffer, bool& eof, double seconds, const std::function<bool()>& done)
{
    return pump.until(
        [&] {
            // Empties the descriptor before `done` looks at the buffer. At the end of the stream
            // readSome returns false, so the loop stops there too.
            while (readSome(fd, buffer, eof)) {
            }
            return done();
        },
        seconds);
}

// The next whole message read from `fd` within `seconds`, the pump's queue run meanwhile.
std::optional<nlohmann::json> readMessage(Pump& pump, int fd, std::string& buffer, bool& eof, double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Buffered frames are served before `eof` is looked at, so replies that came just before
        // the peer closed are still returned.
        if (auto message = cutFrame(buffer)) {
            // The broker hands the main thread a change before writing its
            // reply: the reply read, the change is there to run.
            pump.scheduler().runReady();
            return message;
        }
        if (eof || Clock::now() > deadline)
            return std::nullopt;
        pump.scheduler().runReady();
        // Sleeps only when nothing arrived, so a large message is read without pauses.
        if (!readSome(fd, buffer, eof))
            nap();
    }
}

} // namespace

void Pump::settle()
{
    // Twenty turns of at least a millisecond each, for tests that have no condition to wait for.
    for (int i = 0; i < 20; ++i) {
        m_scheduler.runReady();
        nap();
    }
}

SocketClient::SocketClient(const std::string& path, Pump& pump) : m_pump(pump)
{
    m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    // The connect is made while the socket still blocks, and non-blocking mode is set only
    // afterwards. On failure the descriptor becomes -1.
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
}

SocketClient::~SocketClient() { close(); }

// May be called more than once: the -1 keeps the destructor from closing a descriptor number that
// has since been reused.
void SocketClient::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Half-closes: the peer sees the end of input, while its replies can still be read here.
void SocketClient::closeWrite() { ::shutdown(m_fd, SHUT_WR); }

// The inverse of cutFrame: a payload of 258 bytes gets the prefix 0, 0, 1, 2.
std::string SocketClient::frame(const std::string& payload)
{
    std::string out;
    const auto n = static_cast<std::uint32_t>(payload.size());
    out.push_back(char(n >> 24));
    out.push_back(char(n >> 16));
    out.push_back(char(n >> 8));
    out.push_back(char(n));
    return out + payload;
}

void SocketClient::sendBytes(const std::string& bytes)
{
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that would
        // end the test program.
        const ssize_t n = ::send(m_fd, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
        if (n > 0) {
            offset += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The socket is full: main-thread work goes on while poll waits up to 5 ms for room.
            m_pump.scheduler().runReady();
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, 5);
        } else {
            // The peer is gone; the rest is dropped without a report, and a test notices through
            // read or waitClosed.
            return;
        }
    }
}

void SocketClient::sendFrame(const std::string& payload) { sendBytes(frame(payload)); }

// Waits for a length prefix or the end of the stream, and returns true for either. Nothing is
// consumed, so a later read still gets the bytes.
bool SocketClient::fill(double seconds)
{
    return drainUntil(m_pump, m_fd, m_buffer, m_eof, seconds, [&] { return m_eof || m_buffer.size() >= 4; });
}

std::optional<nlohmann::json> SocketClient::read(double seconds)
{
    return readMessage(m_pump, m_fd, m_buffer, m_eof, seconds);
}

bool SocketClient::waitClosed(double seconds)
{
    return drainUntil(m_pump, m_fd, m_buffer, m_eof, seconds, [&] { return m_eof; });
}

std::string RelayProcess::relayPath() { return HALVANA_TEST_RELAY_PATH; }

// The command line is prefix, relay, --wait, options, socket path. With a prefix, its first word
// is the program that is started, looked up in PATH.
RelayProcess::RelayProcess(const std::string& socketPath, bool wait, const std::vector<std::string>& prefix,
                           const std::vector<std::string>& options)
{
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child drops this side's pipe ends. If it kept the write end of its own input, closeInput
    // would never reach it as an end of input.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = prefix;
    args.push_back(relayPath());
    if (wait)
        args.push_back("--wait");
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(socketPath);
    std::vector<char*> argv;
    // The pointers lead into `args`, which must not change between here and the spawn.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        m_pid = -1;
    // The child's ends are closed next; while this process held the output's write end, waitEnded
    // could not see the end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
    ::fcntl(m_out, F_SETFL, ::fcntl(m_out, F_GETFL) | O_NONBLOCK);
    ::signal(SIGPIPE, SIG_IGN);
}

RelayProcess::~RelayProcess()
{
    if (m_in >= 0)
        ::close(m_in);
    if (m_out >= 0)
        ::close(m_out);
    // The check matters: kill with -1, the value left by a failed spawn, would signal every
    // process it may. waitpid then reaps the child.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

// For a relay started with --wait, which swallows one byte before connecting. Enter its process id
// in the registry first; without --wait the byte would be relayed to the socket.
void RelayProcess::release() { write(std::string(1, 'g')); }

// This pipe blocks when full, and the main queue does not run meanwhile. Writing to an ended relay
// just returns, as the constructor ignores SIGPIPE.
void RelayProcess::write(const std::string& bytes)
{
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const ssize_t n = ::write(m_in, bytes.data() + offset, bytes.size() - offset);
        if (n > 0)
            offset += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return;
    }
}

// The relay reads the end of input and half-closes its socket; its output stays readable.
void RelayProcess::closeInput()
{
    if (m_in >= 0)
        ::close(m_in);
    m_in = -1;
}

bool RelayProcess::fill(Pump& pump, double seconds)
{
    return drainUntil(pump, m_out, m_buffer, m_eof, seconds, [&] { return m_eof || m_buffer.size() >= 4; });
}

std::optional<nlohmann::json> RelayProcess::read(Pump& pump, double seconds)
{
    return readMessage(pump, m_out, m_buffer, m_eof, seconds);
}

// For the relay's plain-text reports such as "bound". The text stays in the buffer, so asking for
// the same text again succeeds at once.
bool RelayProcess::waitForOutput(Pump& pump, const std::string& text, double seconds)
{
    return drainUntil(pump, m_out, m_buffer, m_eof, seconds, [&] { return m_buffer.find(text) != std::string::npos; });
}

bool RelayProcess::waitEnded(Pump& pump, double seconds)
{
    return drainUntil(pump, m_out, m_buffer, m_eof, seconds, [&] { return m_eof; });
}

namespace {
// Called from Runtime's initialiser list, so the members of `test` used here must be declared
// before `runtime`.
std::unique_ptr<HalvanaJSONPluginRuntime> makeRuntime(Runtime& test, std::optional<std::string> fallback)
{
    // The defaults domain is in place before the manager reads its known clients.
    test.defaults = std::make_unique<Platform::DefaultsStore>(test.directory.path() + "/defaults.conf");
    Platform::DefaultsStore::setStandardForTesting(test.defaults.get());
    HalvanaJSONPluginRuntime::Options options;
    options.socketPath = test.socketPath;
    options.fallbackSocketPath = {};
    // The lambda keeps its own copy, since the parameter is gone by the time the path is asked
    // for.
    if (fallback)
        options.fallbackSocketPath = [fallback] { return fallback; };
    options.decisionsFile = std::filesystem::path(test.directory.path().toStdString()) / ".permissions" / "decisions.json";
    // On the installed main scheduler (the harness's own): a test holds the
    // main thread back by installing another for a while.
    auto runtime = std::make_unique<HalvanaJSONPluginRuntime>(test.registry, *test.defaults, test.privacy,
                                                              HalvanaTest::installedMainScheduler(), std::move(options));
    runtime->attachInstalledPlugins(&test.installed);
    runtime->attachNotch(&test.notch);
    return runtime;
}
} // namespace

Runtime::Runtime() : runtime(makeRuntime(*this, std::nullopt))
{
    broker->start();
    // Waits for the listening socket, so a test can connect as soon as the constructor returns.
    pump.until([&] { return broker->isListening(); });
}

Runtime::Runtime(std::string path, std::optional<std::string> fallbackSocketPath)
    : socketPath(std::move(path)), runtime(makeRuntime(*this, std::move(fallbackSocketPath)))
{
    broker->start();
    pump.until([&] { return broker->isListening(); });
}

Runtime::~Runtime()
{
    // The fakes are detached first, so the work run below no longer reaches them through the
    // runtime.
    runtime->attachNotch(nullptr);
    runtime->attachInstalledPlugins(nullptr);
    // What the broker posted runs before the manager goes.
    runtime->broker().queue().sync([] {});
    scheduler.runReady();
    runtime.reset();
    // The standard store is a process-wide pointer to this object's `defaults`, so it is cleared
    // before that member is destroyed.
    Platform::DefaultsStore::setStandardForTesting(nullptr);
}

void Runtime::install(const std::string& identifier, const std::string& name, std::optional<HalvanaJSONPluginLakeSize> lake,
                      bool enabled)
{
    HalvanaJSONPluginInstalledPluginInfo info;
    info.identifier = identifier;
    info.name = name;
    info.packagePath = directory.path().toStdString() + "/" + identifier + ".halvanaplugin";
    info.executableRelativePath = "bin/plugin";
    info.isEnabled = enabled;
    info.lakeSize = lake;
    // Replaces the whole list: after a second install only the later plug-in is installed.
    installed.plugins = {info};
    runtime->installedPluginsDidChange();
}

void Runtime::launchSelfAs(const std::string& identifier, const std::string& name, std::optional<HalvanaJSONPluginLakeSize> lake)
{
    m_selfIdentifier = identifier;
    install(identifier, name, lake);
    // Registers the test's own process id, so sockets opened here count as this plug-in. The paths
    // have to agree with install: package "com.p.halvanaplugin", executable
    // "com.p.halvanaplugin/bin/plugin" in the same directory.
    registry.setIdentity(getpid(), {identifier, name, directory.path().toStdString() + "/" + identifier + ".halvanaplugin",
                                    directory.path().toStdString() + "/" + identifier + ".halvanaplugin/bin/plugin"});
}

void Runtime::setConfiguration(const std::string& stableID, const HalvanaJSONPluginConfiguration& configuration)
{
    // Loads the whole map and saves it back, so other plug-ins' configurations survive.
    auto map = loadJSONPluginConfigurations(*defaults);
    map[stableID] = configuration;
    saveJSONPluginConfigurations(*defaults, map);
}

int Runtime::connectedCount(const std::string& stableID) const
{
    auto it = manager->connectedClientIDsByStableID().find(stableID);
    return it == manager->connectedClientIDsByStableID().end() ? 0 : static_cast<int>(it->second.size());
}

// Does not wait for the manager to take note, so it also suits connections that are expected to be
// turned away.
std::unique_ptr<SocketClient> Runtime::connectRaw() { return std::make_unique<SocketClient>(socketPath, pump); }

std::unique_ptr<SocketClient> Runtime::connect()
{
    // Read before connecting; taken afterwards, it could already include the change and the wait
    // would run to its deadline. The client is returned even when that happens.
    const int before = manager->settingsRevision();
    auto client = connectRaw();
    pump.until([&] { return manager->settingsRevision() > before; });
    return client;
}

nlohmann::json createCommand(const std::string& activityID, const std::string& requestID)
{
    // The JSON library turns a braced list of pairs with string keys into an object, hence the
    // doubled braces around single-key objects.
    return {{"schemaVersion", 1},
            {"requestID", requestID},
            {"type", "create"},
            {"activityID", activityID},
            {"surfaces", {{"compactLiveActivity", {{"leftSlot", {{"type", "text"}, {"text", "Hi"}}}}}}}};
}

std::string tinyPNG() { return HalvanaTest::solidPng({4, 3}, Qt::red).toStdString(); }

std::string base64(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

} // namespace RuntimeTest
