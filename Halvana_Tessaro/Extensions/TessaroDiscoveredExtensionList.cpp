/*
 * Builds the sorted rows of the extension settings in two passes: the approved rows are published
 * at once, and a background scan then adds the bundles it finds. refresh() starts both passes; the
 * worker drops bundles already known and posts the remainder through the scheduler to
 * applyScanResult(), which publishes both sets together. A generation number, raised by
 * startScan() and cancelScan(), decides whether a posted result still counts. The worker holds
 * copies and a weak reference, so the list's members are left to the posted step.
 */
#include "Halvana_Tessaro/Extensions/TessaroDiscoveredExtensionList.h"

#include "Halvana_Tessaro/Extensions/TessaroInstalledExtension.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>

bool discoveredExtensionPrecedes(const TessaroDiscoveredExtension& a, const TessaroDiscoveredExtension& b)
{
    // Equal names fall through to the bundle identifier, so two extensions of the same name keep
    // one order from one refresh to the next.
    if (const int order = HalvanaExtensionText::compareComposed(a.localizedName, b.localizedName); order != 0)
        return order < 0;
    return HalvanaExtensionText::compareComposed(a.bundleIdentifier, b.bundleIdentifier) < 0;
}

namespace {
std::set<std::string> bundleIdentifiersOf(const std::vector<TessaroDiscoveredExtension>& rows)
{
    std::set<std::string> identifiers;
    for (const auto& row : rows)
        identifiers.insert(row.bundleIdentifier);
    return identifiers;
}
} // namespace

TessaroDiscoveredExtensionList::TessaroDiscoveredExtensionList(Platform::Scheduler& scheduler, Services services)
    : m_scheduler(scheduler), m_services(std::move(services))
{
}

TessaroDiscoveredExtensionList::~TessaroDiscoveredExtensionList()
{
    // Tells a running worker to stop before it posts. A result already posted finds m_self expired
    // and does nothing.
    m_scanTask.cancel();
}

void TessaroDiscoveredExtensionList::cancelScan()
{
    m_scanTask.cancel();
    m_scanTask = {};
    // The cancel flag can't recall a result that is already posted; the raised number makes
    // applyScanResult() drop it.
    ++m_scanGeneration;
}

void TessaroDiscoveredExtensionList::refresh()
{
    auto approved = m_services.approvedRows();
    // Must be read before the next line moves the rows away.
    auto known = bundleIdentifiersOf(approved);
    publish(std::move(approved), {});
    startScan(std::move(known));
}

void TessaroDiscoveredExtensionList::startScan(std::set<std::string> knownSet)
{
    m_scanTask.cancel();
    const std::uint64_t generation = ++m_scanGeneration;
    auto state = std::make_shared<Platform::detail::TaskState>();
    m_scanTask = Platform::TaskHandle(state);
    // Without a scanner the generation has still risen, so results of an earlier scan are void
    // here too.
    if (!m_services.scanBundles)
        return;
    std::weak_ptr<TessaroDiscoveredExtensionList*> self = m_self;
    auto scan = m_services.scanBundles;
    auto work = [self, scan, state, generation, knownSet = std::move(knownSet), scheduler = &m_scheduler] {
        // The worker shares ownership of the state, so the flag stays readable after the list has
        // let go of its handle.
        auto cancelled = [state] { return state->cancelled.load(); };
        // One row per identifier, whatever its case: an installed extension's
        // own, else the first bundle found.
        std::set<std::string> taken;
        for (const auto& identifier : knownSet)
            taken.insert(tessaroBundleIdentifierKey(identifier));
        std::vector<TessaroExtensionBundleCandidate> kept;
        for (auto& candidate : scan(cancelled)) {
            // insert() checks and records in one step: a bundle found in two places is kept the
            // first time, and the second insert reports false.
            if (taken.insert(tessaroBundleIdentifierKey(candidate.bundleIdentifier)).second)
                kept.push_back(std::move(candidate));
        }
        if (cancelled())
            return;
        // Mutable, so that the kept bundles can be moved out of the closure.
        scheduler->post([self, generation, knownSet, kept = std::move(kept)]() mutable {
            if (const auto list = self.lock())
                (*list)->applyScanResult(generation, knownSet, std::move(kept));
        });
    };
    if (m_services.background)
        m_services.background(std::move(work));
    else
        tessaroRunDetached(std::move(work));
}

void TessaroDiscoveredExtensionList::applyScanResult(std::uint64_t generation, const std::set<std::string>& knownSet,
                                                     std::vector<TessaroExtensionBundleCandidate> candidates)
{
    // Two quick refreshes start generations 1 and 2: when the result of 1 arrives the member reads
    // 2, and the result is dropped.
    if (generation != m_scanGeneration)
        return;
    m_scanTask = {};
    auto approved = m_services.approvedRows();
    // The bundles were filtered against the identifiers known when the scan began. If an extension
    // was installed or removed since, they could double a row or lack one, so everything starts
    // again.
    if (bundleIdentifiersOf(approved) != knownSet) {
        refresh();
        return;
    }
    std::vector<TessaroDiscoveredExtension> scanned;
    for (auto& c : candidates) {
        scanned.push_back({c.bundleIdentifier, c.bundleIdentifier, c.localizedName, false, c.supportsSettings,
                           c.iconSourcePath, c.metadata});
    }
    publish(std::move(approved), std::move(scanned));
}

void TessaroDiscoveredExtensionList::publish(std::vector<TessaroDiscoveredExtension> approved,
                                             std::vector<TessaroDiscoveredExtension> scanned)
{
    std::vector<TessaroDiscoveredExtension> rows = std::move(approved);
    rows.insert(rows.end(), std::make_move_iterator(scanned.begin()), std::make_move_iterator(scanned.end()));
    // Approved rows are inserted first and the sort is stable, so on a full tie they stay ahead of
    // scanned ones.
    std::stable_sort(rows.begin(), rows.end(), discoveredExtensionPrecedes);
    // Replaced before didChange runs, so a callback that reads rows() sees the new list.
    m_rows = std::move(rows);
    if (m_services.didChange)
        m_services.didChange();
    m_services.log("discovered settings items: " + std::to_string(m_rows.size()));
    for (const auto& row : m_rows) {
        m_services.log("settings item name=" + row.localizedName + " bundle=" + row.bundleIdentifier +
                       " source=" + (row.isApproved ? "extensionkit-identity" : "manual-scan") +
                       " enabled=" + (m_services.isDisabled(row.bundleIdentifier) ? "false" : "true") +
                       " settings=" + (row.supportsSettings ? "true" : "false") +
                       " icon=" + row.iconSourcePath.value_or("nil") + " metadata=" + metadataSummary(row.metadata));
    }
}
