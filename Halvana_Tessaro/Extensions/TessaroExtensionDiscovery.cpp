/*
 * Finds out which extensions the registry lists and delivers them when the answer changes. Each
 * start makes a PollLoop that goes in a ring: poll reads the monitor on the background runner and
 * posts the result to the main scheduler, decide delivers it, asks the fallback or stays quiet,
 * and sleepThenPoll arranges the next read. With a live watch that read waits for changed, without
 * one it comes from a timer. The loop's flags and last snapshots have no lock, so poll, changed
 * and the posted steps must all run on the main thread.
 */
#include "Halvana_Tessaro/Extensions/TessaroExtensionDiscovery.h"

#include "HalvanaKit/Extensions/HalvanaExtensionDeclaration.h"
#include "HalvanaKit/LiveActivity/GeometryTypes.h"
#include "Halvana_Tessaro/Log/TessaroLogSink.h"

#include <algorithm>
#include <thread>

std::size_t TessaroExtensionIdentity::hashValue() const
{
    // Covers the compared fields except localizedName: equal identities still hash alike, but a
    // mere change of name shows only in operator==, not here.
    std::size_t seed = std::hash<std::string>()(bundleIdentifier);
    Halvana::hashCombine(seed, std::hash<std::string>()(identifier));
    Halvana::hashCombine(seed, std::hash<std::string>()(path));
    Halvana::hashCombine(seed, std::hash<std::string>()(revision));
    return seed;
}

std::vector<std::string> extensionIdentitySignature(const std::vector<TessaroExtensionIdentity>& identities)
{
    std::vector<std::string> signature;
    for (const auto& identity : identities)
        signature.push_back(HalvanaExtensionText::composed(identity.bundleIdentifier + "|" + identity.localizedName));
    // Sorted, so that the same extensions read in another order give the same signature. Path and
    // revision are not part of it.
    std::sort(signature.begin(), signature.end());
    return signature;
}

void tessaroExtensionsConsoleLog(const std::string& line)
{
    tessaroLog(TessaroLogTarget::console, "[TessaroExtensions] " + line);
}

void tessaroRunDetached(std::function<void()> work)
{
    // The thread is never joined, so the work must own or share what it uses, as the loop's
    // lambdas do by capturing self.
    std::thread(std::move(work)).detach();
}

namespace {

// One task of the modern strategy. Each step holds the loop; once the task is
// cancelled no step schedules another, and the loop goes with the last one.
// With a watch, the watch's handler holds it between changes.
class PollLoop : public std::enable_shared_from_this<PollLoop> {
public:
    PollLoop(std::shared_ptr<TessaroExtensionMonitor> monitor, Platform::Scheduler& main, TessaroBackgroundRunner background,
             TessaroExtensionLog log, Platform::Duration interval, std::weak_ptr<Platform::FileWatch> watch,
             Platform::Duration settle, TessaroExtensionIdentitiesCallback onIdentities, TessaroExtensionErrorCallback onError)
        : m_monitor(std::move(monitor)), m_main(main), m_background(std::move(background)), m_log(std::move(log)),
          m_interval(interval), m_watch(std::move(watch)), m_settle(settle), m_onIdentities(std::move(onIdentities)),
          m_onError(std::move(onError))
    {
    }

    std::shared_ptr<Platform::detail::TaskState> state() const { return m_state; }
    void setEmptyRepeats(int repeats) { m_emptyRepeats = repeats; }

    void poll()
    {
        if (cancelled())
            return;
        // Until the posted step clears this, changed() only notes a change and starts no second
        // read beside this one.
        m_reading = true;
        m_changedWhileReading = false;
        const bool watching = !m_watch.expired();
        m_background([self = shared_from_this(), watching] {
            // The order matters: watchedPaths() tells what the last state() read. When state()
            // gives none, the paths stay empty.
            auto state = self->m_monitor->state();
            auto paths = watching && state ? self->m_monitor->watchedPaths() : std::vector<std::string>{};
            self->m_main.post([self, state = std::move(state), paths = std::move(paths)] {
                self->m_reading = false;
                // Comes before decide, because a path new to the set raises m_changedWhileReading,
                // and sleepThenPoll, reached from decide, turns that into one more read.
                self->watch(paths);
                self->decide(state);
            });
        });
    }

    // A watched path changed: read again once the burst has settled.
    void changed()
    {
        if (cancelled())
            return;
        // The change may have come too late for the read under way, so it is kept for
        // sleepThenPoll.
        if (m_reading) {
            m_changedWhileReading = true;
            return;
        }
        // A burst joins the read already scheduled. With a settle time of 200 ms, changes at 0, 50
        // and 150 ms give one read at 200 ms, counted from the first change.
        if (m_readScheduled)
            return;
        m_readScheduled = true;
        m_main.schedule(m_settle, [self = shared_from_this()] {
            self->m_readScheduled = false;
            self->poll();
        });
    }

private:
    bool cancelled() const { return m_state->cancelled.load(); }

    // Watches what the read looked at. A path new to the set may have changed
    // between the read and now: one more read sees it.
    void watch(const std::vector<std::string>& paths)
    {
        auto watch = m_watch.lock();
        if (!watch || cancelled())
            return;
        if (paths != m_watchedPaths) {
            watch->watch(paths);
            // Compares with the old list, so it must run before m_watchedPaths is replaced. Going
            // from {a} to {a, b} asks for another read, going from {a, b} to {a} does not.
            const bool grew = std::any_of(paths.begin(), paths.end(), [&](const std::string& p) {
                return std::find(m_watchedPaths.begin(), m_watchedPaths.end(), p) == m_watchedPaths.end();
            });
            m_watchedPaths = paths;
            if (grew)
                m_changedWhileReading = true;
        }
    }

    void sleepThenPoll()
    {
        // A live watch needs no timer: the loop rests until the handler calls changed(), unless a
        // change was noted during the read.
        if (!m_watch.expired()) {
            if (m_changedWhileReading) {
                m_changedWhileReading = false;
                changed();
            }
            return;
        }
        m_main.schedule(m_interval, [self = shared_from_this()] { self->poll(); });
    }

    void decide(const std::optional<TessaroExtensionMonitorState>& state)
    {
        if (cancelled())
            return;
        // A monitor that cannot be set up is an error and marks the task finished; this step
        // schedules no further read. A fallback that fails is milder and is delivered as an empty
        // list.
        if (!state) {
            m_onError({"TessaroExtensions", 1, "{}"});
            m_state->finished.store(true);
            return;
        }
        auto signature = extensionIdentitySignature(state->identities);
        // After a removal the empty snapshot goes out again, a read apart,
        // until the manager's tolerance of short-lived empties is used up.
        const bool repeatEmpty = state->identities.empty() && m_emptyRun > 0 && m_emptyRun < m_emptyRepeats;
        // Whole states are compared first, so a new path, revision or count goes on to delivery
        // even when the signature is the same. The quiet way out needs an unchanged state, an
        // unchanged signature and no empty repeat due.
        if (!m_lastState || !(*m_lastState == *state)) {
            m_lastState = *state;
            m_log("modern monitor snapshot state enabled=" + std::to_string(state->identities.size()) +
                  " unapproved=" + std::to_string(state->unapprovedCount) +
                  " disabled=" + std::to_string(state->disabledCount));
        } else if (m_lastSignature && *m_lastSignature == signature && !repeatEmpty) {
            sleepThenPoll();
            return;
        }
        m_lastSignature = std::move(signature);
        m_log("modern monitor snapshot returned " + std::to_string(state->identities.size()) + " extension(s)");
        for (const auto& identity : state->identities)
            m_log("identity bundle=" + identity.bundleIdentifier + " name=" + identity.localizedName);
        if (!state->identities.empty()) {
            m_emptyRun = 0;
            m_listed = true;
            m_onIdentities(state->identities);
            sleepThenPoll();
            return;
        }
        m_log("modern monitor empty legacy fallback requesting identities");
        // The empty list is not delivered yet. The loop goes on from deliverFallback, which is why
        // no sleepThenPoll follows here.
        m_background([self = shared_from_this()] {
            auto fallback = self->m_monitor->matchingIdentities();
            self->m_main.post([self, fallback = std::move(fallback)] { self->deliverFallback(fallback); });
        });
    }

    void deliverFallback(const std::optional<std::vector<TessaroExtensionIdentity>>& fallback)
    {
        if (cancelled())
            return;
        if (!fallback)
            m_log("modern monitor empty legacy fallback error: the registry cannot be read");
        else
            m_log("modern monitor empty legacy fallback returned " + std::to_string(fallback->size()) + " extension(s)");
        // A failed fallback counts as an empty one.
        const bool empty = !fallback || fallback->empty();
        if (!empty) {
            m_emptyRun = 0;
            m_listed = true;
        } else if (m_listed) {
            // Counted only once something has been listed, so a start without extensions causes no
            // repeats.
            ++m_emptyRun;
        }
        m_onIdentities(fallback ? *fallback : std::vector<TessaroExtensionIdentity>{});
        // With three repeats, the first empty after a removal makes m_emptyRun 1 and schedules a
        // read; repeatEmpty lets the unchanged state through, giving 2 and then 3, where the timer
        // stops. Without a watch, sleepThenPoll's own timer does the spacing.
        if (empty && m_emptyRun > 0 && m_emptyRun < m_emptyRepeats && !m_watch.expired()) {
            // No change will come to wake the watch: read again on a timer.
            m_readScheduled = true;
            // With m_readScheduled set, a change arriving meanwhile joins this read.
            m_main.schedule(m_interval, [self = shared_from_this()] {
                self->m_readScheduled = false;
                self->poll();
            });
            return;
        }
        // m_emptyRun stays at the limit, which keeps repeatEmpty false until a non-empty delivery
        // sets it back to 0.
        if (empty && m_emptyRun >= m_emptyRepeats)
            m_listed = false; // accepted: nothing is listed now
        sleepThenPoll();
    }

    std::shared_ptr<TessaroExtensionMonitor> m_monitor;
    // Held by reference: the scheduler must outlive the loop and the background work still under
    // way.
    Platform::Scheduler& m_main;
    TessaroBackgroundRunner m_background;
    TessaroExtensionLog m_log;
    Platform::Duration m_interval;
    // Weak, because the watch's handler holds the loop; a strong pointer back would be a ring that
    // is never freed.
    std::weak_ptr<Platform::FileWatch> m_watch;
    Platform::Duration m_settle;
    TessaroExtensionIdentitiesCallback m_onIdentities;
    TessaroExtensionErrorCallback m_onError;
    // Shared with the handle that start returns, which is how a cancel reaches the steps still to
    // come.
    std::shared_ptr<Platform::detail::TaskState> m_state = std::make_shared<Platform::detail::TaskState>();
    // None before the first read, so that read is never taken for unchanged.
    std::optional<TessaroExtensionMonitorState> m_lastState;
    std::optional<std::vector<std::string>> m_lastSignature;
    std::vector<std::string> m_watchedPaths;
    bool m_reading = false;
    bool m_changedWhileReading = false;
    bool m_readScheduled = false;
    int m_emptyRepeats = 1;
    int m_emptyRun = 0;    // empty deliveries in a row since something was listed
    bool m_listed = false; // the last non-empty delivery has not been followed by accepted empties
};

} // namespace

TessaroModernExtensionDiscoveryStrategy::TessaroModernExtensionDiscoveryStrategy(
    std::shared_ptr<TessaroExtensionMonitor> monitor, Platform::Scheduler& main, TessaroBackgroundRunner background,
    TessaroExtensionLog log, std::shared_ptr<Platform::FileWatch> watch)
    : m_monitor(std::move(monitor)), m_main(main), m_background(std::move(background)), m_log(std::move(log)),
      m_watch(std::move(watch))
{
}

Platform::TaskHandle TessaroModernExtensionDiscoveryStrategy::start(TessaroExtensionIdentitiesCallback onIdentities,
                                                                   TessaroExtensionErrorCallback onError)
{
    // The delays are copied now; changing the fields later affects only the next start.
    auto loop = std::make_shared<PollLoop>(m_monitor, m_main, m_background, m_log, Platform::Duration(pollInterval), m_watch,
                                           Platform::Duration(settleDelay), std::move(onIdentities), std::move(onError));
    loop->setEmptyRepeats(emptySnapshotRepeats);
    if (m_watch) {
        // The handler holds the loop; the next start replaces it.
        m_watch->setOnChange([loop] { loop->changed(); });
    }
    loop->poll();
    return Platform::TaskHandle(loop->state());
}
