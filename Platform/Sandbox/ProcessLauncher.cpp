#include "Platform/Sandbox/ProcessLauncher.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Platform::Sandbox {

struct Process::State {
    std::mutex mutex;
    TerminationHandler handler;
    std::atomic<bool> running{true};
    std::atomic<int> status{0};
    std::atomic<bool> signalled{false};
    bool ended = false;     // under mutex
    bool delivered = false; // under mutex
};

namespace {

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

bool makePipe(Fd& readEnd, Fd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.fd = fds[0];
    writeEnd.fd = fds[1];
    return true;
}

std::string errnoText(const std::string& what, int err)
{
    return what + ": " + std::strerror(err);
}

// Reads until the reported child pid is complete or the stream ends.
std::optional<pid_t> readChildPid(int fd)
{
    std::string text;
    char buffer[256];
    while (text.size() < 4096) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.find('}') != std::string::npos)
            break;
    }
    const auto key = text.find("\"child-pid\"");
    if (key == std::string::npos)
        return std::nullopt;
    auto pos = text.find(':', key);
    if (pos == std::string::npos)
        return std::nullopt;
    ++pos;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n'))
        ++pos;
    long value = 0;
    bool any = false;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        if (value > 4194304)
            return std::nullopt;
        any = true;
        ++pos;
    }
    if (!any || value <= 0)
        return std::nullopt;
    return static_cast<pid_t>(value);
}

// Whether SIGTERM is neither caught nor ignored by the process, going by the
// signal masks in /proc/<pid>/status.
bool terminationWouldBeDropped(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    std::uint64_t masks = 0;
    int found = 0;
    while (std::getline(in, line)) {
        if (line.rfind("SigIgn:", 0) == 0 || line.rfind("SigCgt:", 0) == 0) {
            masks |= std::stoull(line.substr(7), nullptr, 16);
            ++found;
        }
    }
    return found == 2 && (masks & (std::uint64_t{1} << (SIGTERM - 1))) == 0;
}

// The exit status, or the signal number with `signalled` set.
int decodeStatus(int raw, bool sandboxed, bool& signalled)
{
    signalled = false;
    if (WIFEXITED(raw)) {
        // bubblewrap ends with 128 + n when a signal n ended the plug-in.
        const int code = WEXITSTATUS(raw);
        if (sandboxed && code > 128 && code < 128 + NSIG) {
            signalled = true;
            return code - 128;
        }
        return code;
    }
    if (WIFSIGNALED(raw)) {
        signalled = true;
        return WTERMSIG(raw);
    }
    return raw;
}

std::function<void(const LaunchRequest&)> launchHook;

pid_t waitFor(pid_t pid, int* raw)
{
    pid_t r;
    do {
        r = ::waitpid(pid, raw, 0);
    } while (r < 0 && errno == EINTR);
    return r;
}

} // namespace

Process::Process(pid_t pid, pid_t launcherPid, std::shared_ptr<State> state)
    : m_pid(pid), m_launcherPid(launcherPid), m_state(std::move(state))
{
}

Process::~Process() = default;

bool Process::isRunning() const { return m_state->running.load(); }
int Process::terminationStatus() const { return m_state->status.load(); }

bool Process::endedBySignal() const { return m_state->signalled.load(); }

void Process::setTerminationHandler(TerminationHandler handler)
{
    std::unique_lock lock(m_state->mutex);
    // A process that ended before its handler was set still reports its end, once.
    if (m_state->ended && !m_state->delivered && handler) {
        m_state->delivered = true;
        lock.unlock();
        handler(*this);
        return;
    }
    m_state->handler = std::move(handler);
}

void Process::signal(int sig)
{
    // Only the plug-in is signalled: bubblewrap ends by itself once its child
    // has ended and passes the child's status on. Signalling bubblewrap as
    // well would orphan the plug-in and lose that status. The plug-in's pid
    // cannot have been reused while its parent (bubblewrap, or we) has not
    // seen it end, and we only signal until we have reaped that parent.
    if (!isRunning())
        return;
    // Under bubblewrap the plug-in is the first process of its pid namespace,
    // and the kernel drops a signal sent to such a process unless it has a
    // handler for it. A terminate request to a plug-in that neither handles
    // nor ignores it therefore gets what its default action would do.
    if (sig == SIGTERM && isSandboxed() && terminationWouldBeDropped(m_pid))
        sig = SIGKILL;
    ::kill(m_pid, sig);
}

void setLaunchHookForTesting(std::function<void(const LaunchRequest&)> hook) { launchHook = std::move(hook); }

void Process::terminate() { signal(SIGTERM); }
void Process::kill() { signal(SIGKILL); }

std::variant<std::shared_ptr<Process>, std::string> launch(const LaunchRequest& request,
                                                           const std::function<void(pid_t)>& registerPid,
                                                           const std::function<void(pid_t)>& unregisterPid)
{
    if (launchHook)
        launchHook(request);
    const bool sandboxed = request.sandbox.has_value();
    if (sandboxed && request.sealedProgram)
        return std::string("a sealed copy runs only without the sandbox");
    // Plan everything before forking: the child only calls async-signal-safe
    // functions between fork and exec.
    Fd infoRead, infoWrite, blockRead, blockWrite, errorRead, errorWrite;
    if (!makePipe(infoRead, infoWrite) || !makePipe(blockRead, blockWrite) || !makePipe(errorRead, errorWrite))
        return errnoText("pipe", errno);

    const bool scoped = sandboxed && abstractSocketScopeAvailable();
    std::vector<std::string> argvText;
    if (sandboxed) {
        argvText.push_back(bubblewrapPath);
        Profile profile = *request.sandbox;
        profile.unshareNetwork = profile.unshareNetwork || !scoped;
        auto args = bubblewrapArguments(profile, request.workingDirectory, infoWrite.fd, blockRead.fd);
        argvText.insert(argvText.end(), args.begin(), args.end());
    }
    argvText.push_back(request.program);
    argvText.insert(argvText.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (auto& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envText;
    for (const auto& [k, v] : request.environment)
        envText.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string executable = sandboxed ? std::string(bubblewrapPath) : request.program;
    const std::string cwd = request.workingDirectory.string();
    const int keepInfo = infoWrite.fd, keepBlock = blockRead.fd, errorFd = errorWrite.fd;
    const pid_t parent = ::getpid();
    const std::vector<int> inherited = request.inheritedDescriptors;
    const int niceness = request.niceness;
    const int output = request.outputDescriptor;
    const int sealed = request.sealedProgram ? request.sealedProgram->descriptor() : -1;
    const bool sealedScript = request.sealedProgram && request.sealedProgram->isScript();

    const pid_t child = ::fork();
    if (child < 0)
        return errnoText("fork", errno);
    if (child == 0) {
        auto fail = [errorFd](int err) {
            [[maybe_unused]] ssize_t w = ::write(errorFd, &err, sizeof err);
            ::_exit(127);
        };
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0 && devnull != 0) {
            ::dup2(devnull, 0);
            ::close(devnull);
        }
        if (output >= 0) {
            ::dup2(output, 1);
            ::dup2(output, 2);
        }
        // Ends with us, also when we crash (bubblewrap passes this on with
        // --die-with-parent); checked again in case we are already gone.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(125);
        if (scoped && !restrictToOwnScope())
            fail(EPERM);
        // Nothing of ours but the two descriptors bubblewrap needs reaches the plug-in.
        ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
        for (const int fd : inherited)
            ::fcntl(fd, F_SETFD, 0);
        if (::chdir(cwd.c_str()) != 0)
            fail(errno);
        if (niceness != 0) {
            [[maybe_unused]] const int n = ::nice(niceness);
        }
        if (keepInfo >= 0 && sandboxed) {
            ::fcntl(keepInfo, F_SETFD, 0);
            ::fcntl(keepBlock, F_SETFD, 0);
        } else {
            // Run directly: wait here for the go-ahead, so the pid is recorded first.
            char go = 0;
            ssize_t n;
            do {
                n = ::read(keepBlock, &go, 1);
            } while (n < 0 && errno == EINTR);
            if (n != 1)
                ::_exit(126);
        }
        if (sealed >= 0) {
            // A script's interpreter opens it again as /proc/self/fd/N.
            if (sealedScript)
                ::fcntl(sealed, F_SETFD, 0);
            ::syscall(SYS_execveat, sealed, "", argv.data(), envp.data(), AT_EMPTY_PATH);
        } else {
            ::execve(executable.c_str(), argv.data(), envp.data());
        }
        fail(errno);
    }

    infoWrite.reset();
    blockRead.reset();
    errorWrite.reset();

    // Kills before the hold is released: closing the block descriptor first
    // would let bubblewrap go on and start the plug-in unrecorded.
    auto reapAfterFailure = [&](const std::string& why, pid_t plugin = 0) -> std::variant<std::shared_ptr<Process>, std::string> {
        ::kill(child, SIGKILL);
        if (plugin > 0 && plugin != child)
            ::kill(plugin, SIGKILL);
        blockWrite.reset();
        int raw = 0;
        waitFor(child, &raw);
        return why;
    };
    auto readExecError = [&]() -> std::optional<int> {
        int err = 0;
        ssize_t n;
        do {
            n = ::read(errorRead.fd, &err, sizeof err);
        } while (n < 0 && errno == EINTR);
        if (n == static_cast<ssize_t>(sizeof err))
            return err;
        return std::nullopt;
    };

    pid_t pluginPid = child;
    if (sandboxed) {
        if (auto err = readExecError())
            return reapAfterFailure(errnoText("could not start " + executable, *err));
        const auto reported = readChildPid(infoRead.fd);
        if (!reported)
            return reapAfterFailure("bubblewrap did not report the plug-in's pid");
        pluginPid = *reported;
        registerPid(pluginPid);
        const char go = 'g';
        if (::write(blockWrite.fd, &go, 1) != 1) {
            const int err = errno;
            unregisterPid(pluginPid);
            return reapAfterFailure(errnoText("could not release the plug-in", err), pluginPid);
        }
        blockWrite.reset();
    } else {
        registerPid(pluginPid);
        const char go = 'g';
        if (::write(blockWrite.fd, &go, 1) != 1) {
            unregisterPid(pluginPid);
            return reapAfterFailure(errnoText("could not release the plug-in", errno));
        }
        blockWrite.reset();
        if (auto err = readExecError()) {
            unregisterPid(pluginPid);
            int raw = 0;
            waitFor(child, &raw);
            return errnoText("could not start " + executable, *err);
        }
    }

    auto state = std::make_shared<Process::State>();
    std::shared_ptr<Process> process(new Process(pluginPid, child, state));
    std::weak_ptr<Process> weak = process;
    std::thread([child, state, weak, sandboxed] {
        int raw = 0;
        waitFor(child, &raw);
        bool signalled = false;
        state->status.store(decodeStatus(raw, sandboxed, signalled));
        state->signalled.store(signalled);
        Process::TerminationHandler handler;
        {
            std::lock_guard lock(state->mutex);
            state->ended = true;
            state->running.store(false);
            handler = std::move(state->handler);
            state->handler = nullptr;
            state->delivered = static_cast<bool>(handler);
        }
        if (handler) {
            if (auto p = weak.lock())
                handler(*p);
        }
    }).detach();
    return process;
}

std::string processEndText(int status, bool bySignal)
{
    if (!bySignal)
        return "exited with status " + std::to_string(status);
    // Not strsignal: its words follow the locale, and it names no signal.
    const char* abbreviation = ::sigabbrev_np(status);
    const char* description = ::sigdescr_np(status);
    if (!abbreviation)
        return "stopped by signal " + std::to_string(status);
    std::string text = "stopped by signal SIG" + std::string(abbreviation);
    if (description && *description) {
        std::string words = description;
        words[0] = char(std::tolower(static_cast<unsigned char>(words[0])));
        text += " (" + words + ")";
    }
    return text;
}

} // namespace Platform::Sandbox
