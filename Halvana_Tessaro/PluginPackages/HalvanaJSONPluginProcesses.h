#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Sandbox/ProcessLauncher.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

// The running plug-in processes by identifier: starting one with its pid
// recorded before it runs, stopping one (terminate, then kill after 2 s),
// stopping all at quit, and the hand-over of an end to the main thread.
class HalvanaJSONPluginProcesses {
public:
    using Process = Platform::Sandbox::Process;
    // Runs on the main thread with the ended process (none when it is gone),
    // its status and whether that status is a signal's number.
    using Ended = std::function<void(const std::shared_ptr<Process>&, int status, bool bySignal)>;

    // `scheduler`: the main thread's, for the hand-over of an end and the kill 2 s after a stop.
    HalvanaJSONPluginProcesses(HalvanaJSONPluginLaunchedPluginRegistry& registry, Platform::Scheduler& scheduler);
    ~HalvanaJSONPluginProcesses();

    // Starts the request; throws std::runtime_error with the launcher's text.
    std::shared_ptr<Process> launch(const std::string& identifier, const Platform::Sandbox::LaunchRequest& request,
                                    const HalvanaJSONPluginLaunchedIdentity& identity, Ended ended);
    std::shared_ptr<Process> running(const std::string& identifier) const;
    // Forgets the identifier's process when it is this one; false otherwise.
    bool forget(const std::string& identifier, const std::shared_ptr<Process>& process);
    // Takes the handler away, forgets the pid, asks it to end and kills it 2 s
    // later if it still runs. False when nothing ran for the identifier.
    bool stop(const std::string& identifier);
    // Every process at once; blocks until they ended, 2 s at most, then kills the rest.
    void stopAll();

private:
    HalvanaJSONPluginLaunchedPluginRegistry& m_registry;
    Platform::Scheduler& m_scheduler;
    std::map<std::string, std::shared_ptr<Process>> m_running;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
