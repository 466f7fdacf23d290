#pragma once

#include "Platform/Sandbox/BubblewrapProfile.h"
#include "Platform/Sandbox/SealedExecutable.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <sys/types.h>

namespace Platform::Sandbox {

struct LaunchRequest {
    std::string program;                   // absolute path of the plug-in executable
    std::vector<std::string> arguments;
    std::filesystem::path workingDirectory;
    std::map<std::string, std::string> environment; // the whole environment
    std::optional<Profile> sandbox;        // none: run the program directly
    // Descriptors the program inherits under their own numbers (a hosted
    // extension's channel); every other one is closed at exec.
    std::vector<int> inheritedDescriptors = {};
    // Added to the program's nice value (0: as the caller runs).
    int niceness = 0;
    // Where the program's standard output and error go (-1: the caller's).
    int outputDescriptor = -1;
    // Run without the sandbox, these bytes run in place of `program`'s file
    // (which then only names it, as its argv[0]): a file changed after it
    // was hashed changes nothing. Under bubblewrap the sandbox, not the
    // bytes, is what limits the program, and it runs by its path.
    std::shared_ptr<const SealedExecutable> sealedProgram = {};
};

// A started plug-in process. pid() is the plug-in program itself (under
// bubblewrap: bwrap's child, as reported on its info descriptor); the
// process we forked (bwrap, or the program when run directly) is waited for
// on a thread of its own.
class Process {
public:
    using TerminationHandler = std::function<void(Process&)>;

    ~Process();
    pid_t pid() const { return m_pid; }
    pid_t launcherPid() const { return m_launcherPid; }
    bool isSandboxed() const { return m_launcherPid != m_pid; }
    bool isRunning() const;
    // Exit status when it exited, the signal number when a signal ended it
    // (under bubblewrap too, where bubblewrap reports 128 + signal).
    int terminationStatus() const;
    // Whether that number is a signal's.
    bool endedBySignal() const;

    // The handler runs once, on the waiting thread, when the process ends;
    // set after the end, it runs at once on the caller's thread. Replacing it
    // with an empty one keeps the end from reaching anybody.
    void setTerminationHandler(TerminationHandler handler);

    // SIGTERM / SIGKILL to the plug-in (bubblewrap follows it).
    void terminate();
    void kill();

    struct State;

private:
    friend std::variant<std::shared_ptr<Process>, std::string> launch(const LaunchRequest&,
                                                                       const std::function<void(pid_t)>&,
                                                                       const std::function<void(pid_t)>&);
    Process(pid_t pid, pid_t launcherPid, std::shared_ptr<State> state);
    void signal(int sig);

    pid_t m_pid;
    pid_t m_launcherPid;
    std::shared_ptr<State> m_state;
};

// Starts the request. `registerPid` runs with the plug-in's pid while the
// plug-in is still held before its first instruction, so nothing it does can
// come before the caller has recorded it; `unregisterPid` undoes that when the
// start fails afterwards. Gives the process or a description of the failure.
std::variant<std::shared_ptr<Process>, std::string> launch(const LaunchRequest& request,
                                                           const std::function<void(pid_t)>& registerPid,
                                                           const std::function<void(pid_t)>& unregisterPid);

// Runs with each request as launch begins, before anything is forked: a test
// changes the files there, after the caller hashed them (none: nothing runs).
void setLaunchHookForTesting(std::function<void(const LaunchRequest&)> hook);

// How a process ended, as the log and the settings say it: "exited with
// status 3", "stopped by signal SIGSEGV (segmentation fault)". The same words
// in every locale.
std::string processEndText(int status, bool bySignal);

} // namespace Platform::Sandbox
