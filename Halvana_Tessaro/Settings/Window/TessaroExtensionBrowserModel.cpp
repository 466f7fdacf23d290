/*
 * Scans the extension folders on a pool thread and offers the result as rows with an approval
 * switch. refresh() takes a new generation number, reads approvals and bundles on a worker, then
 * hands the list to apply() on the main queue, which keeps it unless a newer scan has begun.
 * setApproved() writes to the store first and changes the row only when that worked.
 */
#include "Halvana_Tessaro/Settings/Window/TessaroExtensionBrowserModel.h"

#include "Halvana_Tessaro/Extensions/TessaroExtensionRegistry.h"
#include "Platform/DisplayNames/DisplayNames.h"
#include "Platform/Dispatch/Scheduler.h"

#include <QPointer>
#include <QThreadPool>

#include <chrono>
#include <filesystem>
#include <set>

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Resolves links and dots so that paths can be compared as strings; on an error the path stays as
// it came.
std::string canonical(const std::string& path)
{
    std::error_code ec;
    const auto resolved = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : resolved.string();
}

} // namespace

TessaroExtensionBrowserModel::TessaroExtensionBrowserModel(TessaroExtensionHosting& hosting, TessaroSettingsDesktop& desktop,
                                                           QObject* parent)
    : QObject(parent), m_hosting(hosting), m_desktop(desktop)
{
}

void TessaroExtensionBrowserModel::refresh()
{
    // If two quick refreshes carry 1 and 2, the member is already 2 when the result of 1 arrives,
    // so apply() drops it.
    const std::uint64_t generation = ++m_generation;
    m_scanning = true;
    emit rowsChanged();
    QPointer<TessaroExtensionBrowserModel> self(this);
    // The store and the roots are captured here so that the worker touches no member of the model,
    // which may be gone before the scan ends.
    QThreadPool::globalInstance()->start([self, generation, store = m_hosting.approvals(), roots = m_hosting.roots()] {
        const auto approvals = store->load();
        std::set<std::pair<std::string, std::string>> approved;
        for (const auto& a : approvals)
            approved.insert({a.bundleIdentifier, a.path});
        auto found = TessaroExtensionMetadataResolver::scanBundleCandidates(roots);
        std::set<std::pair<std::string, std::string>> present;
        for (auto& candidate : found) {
            candidate.path = canonical(candidate.path);
            present.insert({candidate.bundleIdentifier, candidate.path});
        }
        // A bundle whose identifier (whatever its case) another holds is not
        // listed: the approved one present, else the first found, holds it.
        TessaroBundleIdentifierClaims claims;
        // Approved bundles claim first: with /b/X approved and /a/X found earlier under the same
        // identifier, /a/X is refused below and /b/X is listed. An approval whose bundle is gone
        // claims nothing, so it hides no other.
        for (const auto& a : approvals) {
            if (present.count({a.bundleIdentifier, a.path}))
                claims.claim(a.bundleIdentifier, a.path);
        }
        std::vector<Entry> entries;
        for (auto& candidate : found) {
            if (!claims.claim(candidate.bundleIdentifier, candidate.path))
                continue;
            // Must come before the candidate is moved into its entry.
            const bool isApproved = approved.count({candidate.bundleIdentifier, candidate.path}) > 0;
            entries.push_back({std::move(candidate), isApproved});
        }
        Platform::MainQueue::async([self, generation, entries = std::move(entries)]() mutable {
            if (self)
                self->apply(generation, std::move(entries));
        });
    });
}

void TessaroExtensionBrowserModel::apply(std::uint64_t generation, std::vector<Entry> entries)
{
    // The scanning flag stays set here, as the newer scan has yet to report.
    if (generation != m_generation)
        return;
    m_scanning = false;
    m_entries = std::move(entries);
    emit rowsChanged();
}

void TessaroExtensionBrowserModel::setApproved(int row, bool approved)
{
    if (row < 0 || std::size_t(row) >= m_entries.size() || m_entries[row].isApproved == approved)
        return;
    Entry& entry = m_entries[row];
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const bool written = approved ? m_hosting.approvals()->approve(entry.candidate, now)
                                  : m_hosting.approvals()->withdraw(entry.candidate.path);
    if (!written) {
        m_desktop.beep();
        emit rowsChanged(); // the switch goes back
        return;
    }
    entry.isApproved = approved;
    emit rowsChanged();
}

// Keeps the order of m_entries, so a position in this list is the row that setApproved() takes.
QVariantList TessaroExtensionBrowserModel::rows() const
{
    QVariantList rows;
    for (const auto& entry : m_entries) {
        const auto& c = entry.candidate;
        rows.push_back(QVariantMap{
            {QStringLiteral("name"), q(Platform::DisplayNames::shownName(c.localizedName, c.bundleIdentifier))},
            {QStringLiteral("bundleIdentifier"), q(c.bundleIdentifier)},
            {QStringLiteral("developerName"), c.metadata.developerName ? q(*c.metadata.developerName) : QString()},
            {QStringLiteral("path"), q(c.path)},
            {QStringLiteral("isApproved"), entry.isApproved},
        });
    }
    return rows;
}
