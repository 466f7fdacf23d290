/*
 * Keeps a JSON record of approved and withdrawn extension bundles, and combines it with a folder
 * scan to list the extensions in use. The store reads and rewrites the record under one
 * process-wide lock. The monitor's discovery pass scans the roots, settles which bundle holds each
 * identifier, approves new bundles in developer folders, then resolves metadata and the folders to
 * watch. The results of the pass are put in members under the monitor's own mutex, so metadata and
 * watched paths can be asked for later without touching the disk. Until a pass has run, those
 * answers are empty.
 */
#include "Halvana_Tessaro/Extensions/TessaroExtensionRegistry.h"

#include "HalvanaKit/Core/HalvanaIdentifier.h"
#include "Platform/Files/BoundedFileRead.h"
#include "Platform/Paths/Paths.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Resolves links and dots for the part of the path that exists and only tidies the rest, so a
// bundle that has been deleted still gets a usable key. On an error the path comes back as given.
// The store compares approvals and withdrawals by this form, so paths must pass through here
// before they are looked up.
std::string canonical(const std::string& path)
{
    std::error_code ec;
    const auto resolved = fs::weakly_canonical(path, ec);
    return ec ? path : resolved.string();
}

// Only `folder` is made canonical here; `path` must already be. The slash test stops a sibling
// with the same prefix from matching: for the folder "/a/b", "/a/b/x" is inside but "/a/bc" is
// not, and neither is "/a/b" itself.
bool isInside(const std::string& path, const std::string& folder)
{
    const std::string root = canonical(folder);
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// Every store of the process writes the same file (discovery approves
// developer bundles while the settings' browser approves others): one lock
// over each read-modify-write.
std::mutex& storeMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The folders a scan of `folder` lists, as the resolver walks them: bundles
// with their "Contents" (the Info.plist), an application's extension
// folders, other folders `depth` levels down.
void collectWatchFolders(const fs::path& folder, int depth, std::vector<std::string>& out)
{
    // Limits the work on a huge tree. The size is tested before each entry and `out` is shared by
    // the recursion and by successive roots, so the cap covers them together; a few paths added
    // for one entry can still take the list past it.
    constexpr std::size_t cap = 4096;
    // Listed before it is opened, so a folder that is missing or unreadable still appears in the
    // result.
    out.push_back(folder.string());
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end && out.size() < cap; it.increment(ec)) {
        const fs::path entry = it->path();
        std::error_code kind;
        if (!fs::is_directory(entry, kind))
            continue;
        const std::string extension = entry.extension().string();
        if (extension == ".appex") {
            out.push_back(entry.string());
            out.push_back((entry / "Contents").string());
        } else if (extension == ".app") {
            out.push_back(entry.string());
            out.push_back((entry / "Contents").string());
            // Both extension folders are listed even when the application lacks them; a failed
            // open just leaves the inner loop with nothing to do.
            for (const char* inner : {"Contents/PlugIns", "Contents/Extensions"}) {
                out.push_back((entry / inner).string());
                std::error_code innerEc;
                fs::directory_iterator appex(entry / inner, innerEc);
                for (; !innerEc && appex != end && out.size() < cap; appex.increment(innerEc)) {
                    if (appex->path().extension() == ".appex") {
                        out.push_back(appex->path().string());
                        out.push_back((appex->path() / "Contents").string());
                    }
                }
            }
        } else if (depth > 0) {
            // With a depth of 2 at the root, folders one and two levels down are listed and
            // searched, so a bundle lying in a second-level folder is still found, while a plain
            // folder beside it is not entered.
            collectWatchFolders(entry, depth - 1, out);
        }
    }
}

} // namespace

namespace {

// The approvals file: only a regular file, never through a link, never
// waiting on a FIFO, at most 4 MiB.
std::optional<QByteArray> readRecordFile(const std::string& path)
{
    const auto text = Platform::Files::readRegularFile(path, 4 * 1024 * 1024);
    if (!text)
        return std::nullopt;
    return QByteArray::fromStdString(text.value());
}

} // namespace

TessaroExtensionApprovalStore::TessaroExtensionApprovalStore(std::string filePath) : m_path(std::move(filePath)) {}

std::string TessaroExtensionApprovalStore::defaultPath()
{
    return (Platform::Paths::applicationSupportDirectory() / "Halvana Tessaro" / "ExtensionApprovals.json").string();
}

std::vector<TessaroExtensionApproval> TessaroExtensionApprovalStore::load() const
{
    std::lock_guard lock(storeMutex());
    return readApprovals();
}

// The caller must hold the store mutex, which is not recursive; that is why the public load()
// takes the lock and this does not. A missing file, invalid JSON or a missing "approved" array all
// give an empty list. The file's order is kept, and the monitor relies on it.
std::vector<TessaroExtensionApproval> TessaroExtensionApprovalStore::readApprovals() const
{
    std::vector<TessaroExtensionApproval> approvals;
    const auto text = readRecordFile(m_path);
    if (!text)
        return approvals;
    const auto document = QJsonDocument::fromJson(*text);
    for (const auto& value : document.object().value(QStringLiteral("approved")).toArray()) {
        const QJsonObject o = value.toObject();
        TessaroExtensionApproval approval{o.value(QStringLiteral("bundleIdentifier")).toString().toStdString(),
                                          o.value(QStringLiteral("path")).toString().toStdString(),
                                          o.value(QStringLiteral("registrationIdentifier")).toString().toStdString(),
                                          o.value(QStringLiteral("approvedAt")).toDouble()};
        // A stored identifier is checked again: it becomes a folder name.
        if (HalvanaIdentifier::isValidBundleIdentifier(approval.bundleIdentifier) && !approval.path.empty() &&
            !approval.registrationIdentifier.empty())
            approvals.push_back(std::move(approval));
    }
    return approvals;
}

// The caller must hold the store mutex. The whole file is replaced, so both lists have to be
// passed each time: one left out would be lost from the record.
bool TessaroExtensionApprovalStore::save(const std::vector<TessaroExtensionApproval>& approvals,
                                        const std::set<std::string>& withdrawn)
{
    QJsonArray array;
    for (const auto& a : approvals) {
        array.append(QJsonObject{{QStringLiteral("bundleIdentifier"), QString::fromStdString(a.bundleIdentifier)},
                                 {QStringLiteral("path"), QString::fromStdString(a.path)},
                                 {QStringLiteral("registrationIdentifier"), QString::fromStdString(a.registrationIdentifier)},
                                 {QStringLiteral("approvedAt"), a.approvedAt}});
    }
    QDir().mkpath(QFileInfo(QString::fromStdString(m_path)).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a reader sees the
    // old record or the new one, not half of one. The result is true only when that last step
    // succeeds.
    QSaveFile file(QString::fromStdString(m_path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QJsonArray withdrawnArray;
    for (const auto& path : withdrawn)
        withdrawnArray.append(QString::fromStdString(path));
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("approved"), array}, {QStringLiteral("withdrawn"), withdrawnArray}})
                   .toJson());
    return file.commit();
}

// Replaces any earlier approval of the same path, so a path is held once. The new entry gets a
// fresh registration identifier and goes to the end, which places it last when approved bundles
// compete for an identifier. Approving also lifts an earlier withdrawal.
bool TessaroExtensionApprovalStore::approve(const TessaroExtensionBundleCandidate& candidate, double now)
{
    if (!HalvanaIdentifier::isValidBundleIdentifier(candidate.bundleIdentifier))
        return false;
    std::lock_guard lock(storeMutex());
    // readApprovals() and not load(): load() would lock the mutex already held here.
    auto approvals = readApprovals();
    const std::string path = canonical(candidate.path);
    std::erase_if(approvals, [&](const auto& a) { return a.path == path; });
    approvals.push_back({candidate.bundleIdentifier, path,
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(), now});
    auto withdrawn = readWithdrawn();
    withdrawn.erase(path);
    return save(approvals, withdrawn);
}

// Removes the approval and also remembers the path. Without that memory, a bundle in a developer
// folder would be approved again by the next discovery pass. It works equally for a path that was
// not approved.
bool TessaroExtensionApprovalStore::withdraw(const std::string& bundlePath)
{
    std::lock_guard lock(storeMutex());
    auto approvals = readApprovals();
    const std::string path = canonical(bundlePath);
    std::erase_if(approvals, [&](const auto& a) { return a.path == path; });
    auto withdrawn = readWithdrawn();
    withdrawn.insert(path);
    return save(approvals, withdrawn);
}

std::set<std::string> TessaroExtensionApprovalStore::withdrawnPaths() const
{
    std::lock_guard lock(storeMutex());
    return readWithdrawn();
}

std::set<std::string> TessaroExtensionApprovalStore::readWithdrawn() const
{
    std::set<std::string> paths;
    const auto text = readRecordFile(m_path);
    if (!text)
        return paths;
    for (const auto& value : QJsonDocument::fromJson(*text).object().value(QStringLiteral("withdrawn")).toArray()) {
        if (const QString path = value.toString(); !path.isEmpty())
            paths.insert(path.toStdString());
    }
    return paths;
}

// Writes the approvals in the registry listing's form, so the resolver's line parser can read
// them. The version is always "1".
std::vector<std::string> TessaroExtensionApprovalStore::plugInKitLines() const
{
    std::vector<std::string> lines;
    for (const auto& a : load()) {
        // Seconds become milliseconds, then UTC text: 86400.5 gives 86400500 and "1970-01-02
        // 00:00:00 +0000". With the largest unit first and fixed widths, comparing these texts
        // compares the times, which is what the choice between registrations needs.
        const QString date = QDateTime::fromMSecsSinceEpoch(qint64(a.approvedAt * 1000), Qt::UTC)
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
        lines.push_back("+    " + a.bundleIdentifier + "(1)\t" + a.registrationIdentifier + "\t" + date.toStdString() +
                        "\t" + a.path);
    }
    return lines;
}

TessaroRegistryExtensionMonitor::TessaroRegistryExtensionMonitor(std::shared_ptr<TessaroExtensionApprovalStore> store,
                                                                 std::function<std::vector<std::string>()> roots,
                                                                 std::function<std::vector<std::string>()> developerFolders,
                                                                 TessaroExtensionLog log)
    : m_store(std::move(store)), m_roots(std::move(roots)), m_developerFolders(std::move(developerFolders)),
      m_log(std::move(log))
{
}

// Returns the bundle's parsed candidate, reading it again only when its Info.plist has changed.
// Device, inode, size and modification time form the file identity, so replacing or editing the
// file gives a new one. A missing file has an empty identity and no candidate, and that answer is
// cached too. It takes m_mutex itself, so no caller may hold it.
std::optional<TessaroExtensionBundleCandidate> TessaroRegistryExtensionMonitor::candidateAt(const std::string& path)
{
    struct stat info {};
    const std::string plist = path + "/Contents/Info.plist";
    std::string identity;
    if (::lstat(plist.c_str(), &info) == 0) {
        identity = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) +
                   ":" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    }
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_cache.find(path);
        if (it != m_cache.end() && it->second.fileIdentity == identity)
            return it->second.candidate;
    }
    // Read without the lock, so a slow disk does not block threads that only want stored results.
    // Two threads may read the same bundle at once; the later one's entry stays.
    auto candidate = identity.empty() ? std::nullopt : TessaroExtensionMetadataResolver::bundleCandidate(path);
    std::lock_guard lock(m_mutex);
    m_cache[path] = {identity, candidate};
    return candidate;
}

// One discovery pass, returning the usable extensions in approval order. It does more than read:
// it may add approvals to the store, and it replaces the stored metadata and watched paths. Either
// count pointer may be null.
std::vector<TessaroExtensionIdentity> TessaroRegistryExtensionMonitor::identities(int* unapproved, int* disabled)
{
    const auto roots = m_roots();
    const auto developer = m_developerFolders();
    std::vector<std::string> refusals;
    auto found = TessaroExtensionMetadataResolver::scanBundleCandidates(roots, {}, &refusals);
    // Logs each distinct line once in the monitor's lifetime, since passes repeat and would find
    // the same refusals. The log is called after the lock is released, so it may call back into
    // the monitor.
    auto report = [&](const std::string& line) {
        bool fresh = false;
        {
            std::lock_guard lock(m_mutex);
            fresh = m_loggedRefusals.insert(line).second;
        }
        if (fresh && m_log)
            m_log(line);
    };
    for (const auto& line : refusals)
        report(line);
    auto approvals = m_store->load();
    std::set<std::string> approvedPaths;
    for (const auto& a : approvals)
        approvedPaths.insert(a.path);
    const auto withdrawn = m_store->withdrawnPaths();
    // One bundle per identifier, whatever its case: the approved ones that
    // are present, in the order they were approved, then the others as found.
    TessaroBundleIdentifierClaims claims;
    // An approval counts only while its bundle is there and still declares the identifier it was
    // approved with and our extension point. A bundle replaced by another at the same path
    // therefore drops out.
    auto presentApproval = [&](const TessaroExtensionApproval& a) -> std::optional<TessaroExtensionBundleCandidate> {
        auto candidate = candidateAt(a.path);
        if (candidate && candidate->bundleIdentifier == a.bundleIdentifier &&
            candidate->extensionPointIdentifier == HalvanaExtensionPoint::identifier)
            return candidate;
        return std::nullopt;
    };
    // Approved bundles claim before found ones, so a newly found copy cannot take an identifier
    // from an approved extension. Absent ones claim nothing and leave their identifier free.
    for (const auto& a : approvals) {
        std::string refusal;
        if (presentApproval(a) && !claims.claim(a.bundleIdentifier, a.path, &refusal))
            report(refusal);
    }
    int notApproved = 0;
    int withdrawnFound = 0;
    bool changed = false;
    for (const auto& c : found) {
        const std::string path = canonical(c.path);
        if (approvedPaths.count(path))
            continue;
        std::string refusal;
        // The claim comes before the withdrawn test, so a withdrawn bundle also holds its
        // identifier, and a second bundle with that identifier found later in the scan is refused.
        if (!claims.claim(c.bundleIdentifier, path, &refusal)) {
            report(refusal); // shown nowhere, approved never
            continue;
        }
        const bool inDeveloperFolder =
            std::any_of(developer.begin(), developer.end(), [&](const std::string& f) { return isInside(path, f); });
        // Tested before the developer folder, so that a withdrawal outlasts the automatic
        // approval.
        if (withdrawn.count(path)) {
            ++withdrawnFound; // the user switched it off
        } else if (inDeveloperFolder) {
            const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
            if (m_store->approve(c, now)) {
                m_log("approved developer extension on first sight: " + c.bundleIdentifier + " " + path);
                changed = true;
            }
        } else {
            ++notApproved;
        }
    }
    // Read again because the store makes the registration identifier, which the identities below
    // need.
    if (changed)
        approvals = m_store->load();
    std::vector<TessaroExtensionIdentity> result;
    for (const auto& a : approvals) {
        const auto candidate = presentApproval(a);
        // An approval that lost its identifier to an earlier one stays in the record but yields no
        // identity, so no two results share an identifier.
        if (!candidate || claims.holder(a.bundleIdentifier) != a.path)
            continue;
        // Taken only after presentApproval(), which locks the same mutex through candidateAt().
        std::lock_guard lock(m_mutex);
        result.push_back({a.bundleIdentifier, candidate->localizedName, a.registrationIdentifier, a.path,
                          m_cache[a.path].fileIdentity});
    }
    if (unapproved)
        *unapproved = notApproved;
    if (disabled)
        *disabled = withdrawnFound;
    // The listing the resolver reads.
    std::vector<TessaroExtensionMetadataResolver::PlugInKitEntry> entries;
    for (const auto& line : m_store->plugInKitLines()) {
        if (auto entry = TessaroExtensionMetadataResolver::parsePlugInKitLine(line))
            entries.push_back(std::move(*entry));
    }
    // The metadata of each identity, kept by the Info.plist's file identity.
    std::map<std::string, TessaroExtensionResolvedMetadata> resolved;
    for (const auto& identity : result)
        resolved[resolvedKey(identity)] = resolveFromDisk(identity, entries);
    // What a watch looks at to know when this is worth reading again.
    std::vector<std::string> watched{fs::path(m_store->filePath()).parent_path().string()};
    for (const auto& root : roots)
        collectWatchFolders(root, 2, watched);
    // Approved bundles may lie outside the roots, so they are added on their own, even when absent
    // at the moment.
    for (const auto& a : approvals) {
        watched.push_back(a.path);
        watched.push_back(a.path + "/Contents");
    }
    // Sorted first because std::unique drops only neighbouring duplicates, and an approved bundle
    // below a root is listed twice.
    std::sort(watched.begin(), watched.end());
    watched.erase(std::unique(watched.begin(), watched.end()), watched.end());
    // Locked only now, since resolveFromDisk() needs the mutex for the cache. Both members change
    // under one lock, so they come from the same pass.
    std::lock_guard lock(m_mutex);
    m_resolved = std::move(resolved);
    m_watchedPaths = std::move(watched);
    return result;
}

std::optional<TessaroExtensionMonitorState> TessaroRegistryExtensionMonitor::state()
{
    TessaroExtensionMonitorState state;
    state.identities = identities(&state.unapprovedCount, &state.disabledCount);
    return state;
}

std::optional<std::vector<TessaroExtensionIdentity>> TessaroRegistryExtensionMonitor::matchingIdentities()
{
    return identities(nullptr, nullptr);
}

std::vector<std::string> TessaroRegistryExtensionMonitor::watchedPaths()
{
    std::lock_guard lock(m_mutex);
    return m_watchedPaths;
}

// Answers from the last finished pass. An identity that pass did not yield, or one asked for
// before any pass, gets empty metadata.
TessaroExtensionResolvedMetadata TessaroRegistryExtensionMonitor::resolveMetadata(const TessaroExtensionIdentity& identity)
{
    // Read on the discovery queue with the identities; the caller (the main
    // thread) touches no file.
    std::lock_guard lock(m_mutex);
    const auto it = m_resolved.find(resolvedKey(identity));
    return it != m_resolved.end() ? it->second : TessaroExtensionResolvedMetadata{};
}

// The line breaks keep the fields apart: without them "ab" with "c" and "a" with "bc" would give
// one key. A new approval changes the registration identifier and so the key.
std::string TessaroRegistryExtensionMonitor::resolvedKey(const TessaroExtensionIdentity& identity)
{
    return identity.bundleIdentifier + '\n' + identity.identifier + '\n' + identity.path;
}

// Prefers the listing line with the identity's own registration identifier, and turns to lines
// with the same bundle identifier only when no usable one is left. The chosen path goes through
// candidateAt(), so a bundle seen earlier in the pass is normally served from the cache. Without a
// path or candidate the metadata is empty.
TessaroExtensionResolvedMetadata TessaroRegistryExtensionMonitor::resolveFromDisk(
    const TessaroExtensionIdentity& identity, const std::vector<TessaroExtensionMetadataResolver::PlugInKitEntry>& entries)
{
    // The registry's line for the identity, else its bundle identifier.
    using namespace TessaroExtensionMetadataResolver;
    auto exists = [](const std::string& path) {
        std::error_code ec;
        return fs::exists(path, ec);
    };
    const std::string home = QDir::homePath().toStdString();
    std::vector<PlugInKitEntry> byIdentifier, byBundle;
    for (const auto& e : entries) {
        if (e.identifier == identity.identifier)
            byIdentifier.push_back(e);
        if (e.bundleIdentifier == identity.bundleIdentifier)
            byBundle.push_back(e);
    }
    std::optional<std::string> path;
    if (auto e = preferredEntry(byIdentifier, exists, home))
        path = e->path;
    else if (auto b = preferredEntry(byBundle, exists, home))
        path = b->path;
    std::optional<TessaroExtensionBundleCandidate> candidate = path ? candidateAt(*path) : std::nullopt;
    if (!candidate)
        return {};
    return {candidate->supportsSettings, candidate->iconSourcePath, candidate->metadata};
}
