/*
 * Keeps the last reading of the ssh configuration in memory and makes new ones on a single worker
 * thread. Callers put jobs in a queue, run() takes them in order, and readNow() does the slow
 * reading unlocked, then publishes the result under m_mutex. One condition variable signals new
 * jobs, finished readings, idleness and stopping alike, so every wait on it checks its own
 * condition.
 */
#include "Platform/Sandbox/SshConfigurationCache.h"

#include "Platform/Log/PlatformLog.h"

namespace Platform::Sandbox {

namespace {

SshConfigurationCache::Seams standardSeams()
{
    // Lambdas, since read has a second, defaulted parameter, which a std::function of one argument
    // could not fill in.
    return {[](const SshConfiguration::Context& context) { return SshConfiguration::read(context); },
            [](const SshConfiguration::Reading& reading) { return SshConfiguration::isCurrent(reading); },
            [](std::string_view line) { Platform::logLine(line); }};
}

} // namespace

SshConfigurationCache::SshConfigurationCache() : SshConfigurationCache(standardSeams()) {}

// The thread starts last, m_thread being the last member declared, so run() finds the mutex, queue
// and flags already built.
SshConfigurationCache::SshConfigurationCache(Seams seams) : m_seams(std::move(seams)), m_thread([this] { run(); }) {}

SshConfigurationCache::~SshConfigurationCache()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Drops jobs not yet started; one under way was moved out of the queue and still finishes
        // before the join.
        m_jobs.clear();
    }
    m_changed.notify_all();
    m_thread.join();
}

std::shared_ptr<const SshConfiguration::Reading> SshConfigurationCache::reading(
    const std::filesystem::path& home, const std::map<std::string, std::string>& environment)
{
    const Key key{home, environment};
    std::unique_lock lock(m_mutex);
    if (m_last && m_key == key) {
        // However many launches come before the worker gets to it, one look is queued. This caller
        // gets the reading as it stands; a renewed one serves later calls.
        if (!m_lookQueued) {
            m_lookQueued = true;
            m_jobs.push_back([this, key] {
                std::shared_ptr<const Reading> last;
                Seams seams;
                {
                    std::lock_guard lock(m_mutex);
                    m_lookQueued = false;
                    // The key may have changed, or been forgotten by setSeams, since this was
                    // queued; m_last then no longer belongs to it and may be null.
                    if (!(m_key == key))
                        return;
                    last = m_last;
                    seams = m_seams;
                }
                if (!seams.isCurrent(*last))
                    readNow(key);
            });
            m_changed.notify_all();
        }
        return m_last;
    }
    // A reading already queued for this key, by prime say, is waited for instead of queued twice.
    if (!(m_queuedReading == key)) {
        m_queuedReading = key;
        m_jobs.push_back([this, key] { readNow(key); });
        m_changed.notify_all();
    }
    m_changed.wait(lock, [&] { return (m_last && m_key == key) || m_stopping; });
    return m_last ? m_last : std::make_shared<const Reading>();
}

void SshConfigurationCache::prime(const std::filesystem::path& home, const std::map<std::string, std::string>& environment)
{
    const Key key{home, environment};
    std::lock_guard lock(m_mutex);
    if ((m_last && m_key == key) || m_queuedReading == key)
        return;
    m_queuedReading = key;
    m_jobs.push_back([this, key] { readNow(key); });
    m_changed.notify_all();
}

void SshConfigurationCache::settle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return (m_jobs.empty() && !m_busy) || m_stopping; });
}

void SshConfigurationCache::setSeams(Seams seams)
{
    const Seams standard = standardSeams();
    if (!seams.read)
        seams.read = standard.read;
    if (!seams.isCurrent)
        seams.isCurrent = standard.isCurrent;
    if (!seams.log)
        seams.log = standard.log;
    settle();
    std::lock_guard lock(m_mutex);
    m_seams = std::move(seams);
    m_key.reset();
    m_last.reset();
    m_queuedReading.reset();
}

void SshConfigurationCache::readNow(const Key& key)
{
    Seams seams;
    {
        std::lock_guard lock(m_mutex);
        seams = m_seams;
    }
    // The account's name and this machine's are looked up here too, off the caller's thread.
    auto reading = std::make_shared<const Reading>(seams.read(SshConfiguration::contextFor(key.home, key.environment)));
    for (const auto& line : reading->notes)
        seams.log(line);
    std::lock_guard lock(m_mutex);
    m_key = key;
    m_last = std::move(reading);
    // A reading for another key may have been queued meanwhile; its mark has to stay.
    if (m_queuedReading == key)
        m_queuedReading.reset();
    m_changed.notify_all();
}

void SshConfigurationCache::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
        if (m_stopping)
            return;
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Set under the same lock as the pop, so settle() never sees an empty queue while a job is
        // still to run.
        m_busy = true;
        // Jobs lock m_mutex themselves, and it is not recursive.
        lock.unlock();
        job();
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

SshConfigurationCache& sshConfigurationCache()
{
    static SshConfigurationCache cache;
    return cache;
}

} // namespace Platform::Sandbox
