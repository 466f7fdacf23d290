/*
 * Turns bundles on disk and plug-in listings into descriptions of extensions. A scan walks the
 * root folders, reads the Info.plist of each bundle into a candidate, keeps those of the wanted
 * extension point, sorts them by path and drops repeats. Listings are handled apart from that:
 * their lines are parsed into entries, from which preferredEntry picks one. The claims class
 * settles which path holds a bundle identifier, the first to claim it. Problems on the way are
 * told by empty results or refusal texts.
 */
#include "Halvana_Tessaro/Extensions/TessaroExtensionMetadataResolver.h"

#include "HalvanaKit/Core/HalvanaIdentifier.h"
#include "HalvanaKit/JSONPlugin/JSONPluginText.h"
#include "Platform/DisplayNames/DisplayNames.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;
using Platform::PropertyListValue;

std::string tessaroBundleIdentifierKey(std::string_view identifier)
{
    std::string key(identifier);
    // Folds ASCII letters only, whatever the locale, so Com.Example.A and com.example.a share one
    // key and other bytes stay as they are.
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return key;
}

bool TessaroBundleIdentifierClaims::claim(const std::string& identifier, const std::string& path, std::string* refusal)
{
    // emplace leaves an existing entry alone, so the first path keeps the identifier. That path
    // may claim it again; another path gets false and, when refusal is given, a text naming the
    // holder.
    const auto [it, first] = m_paths.emplace(tessaroBundleIdentifierKey(identifier), path);
    if (first || it->second == path)
        return true;
    if (refusal)
        *refusal = "refused extension bundle " + HalvanaIdentifier::quoted(path) + ": its CFBundleIdentifier " +
                   HalvanaIdentifier::quoted(identifier) + " is already the identifier of " +
                   HalvanaIdentifier::quoted(it->second) + ", found first";
    return false;
}

std::optional<std::string> TessaroBundleIdentifierClaims::holder(const std::string& identifier) const
{
    // Uses the same folded key as claim, so letter case makes no difference.
    const auto it = m_paths.find(tessaroBundleIdentifierKey(identifier));
    return it == m_paths.end() ? std::nullopt : std::optional(it->second);
}

namespace TessaroExtensionMetadataResolver {

namespace {

std::string_view trim(std::string_view text)
{
    return HalvanaJSONPluginText::trimmed(text);
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr takes no more than there is, so a text shorter than the prefix just compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

int score(const PlugInKitEntry& entry, const std::string& home)
{
    // Gives 200 under an Applications folder, 120 under DerivedData and 100 elsewhere.
    // Applications is tested first, so a DerivedData folder inside it still scores 200.
    int value = 100;
    if (startsWith(entry.path, "/Applications/") || (!home.empty() && startsWith(entry.path, home + "/Applications/")))
        value += 100;
    else if (contains(entry.path, "/DerivedData/"))
        value += 20;
    return value;
}

// Null stands for a missing dictionary, a missing key or a value that is not text, so calls can be
// nested without checks between. The result must not be used once the property list has gone.
const std::string* textAt(const PropertyListValue* dict, std::string_view key)
{
    if (!dict)
        return nullptr;
    const PropertyListValue* value = dict->find(std::string(key));
    return value ? value->string() : nullptr;
}

bool hiddenName(const fs::path& path)
{
    const std::string name = path.filename().string();
    return name.empty() || name.front() == '.';
}

bool isDirectory(const fs::path& path)
{
    // With an error code the test does not throw: a path that is missing or cannot be looked at
    // counts as no directory.
    std::error_code ec;
    return fs::is_directory(path, ec); // follows links, as the bundle opener does
}

std::vector<fs::path> listing(const fs::path& folder, const std::function<bool()>& cancelled)
{
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // A folder that cannot be opened gives an empty list; an error halfway ends the loop and keeps
    // the entries found so far.
    for (; !ec && it != end; it.increment(ec)) {
        if (cancelled && cancelled())
            break;
        if (!hiddenName(it->path()))
            entries.push_back(it->path());
    }
    // The directory's own order is unspecified; sorting makes the walk repeatable.
    std::sort(entries.begin(), entries.end());
    return entries;
}

void collectBundles(const fs::path& folder, int depth, const std::function<bool()>& cancelled,
                    std::vector<fs::path>& extensions)
{
    // Bundles are not searched by recursion: an .app is asked only for its two extension folders.
    // With the depth of 2 that scanBundleCandidates passes, root/a/b/E.appex is found and
    // root/a/b/c/E.appex is not.
    for (const fs::path& entry : listing(folder, cancelled)) {
        if (cancelled && cancelled())
            return;
        const std::string extension = entry.extension().string();
        if (extension == ".appex") {
            if (isDirectory(entry))
                extensions.push_back(entry);
        } else if (extension == ".app") {
            for (const char* inner : {"Contents/PlugIns", "Contents/Extensions"}) {
                for (const fs::path& appex : listing(entry / inner, cancelled)) {
                    if (appex.extension() == ".appex" && isDirectory(appex))
                        extensions.push_back(appex);
                }
            }
        } else if (depth > 0 && isDirectory(entry)) {
            // The depth also ends the walk where a link leads back up, since isDirectory follows
            // links.
            collectBundles(entry, depth - 1, cancelled, extensions);
        }
    }
}

} // namespace

std::optional<PlugInKitEntry> parsePlugInKitLine(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::string_view rest = trim(line);
    while (!rest.empty()) {
        const auto tab = rest.find('\t');
        // On the last field find gives npos, and substr then takes all that remains. Empty fields
        // are dropped, so a doubled tab counts as one.
        const std::string_view field = rest.substr(0, tab);
        if (!field.empty())
            fields.push_back(field);
        if (tab == std::string_view::npos)
            break;
        rest.remove_prefix(tab + 1);
    }
    if (fields.size() < 4)
        return std::nullopt;
    std::string_view first = trim(fields[0]);
    // From "+ com.example.a(1.0)" the mark goes first, then everything from the parenthesis on,
    // leaving com.example.a. A first field without a parenthesis makes the line no entry.
    if (!first.empty() && (first.front() == '+' || first.front() == '!' || first.front() == '-'))
        first = trim(first.substr(1));
    const auto paren = first.find('(');
    if (paren == std::string_view::npos)
        return std::nullopt;
    PlugInKitEntry entry{std::string(first.substr(0, paren)), std::string(trim(fields[1])), std::string(trim(fields[2])),
                         std::string(fields[3])};
    // registrationDateDescription may be empty: preferredEntry uses it only to order entries of
    // equal score.
    if (entry.bundleIdentifier.empty() || entry.identifier.empty() || entry.path.empty())
        return std::nullopt;
    return entry;
}

std::vector<PlugInKitEntry> parsePlugInKitListing(std::string_view listing)
{
    std::vector<PlugInKitEntry> entries;
    while (true) {
        const auto newline = listing.find('\n');
        // Lines that are no entries, such as blank ones, are passed over. The last line needs no
        // newline, since npos takes the rest.
        if (auto entry = parsePlugInKitLine(listing.substr(0, newline)))
            entries.push_back(std::move(*entry));
        if (newline == std::string_view::npos)
            break;
        listing.remove_prefix(newline + 1);
    }
    return entries;
}

std::optional<PlugInKitEntry> preferredEntry(const std::vector<PlugInKitEntry>& entries,
                                             const std::function<bool(const std::string&)>& pathExists,
                                             const std::string& homeDirectory)
{
    std::vector<PlugInKitEntry> kept;
    for (const auto& entry : entries) {
        // Entries in a trash folder, or whose path no longer exists, are left out before the
        // ranking, so a high score cannot bring them back.
        if (!contains(entry.path, "/.Trash/") && pathExists(entry.path))
            kept.push_back(entry);
    }
    // Higher score first, then the greater date text, then the smaller path, so an installed copy
    // at 200 beats a later registration at 120. The dates are compared as text, which follows time
    // only where their form sorts that way.
    std::stable_sort(kept.begin(), kept.end(), [&](const PlugInKitEntry& a, const PlugInKitEntry& b) {
        const int sa = score(a, homeDirectory), sb = score(b, homeDirectory);
        if (sa != sb)
            return sa > sb;
        if (a.registrationDateDescription != b.registrationDateDescription)
            return a.registrationDateDescription > b.registrationDateDescription;
        return a.path < b.path;
    });
    if (kept.empty())
        return std::nullopt;
    return kept.front();
}

std::optional<bool> settingsFlag(const PropertyListValue* info)
{
    if (!info)
        return std::nullopt;
    const PropertyListValue* value = info->find(std::string(HalvanaExtensionInfoKey::supportsSettings));
    if (!value)
        return std::nullopt;
    // Numbers count as flags too: 0 is false, 1 or 0.5 is true. Other types, a text such as "YES"
    // among them, give none, which a caller can tell from a stored false.
    if (const bool* flag = value->boolean())
        return *flag;
    if (const auto* integer = value->integer())
        return *integer != 0;
    if (const double* real = value->real())
        return *real != 0;
    return std::nullopt;
}

HalvanaExtensionMetadata metadataDetails(const PropertyListValue* info)
{
    // A text that is empty after trimming counts as missing, so callers need not test for blank
    // values.
    auto field = [&](std::string_view key) -> std::optional<std::string> {
        if (const std::string* text = textAt(info, key)) {
            const std::string_view value = trim(*text);
            if (!value.empty())
                return std::string(value);
        }
        return std::nullopt;
    };
    // Names follow the plug-ins' rule; one that breaks it is not shown at all.
    auto name = [&](std::string_view key) -> std::optional<std::string> {
        auto text = field(key);
        if (text && !Platform::DisplayNames::isAcceptableName(*text))
            return std::nullopt;
        return text;
    };
    // Only the two names must pass the name rule; the description, links and version are just
    // trimmed.
    HalvanaExtensionMetadata metadata;
    metadata.displayName = name(HalvanaExtensionInfoKey::displayName);
    metadata.description = field(HalvanaExtensionInfoKey::description);
    metadata.developerName = name(HalvanaExtensionInfoKey::developerName);
    metadata.websiteURL = field(HalvanaExtensionInfoKey::websiteURL);
    metadata.supportURL = field(HalvanaExtensionInfoKey::supportURL);
    metadata.minimumHalvanaKitVersion = field(HalvanaExtensionInfoKey::minimumHalvanaKitVersion);
    return metadata;
}

std::optional<std::string> readExtensionPointIdentifier(const PropertyListValue* info)
{
    if (!info)
        return std::nullopt;
    // EXAppExtensionAttributes wins when both dictionaries name a point; NSExtension is asked only
    // when the first gives no text. An empty text counts as an answer.
    if (const std::string* point = textAt(info->find("EXAppExtensionAttributes"), "EXExtensionPointIdentifier"))
        return *point;
    if (const std::string* point = textAt(info->find("NSExtension"), "NSExtensionPointIdentifier"))
        return *point;
    return std::nullopt;
}

std::optional<std::string> iconSourcePath(const std::string& bundlePath, const PropertyListValue* info)
{
    fs::path path(bundlePath);
    // An application's icon goes before the extension's own: for /x/A.app/Contents/PlugIns/E.appex
    // the answer is /x/A.app, even if E.appex declares an icon. The bundle itself is used only
    // when no .app folder encloses it and its Info.plist names an icon.
    if (path.extension() == ".app")
        return bundlePath;
    for (fs::path up = path.parent_path(); !up.empty(); up = up.parent_path()) {
        if (up.extension() == ".app" && isDirectory(up))
            return up.string();
        // The parent of / is / again and never empty, so without this an absolute path would keep
        // the loop running.
        if (up == up.parent_path())
            break;
    }
    for (const char* key : {"CFBundleIconFile", "CFBundleIconName"}) {
        if (const std::string* text = textAt(info, key); text && !text->empty())
            return bundlePath;
    }
    // The key's presence is enough; the type of its value is not looked at.
    if (info && info->find("CFBundleIcons"))
        return bundlePath;
    return std::nullopt;
}

std::optional<TessaroExtensionBundleCandidate> bundleCandidate(const std::string& bundlePath, std::string* refusal)
{
    const auto read = Platform::PropertyList::readFile((fs::path(bundlePath) / "Contents" / "Info.plist").string());
    if (!read.value || !read.value->dictionary())
        return std::nullopt;
    // Points into read, which has to stay alive until the candidate has its copies.
    const PropertyListValue* info = &*read.value;
    const std::string* identifier = textAt(info, "CFBundleIdentifier");
    const auto point = readExtensionPointIdentifier(info);
    // These early returns leave refusal untouched. Only a bundle that has both an identifier and
    // an extension point, yet a malformed identifier, gets a text.
    if (!identifier || identifier->empty() || !point)
        return std::nullopt;
    if (!HalvanaIdentifier::isValidBundleIdentifier(*identifier)) {
        if (refusal)
            *refusal = "refused extension bundle " + HalvanaIdentifier::quoted(bundlePath) + ": its CFBundleIdentifier " +
                       HalvanaIdentifier::quoted(*identifier) +
                       " is not a reverse-DNS name (letters, digits, hyphens and dots, at least two labels, at most " +
                       std::to_string(HalvanaIdentifier::maximumLength) + " characters)";
        return std::nullopt;
    }
    TessaroExtensionBundleCandidate candidate;
    candidate.path = bundlePath;
    candidate.bundleIdentifier = *identifier;
    candidate.extensionPointIdentifier = *point;
    candidate.metadata = metadataDetails(info);
    // No usable flag means no settings.
    candidate.supportsSettings = settingsFlag(info).value_or(false);
    candidate.iconSourcePath = iconSourcePath(bundlePath, info);
    // displayName has already passed the name rule. Without it the order is CFBundleDisplayName,
    // CFBundleName, the folder's name without its suffix (Clock for Clock.appex) and at last the
    // identifier, which was checked above, so localizedName is never empty.
    if (candidate.metadata.displayName) {
        candidate.localizedName = *candidate.metadata.displayName;
    } else {
        for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
            if (const std::string* text = textAt(info, key); text && Platform::DisplayNames::isAcceptableName(*text)) {
                candidate.localizedName = *text;
                break;
            }
        }
        if (candidate.localizedName.empty() && Platform::DisplayNames::isAcceptableName(fs::path(bundlePath).stem().string()))
            candidate.localizedName = fs::path(bundlePath).stem().string();
        // No name that may be shown: the identifier stands for it.
        if (candidate.localizedName.empty())
            candidate.localizedName = *identifier;
    }
    return candidate;
}

std::vector<TessaroExtensionBundleCandidate> scanBundleCandidates(const std::vector<std::string>& roots,
                                                                  const std::function<bool()>& cancelled,
                                                                  std::vector<std::string>* refusals)
{
    if (cancelled && cancelled())
        return {};
    std::vector<fs::path> bundles;
    for (const std::string& root : roots) {
        // Cancelling here stops the walk, but bundles gathered so far are still read, so a
        // cancelled scan may return a partial list.
        if (cancelled && cancelled())
            break;
        collectBundles(root, 2, cancelled, bundles);
    }
    std::vector<TessaroExtensionBundleCandidate> candidates;
    for (const fs::path& bundle : bundles) {
        // Fresh for each bundle, so that one refusal is not reported again for the next.
        std::string refusal;
        auto candidate = bundleCandidate(bundle.string(), &refusal);
        if (!refusal.empty() && refusals)
            refusals->push_back(std::move(refusal));
        // The point is compared after the bundle is read, so a malformed identifier is reported
        // even for a bundle of another extension point, while a well-formed one of another point
        // is dropped without a text.
        if (candidate && candidate->extensionPointIdentifier == HalvanaExtensionPoint::identifier)
            candidates.push_back(std::move(*candidate));
    }
    // Must come before unique, which drops only neighbours. The result therefore follows the
    // paths, not the order of the roots.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.path < b.path; });
    // The same folder reached through two roots is one bundle.
    candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                 [](const auto& a, const auto& b) { return a.path == b.path; }),
                     candidates.end());
    return candidates;
}

std::vector<std::string> environmentDeveloperFolders()
{
    std::vector<std::string> folders;
    const char* value = std::getenv("HALVANA_TESSARO_EXTENSION_DIRS");
    // An unset variable gives no folders, and "/a::/b" gives /a and /b. Entries are taken as they
    // stand, relative ones too.
    std::string_view rest = value ? value : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        if (!folder.empty())
            folders.emplace_back(folder);
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return folders;
}

std::vector<std::string> extensionRoots(const std::vector<std::string>& developerFolders)
{
    std::vector<std::string> roots;
    const QString home = QDir::homePath();
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG base folders must be absolute, so a relative value is treated like an unset one.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = home + QStringLiteral("/.local/share");
    roots.push_back((dataHome + QStringLiteral("/halvana-tessaro/extensions")).toStdString());
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    // With both variables unset the roots begin with ~/.local/share, /usr/local/share and
    // /usr/share, each followed by /halvana-tessaro/extensions.
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            roots.push_back((dir + QStringLiteral("/halvana-tessaro/extensions")).toStdString());
    }
    // Developer folders are searched directly, without that tail: those passed in come first, then
    // those from the environment. A folder named twice does no harm, as the scan drops equal
    // paths.
    for (const auto& folder : developerFolders)
        roots.push_back(folder);
    for (const auto& folder : environmentDeveloperFolders())
        roots.push_back(folder);
    return roots;
}

} // namespace TessaroExtensionMetadataResolver
