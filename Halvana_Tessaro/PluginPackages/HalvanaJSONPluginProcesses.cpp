/*
 * Keeps one entry per identifier for a launched process and carries its end from the waiting
 * thread to the scheduler. An entry goes in at launch and stays after the process ends by itself,
 * until forget, stop or stopAll takes it out. A requested stop removes the termination handler
 * first, so those paths must clear the registry's pid themselves.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginProcesses.h"

#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

HalvanaJSONPluginProcesses::HalvanaJSONPluginProcesses(HalvanaJSONPluginLaunchedPluginRegistry& registry, Platform::Scheduler& scheduler)
    : m_registry(registry), m_scheduler(scheduler)
{
}

// Ends no process: it silences the handlers, and the cleared flag makes an end already posted do
// nothing when it runs later.
HalvanaJSONPluginProcesses::~HalvanaJSONPluginProcesses()
{
    *m_alive = false;
    for (auto& [identifier, process] : m_running)
        process->setTerminationHandler({});
}

std::shared_ptr<HalvanaJSONPluginProcesses::Process> HalvanaJSONPluginProcesses::launch(
    const std::string& identifier, const Platform::Sandbox::LaunchRequest& request,
    const HalvanaJSONPluginLaunchedIdentity& identity, Ended ended)
{
    auto& registry = m_registry;
    // The pid is recorded while the new process is still held, so its
    // first connection already finds it.
    auto result = Platform::Sandbox::launch(
        request, [&](pid_t pid) { registry.setIdentity(pid, identity); }, [&](pid_t pid) { registry.removeIdentity(pid); });
    if (auto* failure = std::get_if<std::string>(&result))
        throw std::runtime_error(*failure);
    auto process = std::get<std::shared_ptr<Process>>(result);
    std::weak_ptr<bool> alive = m_alive;
    // Weak, because the process holds this handler; a shared pointer here would keep the process
    // alive through itself.
    std::weak_ptr<Process> weakProcess = process;
    HalvanaJSONPluginLaunchedPluginRegistry* registryPointer = &m_registry;
    Platform::Scheduler* scheduler = &m_scheduler;
    process->setTerminationHandler([alive, weakProcess, registryPointer, scheduler, ended = std::move(ended)](Process& end) {
        // On the waiting thread: only the registry, under its lock.
        registryPointer->removeIdentity(end.pid());
        const int status = end.terminationStatus();
        const bool bySignal = end.endedBySignal();
        // The status is copied out now, as the process may be gone when the task runs; the flag is
        // checked there, not here.
        scheduler->post([alive, weakProcess, ended, status, bySignal] {
            if (auto a = alive.lock(); a && *a)
                ended(weakProcess.lock(), status, bySignal);
        });
    });
    m_running[identifier] = process;
    return process;
}

std::shared_ptr<HalvanaJSONPluginProcesses::Process> HalvanaJSONPluginProcesses::running(const std::string& identifier) const
{
    auto it = m_running.find(identifier);
    return it == m_running.end() ? nullptr : it->second;
}

bool HalvanaJSONPluginProcesses::forget(const std::string& identifier, const std::shared_ptr<Process>& process)
{
    auto it = m_running.find(identifier);
    // Compares the pointer too: if A's end arrives after B was launched under the same identifier,
    // B's entry stays.
    if (it == m_running.end() || !process || it->second != process)
        return false;
    m_running.erase(it);
    return true;
}

bool HalvanaJSONPluginProcesses::stop(const std::string& identifier)
{
    auto it = m_running.find(identifier);
    if (it == m_running.end())
        return false;
    auto process = it->second;
    process->setTerminationHandler({});
    m_running.erase(it);
    m_registry.removeIdentity(process->pid());
    process->terminate();
    // The task shares ownership of the process and does not use this object, so the kill still
    // works after the map entry is gone.
    m_scheduler.schedule(Platform::seconds(2.0), [process] {
        if (process->isRunning())
            process->kill();
    });
    return true;
}

void HalvanaJSONPluginProcesses::stopAll()
{
    std::vector<std::shared_ptr<Process>> processes;
    for (auto& [identifier, process] : m_running) {
        process->setTerminationHandler({});
        m_registry.removeIdentity(process->pid());
        process->terminate();
        processes.push_back(process);
    }
    m_running.clear();
    // One deadline for all: three stubborn processes cost 2 s together, not 6. The wait polls here
    // instead of scheduling the kill, so it is done before returning.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    auto anyRunning = [&] { return std::any_of(processes.begin(), processes.end(), [](const auto& p) { return p->isRunning(); }); };
    while (anyRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const auto& process : processes) {
        if (process->isRunning())
            process->kill();
    }
}
