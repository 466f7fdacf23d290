/*
 * Decides whether extension bundles on disk are signed by a trusted developer, and caches the
 * answers. trustStatus() answers from the cache or parks the item in m_pending; flush() hands the
 * queued bundle identifiers to run(), which probes the disk in the background and posts the result
 * back to apply(). There decide() turns a probe into a status, the cache is filled and publish()
 * tells listeners to ask again. revalidate() sends cached items down the same path. The background
 * work holds its own copies of what it needs, and a generation number makes results started before
 * forget() fall away.
 */
#include "Halvana_Tessaro/Extensions/ExtensionTrustVerifier.h"

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "HalvanaKit/ExtensionSeal/HalvanaExtensionSeal.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/PropertyList/PropertyList.h"

#include <QPointer>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

ExtensionTrustVerifiable ExtensionTrustVerifiable::of(const TessaroInstalledExtension& extension)
{
    // The bundle identifier doubles as the id here, so "a.b" is cached under "a.b|a.b"; a
    // discovered extension brings an id of its own.
    return {extension.bundleIdentifier, extension.bundleIdentifier};
}

ExtensionTrustVerifiable ExtensionTrustVerifiable::of(const TessaroDiscoveredExtension& extension)
{
    return {extension.id, extension.bundleIdentifier};
}

// Reasons.

ExtensionTrustReason ExtensionTrustReason::bundleNotFound(std::string bundleIdentifier)
{
    // Like the factories below, this fills just the fields that belong to its kind and leaves the
    // rest at their defaults.
    ExtensionTrustReason r;
    r.kind = Kind::bundleNotFound;
    r.bundleIdentifier = std::move(bundleIdentifier);
    return r;
}

ExtensionTrustReason ExtensionTrustReason::duplicateBundles(std::string bundleIdentifier, std::vector<std::string> paths)
{
    ExtensionTrustReason r;
    r.kind = Kind::duplicateBundles;
    r.bundleIdentifier = std::move(bundleIdentifier);
    r.paths = std::move(paths);
    return r;
}

ExtensionTrustReason ExtensionTrustReason::invalidSignature(std::string path, std::string message)
{
    ExtensionTrustReason r;
    r.kind = Kind::invalidSignature;
    r.path = std::move(path);
    r.message = std::move(message);
    return r;
}

ExtensionTrustReason ExtensionTrustReason::missingSigningIdentifier(std::string path)
{
    ExtensionTrustReason r;
    r.kind = Kind::missingSigningIdentifier;
    r.path = std::move(path);
    return r;
}

ExtensionTrustReason ExtensionTrustReason::missingTeamIdentifier(std::string path)
{
    ExtensionTrustReason r;
    r.kind = Kind::missingTeamIdentifier;
    r.path = std::move(path);
    return r;
}

ExtensionTrustReason ExtensionTrustReason::signingIdentifierMismatch(std::string expected, std::string actual, std::string path)
{
    ExtensionTrustReason r;
    r.kind = Kind::signingIdentifierMismatch;
    r.expected = std::move(expected);
    r.actual = std::move(actual);
    r.path = std::move(path);
    return r;
}

ExtensionTrustReason ExtensionTrustReason::untrustedDeveloper(std::string teamIdentifier,
                                                              std::optional<std::string> signingIdentifier, std::string path)
{
    ExtensionTrustReason r;
    r.kind = Kind::untrustedDeveloper;
    r.teamIdentifier = std::move(teamIdentifier);
    r.signingIdentifier = std::move(signingIdentifier);
    r.path = std::move(path);
    return r;
}

std::string ExtensionTrustStatus::detailText() const
{
    if (const auto* d = details())
        return "Verified extension signed by Team ID " + d->teamIdentifier;
    // The variant holds either details or a reason, so with no details the reason pointer is not
    // null here.
    const ExtensionTrustReason& r = *reason();
    using Kind = ExtensionTrustReason::Kind;
    switch (r.kind) {
    case Kind::bundleNotFound:
        return "Unverified extension: could not find the extension bundle on disk.";
    case Kind::duplicateBundles:
        return "Unverified extension: more than one extension bundle uses this bundle identifier.";
    case Kind::invalidSignature:
        return "Unverified extension: invalid code signature. " + r.message;
    case Kind::missingSigningIdentifier:
        return "Unverified extension: the code signature does not include a signing identifier.";
    case Kind::missingTeamIdentifier:
        return "Unverified extension: the code signature does not include a Team ID.";
    case Kind::signingIdentifierMismatch:
        return "Unverified extension: signing identifier does not match the extension bundle identifier.";
    case Kind::untrustedDeveloper:
        return "Unverified extension: signed by untrusted Team ID " + r.teamIdentifier + ".";
    }
    // Reached only with a value outside the enumerators, since each case above returns.
    return {};
}

// The seal as the signature.

ExtensionSigningResult ExtensionSealSignatureReader::signingDetails(const std::string& bundlePath)
{
    // Validity comes first: the team and identifier are used only once the check has passed, and
    // its message travels on into the reason.
    const auto check = HalvanaExtensionSeal::check(bundlePath);
    if (!check.isValid)
        return ExtensionTrustReason::invalidSignature(bundlePath, check.message);
    // Keeps the rule that signing details never carry an empty team identifier.
    if (check.teamIdentifier.empty())
        return ExtensionTrustReason::missingTeamIdentifier(bundlePath);
    return ExtensionSigningDetails{bundlePath, check.identifier, check.teamIdentifier};
}

std::string ExtensionSealSignatureReader::fileIdentity(const std::string& bundlePath)
{
    return HalvanaExtensionSeal::fileIdentity(bundlePath);
}

// The bundle search.

namespace ExtensionTrustBundleSearch {

namespace {

// Yields the visible entries in path order. A folder that is missing or cannot be opened gives an
// empty list, so callers need not test for it first; an error midway ends the walk with what was
// collected.
std::vector<fs::path> listing(const fs::path& folder)
{
    std::vector<fs::path> items;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name.front() != '.')
            items.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes it repeatable which of two equal bundles is
    // met first.
    std::sort(items.begin(), items.end());
    return items;
}

bool isFolder(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

void appexBundles(const fs::path& folder, std::vector<std::string>& out)
{
    for (const auto& item : listing(folder)) {
        if (item.extension() == ".appex" && isFolder(item))
            out.push_back(item.string());
    }
}

// `depth` is the number of folder levels still to enter. Starting at 2, root/a/b/X.appex is found:
// root is listed at 2, a at 1 and b at 0. A folder c inside b is not entered.
void search(const fs::path& folder, int depth, std::vector<std::string>& out)
{
    for (const auto& item : listing(folder)) {
        const std::string extension = item.extension().string();
        if (extension == ".appex") {
            if (isFolder(item))
                out.push_back(item.string());
        } else if (extension == ".app") {
            // An application without these folders adds nothing, because their listing is empty.
            appexBundles(item / "Contents/PlugIns", out);
            appexBundles(item / "Contents/Extensions", out);
        } else if (depth > 0 && isFolder(item)) {
            search(item, depth - 1, out);
        }
    }
}

} // namespace

std::vector<std::string> extensionBundleCandidates(const std::vector<std::string>& roots)
{
    std::vector<std::string> found;
    for (const auto& root : roots)
        search(root, 2, found);
    // Overlapping roots can find the same bundle twice; left in, it would later be reported as a
    // duplicate.
    return uniqueSortedURLs(found);
}

std::vector<std::string> uniqueSortedURLs(const std::vector<std::string>& locations)
{
    std::set<std::string> seen;
    std::vector<std::string> kept;
    for (const auto& location : locations) {
        std::error_code ec;
        // The resolved path serves only as the comparison key. If /x/A.appex links to /y/A.appex
        // and both are passed, they share one key and the first is kept, spelled as it came in.
        fs::path key = fs::weakly_canonical(location, ec);
        // When the path cannot be resolved, cleaning up its text still joins spellings such as
        // /x/./A.appex and /x/A.appex.
        if (ec)
            key = fs::path(location).lexically_normal();
        if (seen.insert(key.string()).second)
            kept.push_back(location);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

std::map<std::string, std::vector<std::string>> groupByBundleIdentifier(const std::vector<std::string>& locations)
{
    std::map<std::string, std::vector<std::string>> groups;
    for (const auto& location : locations) {
        const auto read = Platform::PropertyList::readFile((fs::path(location) / "Contents/Info.plist").string());
        std::string identifier;
        if (read.value) {
            if (const auto* value = read.value->find("CFBundleIdentifier"); value && value->string())
                identifier = *value->string();
        }
        // Locations are appended in input order, so sorted input gives sorted groups. Bundles
        // whose identifier could not be read gather under the empty key.
        groups[identifier].push_back(location);
    }
    return groups;
}

} // namespace ExtensionTrustBundleSearch

// The verifier.

ExtensionTrustVerifier::ExtensionTrustVerifier(TrustedExtensionRegistry& registry, Platform::Scheduler& scheduler,
                                               Services services, QObject* parent)
    : QObject(parent), m_registry(registry), m_scheduler(scheduler), m_services(std::move(services))
{
}

ExtensionTrustVerifier::~ExtensionTrustVerifier() = default;

std::optional<ExtensionTrustStatus> ExtensionTrustVerifier::trustStatus(const ExtensionTrustVerifiable& item)
{
    // A cached status is returned at once, even when it is due for a new look at the disk; if that
    // look finds a difference, statusesChanged follows and the caller asks again.
    const std::string key = cacheKey(item);
    if (const auto it = m_cache.find(key); it != m_cache.end()) {
        // With the interval of 2.0 seconds, a probe applied at 10.0 lets a request at 11.5 pass
        // without a disk check, while one at 12.0 starts it.
        const auto now = scheduler().now();
        if (!m_lastRevalidation || now - *m_lastRevalidation >= Platform::seconds(revalidationInterval))
            revalidate();
        return it->second.status;
    }
    // Only the first request queues the key. Later ones find it already pending, so bindings that
    // ask repeatedly do not start further searches.
    if (m_pending.emplace(key, item).second)
        m_queued.insert(key);
    scheduleFlush();
    return std::nullopt;
}

void ExtensionTrustVerifier::scheduleFlush()
{
    // The rows asked for in one turn of the loop share one search.
    if (m_queued.empty() || m_flushScheduled)
        return;
    m_flushScheduled = true;
    // The verifier may be destroyed before the posted call runs; the QPointer is then null and the
    // call does nothing.
    QPointer<ExtensionTrustVerifier> self(this);
    scheduler().post([self] {
        if (self)
            self->flush();
    });
}

void ExtensionTrustVerifier::flush()
{
    // Cleared first, so that a request arriving after this flush can schedule the next one.
    m_flushScheduled = false;
    std::set<std::string> identifiers;
    // Keys become a set of bundle identifiers: two items with different ids but the same bundle
    // cost one probe. The items stay in m_pending until apply() settles them.
    for (const auto& key : m_queued) {
        if (const auto it = m_pending.find(key); it != m_pending.end())
            identifiers.insert(it->second.bundleIdentifier);
    }
    m_queued.clear();
    if (!identifiers.empty())
        run(std::move(identifiers), {}, false);
}

void ExtensionTrustVerifier::revalidate()
{
    // One revalidation at a time. The flag covers the time in flight, which m_lastRevalidation
    // does not, as that is set only when results land.
    if (m_revalidating || m_cache.empty())
        return;
    m_revalidating = true;
    std::set<std::string> identifiers;
    std::map<std::string, Probe> known;
    for (const auto& [key, entry] : m_cache) {
        identifiers.insert(entry.item.bundleIdentifier);
        // The earlier probes go along so that probe() can reuse the signing result of an unchanged
        // bundle. emplace keeps the first probe when several entries share a bundle identifier.
        known.emplace(entry.item.bundleIdentifier, entry.probe);
    }
    run(std::move(identifiers), std::move(known), true);
}

void ExtensionTrustVerifier::run(std::set<std::string> bundleIdentifiers, std::map<std::string, Probe> known,
                                 bool isRevalidation)
{
    // The roots are fetched here, on the calling thread, before the work is handed over. The
    // shared pointer copied next keeps the reader alive even if the verifier goes away meanwhile.
    auto roots = m_services.roots ? m_services.roots() : std::vector<std::string>{};
    auto reader = m_services.reader;
    Platform::Scheduler* main = &scheduler();
    QPointer<ExtensionTrustVerifier> self(this);
    // Taken at the start, so apply() can tell whether forget() ran while the disk was being read.
    const std::uint64_t generation = m_generation;
    auto work = [self, main, roots = std::move(roots), reader, generation, isRevalidation,
                 bundleIdentifiers = std::move(bundleIdentifiers), known = std::move(known)] {
        ProbeMap probes = reader ? probe(roots, *reader, bundleIdentifiers, &known) : ProbeMap{};
        // Results are posted back so that the verifier is looked at and changed through the
        // scheduler, not from the background thread.
        main->post([self, generation, isRevalidation, probes = std::move(probes)] {
            if (self)
                self->apply(generation, probes, isRevalidation);
        });
    };
    if (m_services.background)
        m_services.background(std::move(work));
    else
        tessaroRunDetached(std::move(work));
}

ExtensionTrustVerifier::ProbeMap ExtensionTrustVerifier::probe(const std::vector<std::string>& roots,
                                                               ExtensionSignatureReader& reader,
                                                               const std::set<std::string>& bundleIdentifiers,
                                                               const std::map<std::string, Probe>* known)
{
    // One search of the disk serves every bundle identifier asked for.
    auto groups = ExtensionTrustBundleSearch::groupByBundleIdentifier(ExtensionTrustBundleSearch::extensionBundleCandidates(roots));
    // Bundles with no readable identifier must not match a request for an empty one, nor count as
    // duplicates of each other.
    groups.erase(std::string());
    ProbeMap probes;
    for (const auto& identifier : bundleIdentifiers) {
        Probe p;
        if (const auto it = groups.find(identifier); it != groups.end())
            p.locations = it->second;
        // With no location there is nothing to check, and with several none is picked; decide()
        // reports both cases from the locations alone.
        if (p.locations.size() == 1) {
            // Read before the signature: if files change between the two steps, the older identity
            // is stored, and the next revalidation sees a difference and checks again.
            p.fileIdentity = reader.fileIdentity(p.locations.front());
            const auto before = known ? known->find(identifier) : std::map<std::string, Probe>::const_iterator{};
            // An earlier result is reused only for the same location with the same identity. An
            // empty identity proves nothing, so it always leads to a full check.
            if (known && before != known->end() && before->second.locations == p.locations && !p.fileIdentity.empty() &&
                before->second.fileIdentity == p.fileIdentity)
                p.signing = before->second.signing; // unchanged on disk: no new check
            else
                p.signing = reader.signingDetails(p.locations.front());
        }
        // An identifier that was not found still gets an entry, which lets apply() settle it as
        // not found instead of leaving it pending.
        probes.emplace(identifier, std::move(p));
    }
    return probes;
}

// The tests run from the disk towards the registry, and the first that fails names the reason.
// Trust is asked about last, for a bundle whose signing identifier is already known to match.
ExtensionTrustStatus ExtensionTrustVerifier::decide(const std::string& bundleIdentifier, const Probe& probe) const
{
    if (probe.locations.empty())
        return ExtensionTrustStatus::unverified(ExtensionTrustReason::bundleNotFound(bundleIdentifier));
    if (probe.locations.size() > 1) {
        auto paths = probe.locations;
        std::sort(paths.begin(), paths.end());
        return ExtensionTrustStatus::unverified(ExtensionTrustReason::duplicateBundles(bundleIdentifier, std::move(paths)));
    }
    const std::string& path = probe.locations.front();
    // probe() fills in the signing result for a single location, so this guards the dereferences
    // below.
    if (!probe.signing)
        return ExtensionTrustStatus::unverified(ExtensionTrustReason::invalidSignature(path, "The bundle cannot be read."));
    if (const auto* reason = std::get_if<ExtensionTrustReason>(&*probe.signing))
        return ExtensionTrustStatus::unverified(*reason);
    const auto& details = std::get<ExtensionSigningDetails>(*probe.signing);
    if (!details.signingIdentifier)
        return ExtensionTrustStatus::unverified(ExtensionTrustReason::missingSigningIdentifier(path));
    if (*details.signingIdentifier != bundleIdentifier)
        return ExtensionTrustStatus::unverified(
            ExtensionTrustReason::signingIdentifierMismatch(bundleIdentifier, *details.signingIdentifier, path));
    // The registry is asked about the pair, so a team is judged together with this bundle
    // identifier and not by itself.
    if (m_registry.isTrusted({bundleIdentifier, details.teamIdentifier}))
        return ExtensionTrustStatus::verified(details);
    return ExtensionTrustStatus::unverified(
        ExtensionTrustReason::untrustedDeveloper(details.teamIdentifier, details.signingIdentifier, path));
}

void ExtensionTrustVerifier::apply(std::uint64_t generation, const ProbeMap& probes, bool isRevalidation)
{
    if (isRevalidation)
        m_revalidating = false;
    // What was just read from the disk counts as looked at.
    m_lastRevalidation = scheduler().now();
    if (generation != m_generation)
        return; // the statuses were forgotten since
    bool changed = false;
    if (isRevalidation) {
        for (auto& [key, entry] : m_cache) {
            const auto it = probes.find(entry.item.bundleIdentifier);
            // An equal probe keeps its status without asking the registry again. Changes in the
            // registry therefore reach cached items through forget(), not through here.
            if (it == probes.end() || it->second == entry.probe)
                continue;
            entry.probe = it->second;
            entry.status = decide(entry.item.bundleIdentifier, entry.probe);
            changed = true;
        }
    }
    // Runs after a revalidation as well: a pending item whose bundle was just probed is settled
    // from that result. Items whose bundle was not part of this run stay pending.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const auto found = probes.find(it->second.bundleIdentifier);
        if (found == probes.end()) {
            ++it;
            continue;
        }
        m_cache[it->first] = Entry{it->second, found->second, decide(it->second.bundleIdentifier, found->second)};
        // If the key was still waiting for a flush, that search is no longer needed.
        m_queued.erase(it->first);
        it = m_pending.erase(it);
        changed = true;
    }
    // One signal covers the whole batch, and a revalidation that found nothing new stays silent.
    if (changed)
        publish();
}

void ExtensionTrustVerifier::publish()
{
    // Raised before the signal, so bindings that read the revision in response see the new value.
    ++m_revision;
    emit statusesChanged();
}

void ExtensionTrustVerifier::forget()
{
    // Worked out again from the disk, the search included; work in flight
    // belongs to the old generation and is dropped when it lands.
    m_cache.clear();
    ++m_generation;
    // The revalidation in flight, if there is one, will be dropped, so it should not hold back a
    // new one.
    m_revalidating = false;
    // Pending items may have been handed to a run whose result is now ignored. Queuing them again
    // is what gets them an answer.
    for (const auto& [key, item] : m_pending)
        m_queued.insert(key);
    scheduleFlush();
}

void ExtensionTrustVerifier::forgetStatuses() { forget(); }

void ExtensionTrustVerifier::refreshTrustedRegistry(std::function<void(bool)> done)
{
    QPointer<ExtensionTrustVerifier> self(this);
    m_registry.refreshIfNeeded([self, done](bool changed) {
        if (self) {
            if (changed) {
                // forget() comes first so that listeners woken by publish() find an empty cache
                // and ask anew, which starts the search against the refreshed registry.
                self->forget();
                self->publish();
            } else {
                self->revalidate();
            }
        }
        // The callback is called even when the verifier is gone by then.
        if (done)
            done(changed);
    });
}

QString ExtensionTrustVerifier::detailText(const QString& id, const QString& bundleIdentifier)
{
    // Asking is also what starts the work: a first call returns an empty string and queues the
    // item, and the revision change later makes the binding read again.
    const auto status = trustStatus({id.toStdString(), bundleIdentifier.toStdString()});
    return status ? QString::fromStdString(status->detailText()) : QString();
}

bool ExtensionTrustVerifier::isVerified(const QString& id, const QString& bundleIdentifier)
{
    const auto status = trustStatus({id.toStdString(), bundleIdentifier.toStdString()});
    // False covers both an unverified extension and a status still being worked out; detailText()
    // tells them apart by being empty for the latter.
    return status && status->isVerified();
}
