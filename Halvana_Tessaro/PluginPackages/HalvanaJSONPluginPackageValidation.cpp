// Package validation, digests and the package copy. These read hostile
// input: a package folder that anybody can hand to the application. Nothing
// here follows a link out of the package, reads a file that is not a regular
// file, or reads more of a file than its limit.

#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageValidation.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageError.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginSymbols.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRules.h"
#include "Platform/DisplayNames/DisplayNames.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Files/BoundedFileRead.h"
#include "Platform/Sockets/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <set>
#include <system_error>

#include <climits>
#include <functional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Error = HalvanaJSONPluginPackageError;

namespace {

// 20 × 1024 × 1024 bytes, the sum over a package's regular files.
constexpr std::uint64_t packageSizeLimit = 20971520;
// 128 KiB for plugin.json.
constexpr std::uint64_t manifestSizeLimit = 131072;
// 1.5 MiB, applied at validation and again when a stored record's icon is looked up.
constexpr std::uint64_t iconSizeLimit = 1572864;
constexpr std::size_t maxSettings = 24;
constexpr std::size_t maxOptions = 24;
constexpr double maxSliderMagnitude = 1e9;
constexpr double maxSliderSteps = 1e6;

// The default for err is read from errno at each call, so a call that relies on it must come right
// after the failed system call.
[[noreturn]] void throwErrno(const std::string& what, const fs::path& path, int err = errno)
{
    throw fs::filesystem_error(what, path, std::error_code(err, std::generic_category()));
}

// Opens a regular file for reading without following a final link and without
// blocking on a FIFO; anything but a regular file is refused before a read.
Platform::Files::RegularFile openRegularFileAt(int folder, const fs::path& name, const fs::path& path, bool followLink)
{
    auto file = Platform::Files::openRegularFileAt(folder, name.string(), {.followFinalLink = followLink});
    if (file)
        return std::move(file).value();
    // This case has no system error of its own to report, so EINVAL stands in for one.
    if (file.error().error == Platform::Files::FileReadError::notRegularFile)
        throwErrno("not a regular file", path, EINVAL);
    throwErrno("cannot open", path, file.error().systemError);
}

Platform::Files::RegularFile openRegularFile(const fs::path& path, bool followLink)
{
    // AT_FDCWD makes a relative path start at the working directory; an absolute path ignores it.
    return openRegularFileAt(AT_FDCWD, path, path, followLink);
}

void hashFile(Platform::Files::RegularFile& file, const fs::path& path, Platform::Crypto::Sha256& hasher)
{
    // Read chunk by chunk, so a large file is never held in memory whole. The caller finishes the
    // hasher, which lets several files go into one digest.
    const auto read = file.readChunks(Platform::Files::noSizeLimit, [&](std::string_view chunk) { hasher.update(chunk); });
    if (!read)
        throwErrno("cannot read", path, read.error().systemError);
}

bool startsWithFolder(const std::string& path, const fs::path& folder)
{
    std::string prefix = folder.string();
    // The closing slash keeps siblings apart: "/a/pkg2/x" begins with "/a/pkg" but not with
    // "/a/pkg/". It also means that the folder itself does not count as inside.
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    return path.compare(0, prefix.size(), prefix) == 0;
}

fs::path resolvedFolder(const fs::path& location)
{
    std::error_code ec;
    // Links in the part of the path that exists are resolved, so later prefix comparisons work on
    // real locations. A part that does not exist is kept as written, so callers still have to
    // check that the folder is there.
    fs::path resolved = fs::weakly_canonical(fs::absolute(location, ec).lexically_normal(), ec);
    if (ec)
        throw fs::filesystem_error("cannot resolve", location, ec);
    return resolved;
}

// Every entry below the folder, links not followed, in a deterministic order.
template <typename Visit>
void walk(const fs::path& root, Visit&& visit)
{
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec)
        throw Error(Error::Kind::invalidPackageExtension);
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            throw fs::filesystem_error("cannot list", root, ec);
        struct stat st {};
        // lstat describes a link itself rather than its target, which is how the visitors can tell
        // links from files.
        if (::lstat(it->path().c_str(), &st) != 0)
            throwErrno("cannot read attributes", it->path());
        // A visitor ends the whole walk, not just the current folder, by returning false.
        if (!visit(it->path(), st))
            return;
    }
    // A failed increment turns the iterator into the end iterator and leaves the loop. Without
    // this check a half-listed folder would pass for a complete one.
    if (ec)
        throw fs::filesystem_error("cannot list", root, ec);
}

std::string settingMessage(const std::string& opening, const std::string& id, const std::string& closing)
{
    return opening + "\"" + id + "\"" + closing;
}

} // namespace

// Throws at the first rule a setting breaks, with a message that names the setting. The rules
// common to every type come first, then those of its own type. Manifest validation lets the
// exception through, while revalidatedStoredPlugin catches it and drops just that setting.
void validatePluginSetting(const HalvanaJSONPluginSettingDefinition& s)
{
    // Never returns normally, so the code after a check may rely on it, as the url access in the
    // button case does.
    auto fail = [](const std::string& m) { throw Error::invalidSettings(m); };
    using HalvanaJSONPluginPackageRules::characterCount;
    using HalvanaJSONPluginPackageRules::hasControlCharacters;
    using HalvanaJSONPluginPackageRules::trimmed;
    {
        const std::string& id = s.id;
        if (trimmed(id) != id || !HalvanaJSONPluginPackageRules::isValidSettingID(id))
            fail(settingMessage("Setting id ", id, " is invalid."));
        // Lengths in this function count user-perceived characters, not bytes, so an accented
        // letter costs one.
        if (trimmed(s.title) != s.title || s.title.empty() || characterCount(s.title) > 80 || hasControlCharacters(s.title))
            fail(settingMessage("Setting ", id, " title is invalid."));
        if (s.description && characterCount(*s.description) > 180)
            fail(settingMessage("Setting ", id, " description is too long."));
        if (s.systemImage && characterCount(*s.systemImage) > 80)
            fail(settingMessage("Setting ", id, " systemImage is too long."));
        // Every text the settings window shows, shown as it is.
        const std::pair<const char*, const std::optional<std::string>*> texts[] = {
            {"description", &s.description}, {"systemImage", &s.systemImage}, {"suffix", &s.suffix},
            {"buttonTitle", &s.buttonTitle}};
        for (const auto& [field, text] : texts) {
            if (*text && hasControlCharacters(**text))
                fail(settingMessage("Setting ", id, std::string(" ") + field + " has a control character."));
        }
        // Runs for every type, not just select, because options may be present on any setting.
        // Missing options count as an empty list.
        for (const auto& o : s.options.value_or(std::vector<HalvanaJSONPluginSettingOption>{})) {
            if (hasControlCharacters(o.title) || (o.systemImage && hasControlCharacters(*o.systemImage)))
                fail(settingMessage("Setting ", id, " has an option with a control character."));
        }
        if (s.tint && !jsonPluginSettingTintNames().contains(*s.tint))
            fail(settingMessage("Setting ", id, " tint is invalid."));
        switch (s.type) {
        case HalvanaJSONPluginSettingType::toggle:
            // A switch without a default is accepted.
            if (s.defaultValue && !s.defaultValue->boolValue())
                fail(settingMessage("Switch setting ", id, " must use a boolean default."));
            break;
        case HalvanaJSONPluginSettingType::slider: {
            // Missing values are filled in before the checks, so they take part in them: a slider
            // that gives only a minimum of 200 is compared with the maximum of 100 and refused.
            const double lo = s.minimum.value_or(0), hi = s.maximum.value_or(100), step = s.step.value_or(1);
            // Written as !(lo < hi) so that equal ends are refused too; a slider needs some width.
            if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi))
                fail(settingMessage("Slider setting ", id, " needs min lower than max."));
            // Bounded so that the value pill stays short and the track keeps usable steps.
            if (std::abs(lo) > maxSliderMagnitude || std::abs(hi) > maxSliderMagnitude)
                fail(settingMessage("Slider setting ", id, " min and max must lie within -1000000000 and 1000000000."));
            // For 0 to 100, a step of 150 is wider than the range, and a step of 0.00005 gives two
            // million steps, over the limit of one million. The test for a positive step comes
            // first, so the division never sees zero.
            if (!std::isfinite(step) || !(step > 0) || step > hi - lo || (hi - lo) / step > maxSliderSteps)
                fail(settingMessage("Slider setting ", id, " step is invalid."));
            if (s.defaultValue) {
                // The default may be a boolean, a number or a text. True counts as 1, and the text
                // "50" as 50. A text that is no number leaves x empty, and the range test is
                // skipped.
                std::optional<double> x;
                const auto& p = s.defaultValue->payload;
                if (const bool* b = std::get_if<bool>(&p))
                    x = *b ? 1.0 : 0.0;
                else if (const double* d = std::get_if<double>(&p))
                    x = *d;
                else if (double parsed; HalvanaJSONPluginPackageRules::parseNumber(std::get<std::string>(p), parsed))
                    x = parsed;
                // Phrased as "not inside" rather than "below or above", because NaN fails both
                // comparisons and so is refused; the text "nan" does parse as a number.
                if (x && !(*x >= lo && *x <= hi))
                    fail(settingMessage("Slider setting ", id, " default is outside its range."));
            }
            if (s.suffix && characterCount(*s.suffix) > 16)
                fail(settingMessage("Slider setting ", id, " suffix is too long."));
            break;
        }
        case HalvanaJSONPluginSettingType::select: {
            // The select rules judge the normalised options, so the count, the duplicates and the
            // default all refer to the same list.
            const auto options = s.normalizedOptions();
            if (options.empty() || options.size() > maxOptions)
                fail(settingMessage("Select setting ", id, " needs 1-" + std::to_string(maxOptions) + " options."));
            // Serves twice: insertion finds duplicate titles, and the default is looked up in it
            // afterwards.
            std::set<std::string> titles;
            for (const auto& o : options) {
                if (!titles.insert(o.title).second)
                    fail(settingMessage("Select setting ", id, " has duplicate options."));
            }
            for (const auto& o : options) {
                if (characterCount(o.title) > 80)
                    fail(settingMessage("Select setting ", id, " has an option that is too long."));
                if (o.systemImage && characterCount(*o.systemImage) > 80)
                    fail(settingMessage("Select setting ", id, " has an option systemImage that is too long."));
            }
            if (s.defaultValue) {
                // The default is turned into text because options are matched by title. A boolean
                // becomes "true" or "false", and the number 2 becomes "2.0", so it matches an
                // option titled "2.0" and not one titled "2".
                std::string text;
                const auto& p = s.defaultValue->payload;
                if (const bool* b = std::get_if<bool>(&p))
                    text = *b ? "true" : "false";
                else if (const double* d = std::get_if<double>(&p))
                    text = HalvanaJSONPluginPackageRules::numberText(*d);
                else
                    text = std::get<std::string>(p);
                if (!titles.contains(text))
                    fail(settingMessage("Select setting ", id, " default must match one option."));
            }
            break;
        }
        case HalvanaJSONPluginSettingType::button: {
            if (s.buttonTitle && characterCount(*s.buttonTitle) > 40)
                fail(settingMessage("Button setting ", id, " buttonTitle is too long."));
            if (!s.url)
                fail(settingMessage("Button setting ", id, " needs a url."));
            std::string scheme = s.url->substr(0, s.url->find(':'));
            // Without a colon, find returns npos and substr yields the whole text, so a url of
            // just "http" would look like a valid scheme. Clearing it makes the check below fail.
            if (s.url->find(':') == std::string::npos)
                scheme.clear();
            // Schemes ignore letter case, so "HTTPS:" is accepted as well.
            std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (scheme != "http" && scheme != "https")
                fail(settingMessage("Button setting ", id, " url must be http or https."));
            break;
        }
        }
    }
}

namespace {

// The count is checked first, which bounds the work. Unlike the check of stored records, one bad
// or repeated setting rejects the whole list.
void validateSettings(const std::vector<HalvanaJSONPluginSettingDefinition>& settings)
{
    if (settings.size() > maxSettings)
        throw Error::invalidSettings("Use " + std::to_string(maxSettings) + " settings or fewer.");
    std::set<std::string> seen;
    for (const auto& s : settings) {
        validatePluginSetting(s);
        if (!seen.insert(s.id).second)
            throw Error::invalidSettings(settingMessage("Setting id ", s.id, " is duplicated."));
    }
}

// Looks at the text alone and touches no file. Links can still lead elsewhere, which is what
// resolvedPluginPackageURL checks once the package folder is known.
void checkRelativePath(const std::string& path)
{
    // A NUL is refused because system calls would stop reading the path there and see a different
    // one.
    bool bad = path.empty() || path.front() == '/' || path.find('\0') != std::string::npos;
    std::size_t start = 0;
    while (!bad && start <= path.size()) {
        // Takes one segment at a time, the last one ending at the end of the text. "bin/../tool"
        // gives "bin", ".." and "tool" and is refused; "a..b" is a single segment and passes.
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0 && end - start == 2)
            bad = true;
        // After the last segment this is one past the size, which ends the loop.
        start = end + 1;
    }
    if (bad)
        throw Error::invalidRelativePath(path);
}

} // namespace

namespace {

// The name and version rules of the manifest, for both it and stored records:
// the names by the one rule every package and bundle name follows.
bool isValidPluginName(const std::string& name) { return Platform::DisplayNames::isAcceptableName(name); }

bool isValidPluginVersion(const std::string& version)
{
    // Length and characters are judged without the surrounding white space, so a version of blanks
    // alone has length zero and fails. The caller's text is not changed.
    const std::string shown = HalvanaJSONPluginPackageRules::trimmed(version);
    const std::size_t length = HalvanaJSONPluginPackageRules::characterCount(shown);
    return length >= 1 && length <= 40 && !Platform::DisplayNames::hasForbiddenCharacters(shown);
}

bool isValidDeveloperName(const std::optional<std::string>& developer)
{
    // A missing or blank developer name means that none is given, which is allowed; any other must
    // follow the name rule.
    return !developer || HalvanaJSONPluginPackageRules::trimmed(*developer).empty() ||
           Platform::DisplayNames::isAcceptableName(*developer);
}

} // namespace

// Applies the manifest's rules to a record read back from storage. A fault in identifier, name,
// version, developer name or paths gives up the record, and the result is empty. A faulty setting
// is only left out, so the plug-in survives with the others. No file is looked at.
std::optional<HalvanaInstalledJSONPlugin> revalidatedStoredPlugin(HalvanaInstalledJSONPlugin record)
{
    // Capped and stripped of control characters because the identifier has not been checked yet
    // and goes into log lines.
    const std::string who = "\"" + HalvanaJSONPluginPackageRules::cappedDisplayText(record.identifier, 128) + "\"";
    auto refuse = [&](const std::string& why) -> std::optional<HalvanaInstalledJSONPlugin> {
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] Dropped stored plugin record " + who + ": " + why);
        return std::nullopt;
    };
    if (HalvanaJSONPluginPackageRules::trimmed(record.identifier) != record.identifier ||
        !HalvanaJSONPluginPackageRules::isValidPluginIdentifier(record.identifier))
        return refuse(Error(Error::Kind::invalidIdentifier).errorDescription());
    if (!isValidPluginName(record.name))
        return refuse(Error(Error::Kind::invalidName).errorDescription());
    if (!isValidPluginVersion(record.version))
        return refuse(Error(Error::Kind::invalidVersion).errorDescription());
    if (!isValidDeveloperName(record.developerName))
        return refuse("its developer name holds a control, format or separator character, or is too long");
    // The path check throws, but one bad record should only be refused, so the error becomes a log
    // line here.
    try {
        checkRelativePath(record.executableRelativePath);
        if (record.iconRelativePath && !record.iconRelativePath->empty())
            checkRelativePath(*record.iconRelativePath);
    } catch (const Error& error) {
        return refuse(error.errorDescription());
    }
    if (record.settings) {
        std::vector<HalvanaJSONPluginSettingDefinition> kept;
        std::set<std::string> seen;
        for (auto& setting : *record.settings) {
            const std::string id = "\"" + HalvanaJSONPluginPackageRules::cappedDisplayText(setting.id, 64) + "\"";
            auto drop = [&](const std::string& why) {
                HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] Stored plugin " + who + ": dropped setting " + id + ": " + why);
            };
            // Counts the settings kept so far, so dropped ones use up no place. Of 30 valid
            // settings with different IDs, the first 24 stay and six are logged.
            if (kept.size() == maxSettings) {
                drop("Use " + std::to_string(maxSettings) + " settings or fewer.");
                continue;
            }
            try {
                validatePluginSetting(setting);
            } catch (const Error& error) {
                drop(error.errorDescription());
                continue;
            }
            // Comes after validation, so an invalid setting does not reserve its ID. Among valid
            // ones with the same ID the first wins.
            if (!seen.insert(setting.id).second) {
                drop("Setting id is duplicated.");
                continue;
            }
            // Moving out is fine because the old list is replaced as a whole after the loop.
            kept.push_back(std::move(setting));
        }
        record.settings = std::move(kept);
    }
    return record;
}

// Returns each permission once, in the order of first mention; a missing list gives an empty
// result. One bad name rejects the manifest.
std::vector<HalvanaJSONPluginPermission> validatedPluginPermissions(const HalvanaJSONPluginManifest& manifest)
{
    std::vector<HalvanaJSONPluginPermission> out;
    for (const auto& name : manifest.permissions.value_or(std::vector<std::string>{})) {
        // The lowercase copy serves only the comparison below, so that any spelling gets the
        // specific message. The lookup after it uses the name as written.
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower == "fulldiskaccess")
            throw Error::invalidPermissions("Full Disk Access can't be requested by plugins.");
        const auto permission = fromRawValue<HalvanaJSONPluginPermission>(name);
        if (!permission)
            throw Error::invalidPermissions("Unknown permission \"" + name + "\".");
        if (std::find(out.begin(), out.end(), *permission) == out.end())
            out.push_back(*permission);
    }
    return out;
}

// An empty result means that the manifest asks for no lake; a lake without a size gets the normal
// one.
std::optional<HalvanaJSONPluginLakeSize> validatedPluginLakeSize(const HalvanaJSONPluginManifest& manifest)
{
    if (!manifest.lake)
        return std::nullopt;
    // Checked before the size, so a bad glance is refused even when no size is given.
    if (const auto& glance = manifest.lake->glance) {
        if (HalvanaJSONPluginPackageRules::characterCount(glance->systemImage) > 80 || !isKnownSystemSymbolName(glance->systemImage))
            throw Error::invalidLake("Unknown glance systemImage \"" + glance->systemImage + "\". Use a symbol name from HalvanaKit's symbol list (symbol-names.md).");
    }
    if (!manifest.lake->size)
        return HalvanaJSONPluginLakeSize::normal;
    const auto size = fromRawValue<HalvanaJSONPluginLakeSize>(*manifest.lake->size);
    if (!size) {
        // The message lists the accepted sizes from the enumeration itself, so it follows when a
        // size is added.
        std::string names;
        for (auto raw : HalvanaJSONPluginEnumeration<HalvanaJSONPluginLakeSize>::rawValues) {
            if (!names.empty())
                names += ", ";
            names += raw;
        }
        throw Error::invalidLake("Unknown size \"" + *manifest.lake->size + "\". Use " + names + ".");
    }
    return size;
}

// Checks everything that can be judged from the manifest alone and throws at the first fault.
// Whether the executable and icon exist is left to validatePluginPackage, which calls this before
// it uses either path.
void validatePluginManifest(const HalvanaJSONPluginManifest& m)
{
    // First, because the meaning of the other fields depends on the schema version.
    if (m.schemaVersion != 1)
        throw Error::unsupportedSchemaVersion(m.schemaVersion);
    if (HalvanaJSONPluginPackageRules::trimmed(m.identifier) != m.identifier || !HalvanaJSONPluginPackageRules::isValidPluginIdentifier(m.identifier))
        throw Error(Error::Kind::invalidIdentifier);
    if (!isValidPluginName(m.name))
        throw Error(Error::Kind::invalidName);
    if (!isValidPluginVersion(m.version))
        throw Error(Error::Kind::invalidVersion);
    if (!isValidDeveloperName(m.developerName))
        throw Error(Error::Kind::invalidManifest);
    checkRelativePath(m.executable);
    // An empty icon path counts as no icon, here and wherever the icon is used.
    if (m.icon && !m.icon->empty())
        checkRelativePath(*m.icon);
    validateSettings(m.settings.value_or(std::vector<HalvanaJSONPluginSettingDefinition>{}));
    // This call and the next are made for the errors they throw; their results are not needed
    // here.
    validatedPluginPermissions(m);
    validatedPluginLakeSize(m);
}

// Links are resolved before the comparison with the root, since the text alone can mislead: if
// "bin" links to /usr/bin, then "bin/tool" resolves to /usr/bin/tool and is refused. The target
// need not exist, so callers must still call stat on the result.
fs::path resolvedPluginPackageURL(const std::string& relativePath, const fs::path& packageFolder)
{
    const fs::path root = resolvedFolder(packageFolder);
    std::error_code ec;
    const fs::path candidate = fs::weakly_canonical((root / relativePath).lexically_normal(), ec);
    if (ec || !startsWithFolder(candidate.string(), root))
        throw Error::pathEscapesPackage(relativePath);
    return candidate;
}

// An icon is optional decoration here, so every failure, exceptions included, ends in an empty
// result and not in an error.
std::optional<fs::path> installedPluginIconURL(const HalvanaInstalledJSONPlugin& record)
{
    // The record lives in a user-writable store: resolve it again as install did.
    if (!record.iconRelativePath || record.iconRelativePath->empty())
        return std::nullopt;
    try {
        const fs::path icon = resolvedPluginPackageURL(*record.iconRelativePath, record.packagePath);
        struct stat st {};
        // Type and size are tested again because the file may have changed since the install.
        if (::stat(icon.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > iconSizeLimit)
            return std::nullopt;
        return icon;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Adds up the regular files and, on the same walk, checks the links. Once the sum passes the limit
// the walk stops, so a result above the limit says only that it was exceeded, not the real size.
std::uint64_t pluginPackageFolderSize(const fs::path& folder, std::uint64_t limit)
{
    std::uint64_t total = 0;
    const fs::path root = resolvedFolder(folder);
    walk(root, [&](const fs::path& path, const struct stat& st) {
        if (S_ISLNK(st.st_mode)) {
            // A link is kept as it is by the copy, so it must stay meaningful
            // there: relative, and resolving inside the package.
            std::error_code ec;
            const fs::path target = fs::read_symlink(path, ec);
            const fs::path resolved = fs::weakly_canonical(path, ec);
            // An absolute target is refused even if it points into the package, because in the
            // copy it would still point at the original. A link to the package folder itself is
            // allowed, which startsWithFolder alone would not accept.
            if (target.is_absolute() || ec || !(startsWithFolder(resolved.string(), root) || resolved == root))
                throw Error::pathEscapesPackage(path.lexically_relative(root).string());
        } else if (S_ISREG(st.st_mode)) {
            total += static_cast<std::uint64_t>(st.st_size);
            if (total > limit)
                return false;
        }
        return true;
    });
    return total;
}

// For each regular file the digest takes in its path relative to the package, a zero byte, its
// contents and another zero byte. Relative paths make the result independent of where the package
// lies, so a copy can be compared with its source.
std::string pluginPackageSHA256(const fs::path& folder)
{
    const fs::path root = resolvedFolder(folder);
    std::vector<std::string> files;
    walk(root, [&](const fs::path& path, const struct stat& st) {
        if (S_ISREG(st.st_mode))
            files.push_back(path.string());
        return true;
    });
    // The order of files changes the digest and a folder listing promises none, so the paths are
    // sorted by bytes.
    std::stable_sort(files.begin(), files.end());
    std::string prefix = root.string();
    if (prefix.back() != '/')
        prefix += '/';
    Platform::Crypto::Sha256 hasher;
    // The separator keeps names and contents apart. Without it, a file "ab" holding "c" and a file
    // "a" holding "bc" would feed the same bytes to the hasher.
    const std::uint8_t zero = 0;
    for (const auto& file : files) {
        const std::string relative = file.compare(0, prefix.size(), prefix) == 0 ? file.substr(prefix.size())
                                                                                : fs::path(file).filename().string();
        hasher.update(relative);
        hasher.update(std::span(&zero, 1));
        // Opened without following a link, so a file replaced by a link since the walk causes an
        // error instead of being read elsewhere.
        auto opened = openRegularFile(file, false);
        hashFile(opened, file, hasher);
        hasher.update(std::span(&zero, 1));
    }
    const auto digest = hasher.finish();
    return Platform::Crypto::lowerHex(digest);
}

// The digest of the contents alone, without the name. A final link is followed here, unlike in the
// package digest.
std::string pluginFileSHA256(const fs::path& file)
{
    auto opened = openRegularFile(file, true);
    Platform::Crypto::Sha256 hasher;
    hashFile(opened, file, hasher);
    const auto digest = hasher.finish();
    return Platform::Crypto::lowerHex(digest);
}

// The steps go from cheap to costly, and each relies on the ones before: folder, total size,
// manifest, executable, icon, then the digests. The first failure throws, so a returned value has
// passed them all. Nothing in the package is changed.
HalvanaJSONPluginPackageValidation validatePluginPackage(const fs::path& location, bool requireExtension)
{
    if (requireExtension) {
        std::string ext = location.extension().string();
        // Letter case is ignored in the extension. The constant has no dot, while extension()
        // returns one.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext != std::string(".") + HalvanaJSONPluginPackageConstants::packageExtension)
            throw Error(Error::Kind::invalidPackageExtension);
    }
    HalvanaJSONPluginPackageValidation v;
    v.packageURL = resolvedFolder(location);
    std::error_code ec;
    if (!fs::is_directory(v.packageURL, ec))
        throw Error(Error::Kind::invalidPackageExtension);
    // Done before any file is read, so the hashing at the end has a bounded amount of work.
    if (pluginPackageFolderSize(v.packageURL, packageSizeLimit) > packageSizeLimit)
        throw Error(Error::Kind::packageTooLarge);

    const fs::path manifestPath = v.packageURL / "plugin.json";
    struct stat st {};
    // A folder named plugin.json counts as a missing manifest. Other non-regular entries exist but
    // are unusable, and get the invalid manifest error below.
    if (::lstat(manifestPath.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] missing manifest package=" + v.packageURL.string() +
                                  " manifest=" + manifestPath.string());
        throw Error(Error::Kind::missingManifest);
    }
    // Only a regular file is read, never a link, FIFO or device, and never
    // more than one byte past the limit.
    if (!S_ISREG(st.st_mode))
        throw Error(Error::Kind::invalidManifest);
    if (static_cast<std::uint64_t>(st.st_size) > manifestSizeLimit)
        throw Error(Error::Kind::manifestTooLarge);
    // The limit applies again while reading, since the file can grow after lstat. Both places
    // report the same error.
    auto bytes = openRegularFile(manifestPath, false).readAll(manifestSizeLimit);
    if (!bytes && bytes.error().error == Platform::Files::FileReadError::tooLarge)
        throw Error(Error::Kind::manifestTooLarge);
    if (!bytes)
        throwErrno("cannot read", manifestPath, bytes.error().systemError);
    auto manifest = HalvanaJSONPluginManifest::decode(bytes.value());
    if (!manifest)
        throw Error::invalidManifest(manifest.error());
    v.manifest = std::move(manifest).value();
    validatePluginManifest(v.manifest);

    // The resolved path is kept in the result, so the checks below and the digest all use the same
    // file.
    v.executableURL = resolvedPluginPackageURL(v.manifest.executable, v.packageURL);
    if (::stat(v.executableURL.c_str(), &st) != 0)
        throw Error::missingExecutable(v.executableURL.string(), v.manifest.executable);
    if (!S_ISREG(st.st_mode))
        throw Error(Error::Kind::executableIsNotFile);
    // access asks whether this user may run the file; the mode test also demands at least one
    // execute bit, for accounts that access rules treat specially.
    if (::access(v.executableURL.c_str(), X_OK) != 0 || (st.st_mode & 0111) == 0)
        throw Error(Error::Kind::executableIsNotRunnable);

    if (v.manifest.icon && !v.manifest.icon->empty()) {
        const fs::path icon = resolvedPluginPackageURL(*v.manifest.icon, v.packageURL);
        // An icon that is named but missing is an error; only a manifest that names none leaves
        // iconURL empty.
        if (::stat(icon.c_str(), &st) != 0)
            throwErrno("cannot read attributes", icon);
        if (!S_ISREG(st.st_mode))
            throw Error(Error::Kind::iconIsNotFile);
        if (static_cast<std::uint64_t>(st.st_size) > iconSizeLimit)
            throw Error(Error::Kind::iconTooLarge);
        v.iconURL = icon;
    }
    // The digests come last, so no time goes into hashing a package that is refused.
    v.packageSHA256 = pluginPackageSHA256(v.packageURL);
    v.executableSHA256 = pluginFileSHA256(v.executableURL);
    return v;
}

// ---- Copying a package ------------------------------------------------------

namespace {

// Modes we keep for copied items: no setuid, setgid or sticky bit, and no
// write bit for group or others; the owner always keeps what the copy needs.
mode_t copiedMode(mode_t mode, bool folder)
{
    // A file of mode 04775 becomes 0755: the first mask drops setuid, the second the group's write
    // bit. A folder of 0555 also becomes 0755, because the owner gets full access back.
    mode_t m = mode & 0777 & ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
    return folder ? (m | S_IRWXU) : (m | S_IRUSR | S_IWUSR);
}

// Empty unless set through the function at the end. It is shared by all copies and has no lock, so
// it must not be changed while one runs.
std::function<void(const fs::path&)> copyEntryHook;

// The attributes go on through the open descriptor, never by path.
void applyAttributes(int fd, const struct stat& source, bool folder)
{
    ::fchmod(fd, copiedMode(source.st_mode, folder));
    // Only the modification time is carried over; UTIME_OMIT leaves the access time alone. This
    // has to follow the last write, which would set a new modification time.
    struct timespec times[2] = {source.st_atim, source.st_mtim};
    times[0].tv_nsec = UTIME_OMIT;
    ::futimens(fd, times);
}

int openFolderAt(int parentFd, const std::string& name, const fs::path& path)
{
    // With O_DIRECTORY and O_NOFOLLOW the open fails if the folder has been replaced by a link or
    // a file since it was looked at.
    const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throwErrno("cannot open folder", path);
    return fd;
}

void copyFileContents(int sourceFolder, int targetFolder, const std::string& name, const fs::path& source,
                      const fs::path& target, const struct stat& attributes)
{
    // O_EXCL refuses a name that already exists in the target, so nothing is overwritten. Until
    // the contents are complete only the owner has access; the final mode comes at the end.
    const int out = ::openat(targetFolder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
        throwErrno("cannot create file", target, EIO);
    Platform::UniqueFd outFd(out);
    auto in = openRegularFileAt(sourceFolder, name, source, false);
    const auto copied = in.readChunks(Platform::Files::noSizeLimit, [&](std::string_view chunk) {
        std::size_t written = 0;
        // write may take only part of a chunk or be interrupted by a signal, so it continues from
        // the bytes already written.
        while (written < chunk.size()) {
            const ssize_t w = ::write(outFd.get(), chunk.data() + written, chunk.size() - written);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                throwErrno("cannot write", target);
            written += static_cast<std::size_t>(w);
        }
    });
    if (!copied)
        throwErrno("cannot read", source, copied.error().systemError);
    applyAttributes(outFd.get(), attributes, false);
}

// Works on open folders only: every entry is looked at, opened and created
// relative to its folder's descriptor, and no link is followed, so a link
// planted in the source (or the target) while we copy is never read through.
void copyFolderContents(int sourceFolder, const fs::path& source, int targetFolder, const fs::path& destination)
{
    // All names are gathered and the listing closed before any entry is copied, so the recursion
    // does not keep a listing open at every level.
    std::vector<std::string> names;
    {
        // Opened anew because closedir closes the descriptor given to fdopendir, while
        // sourceFolder belongs to the caller and is still needed.
        const int listFd = ::openat(sourceFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
        if (!dir) {
            if (listFd >= 0)
                ::close(listFd);
            throwErrno("cannot list", source);
        }
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is therefore cleared before each call.
        errno = 0;
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
            errno = 0;
        }
        // Saved first because closedir may change errno.
        const int err = errno;
        ::closedir(dir);
        if (err != 0)
            throwErrno("cannot list", source, err);
    }
    for (const auto& name : names) {
        const fs::path entry = source / name;
        const fs::path target = destination / name;
        struct stat st {};
        if (::fstatat(sourceFolder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            throwErrno("cannot read attributes", entry);
        // Called between looking at the entry and opening it, so a test can swap the entry at just
        // that moment.
        if (copyEntryHook)
            copyEntryHook(entry);
        if (S_ISLNK(st.st_mode)) {
            // The size reported for a link can be zero on some file systems, so the buffer has
            // room for at least PATH_MAX bytes, plus one to detect a cut.
            std::vector<char> text(static_cast<std::size_t>(std::max<off_t>(st.st_size, PATH_MAX)) + 1);
            const ssize_t n = ::readlinkat(sourceFolder, name.c_str(), text.data(), text.size());
            if (n < 0)
                throwErrno("cannot read link", entry);
            // readlinkat cuts a long target without an error, so a full buffer may hold only part
            // of it and is refused.
            if (static_cast<std::size_t>(n) >= text.size())
                throwErrno("cannot read link", entry, ENAMETOOLONG);
            // readlinkat adds no terminator, hence the string of exactly n bytes. The target is
            // copied as text and not judged here; pluginPackageFolderSize holds the rule for
            // links.
            if (::symlinkat(std::string(text.data(), static_cast<std::size_t>(n)).c_str(), targetFolder, name.c_str()) != 0)
                throwErrno("cannot create link", target);
        } else if (S_ISDIR(st.st_mode)) {
            // Fails if the name exists, so contents are never merged into a folder already there.
            if (::mkdirat(targetFolder, name.c_str(), 0700) != 0)
                throwErrno("cannot create folder", target);
            // Both folders stay open while their contents are copied, two descriptors for each
            // level of depth.
            Platform::UniqueFd sub(openFolderAt(sourceFolder, name, entry));
            Platform::UniqueFd targetSub(openFolderAt(targetFolder, name, target));
            copyFolderContents(sub.get(), entry, targetSub.get(), target);
            // The folder's own mode only after its contents are in: a
            // read-only folder must not stop its own copy.
            applyAttributes(targetSub.get(), st, true);
        } else if (S_ISREG(st.st_mode)) {
            copyFileContents(sourceFolder, targetFolder, name, entry, target, st);
        }
        // Sockets, pipes and devices are not part of a package.
    }
}

} // namespace

// Copies a package into a new folder. The destination must not exist, but its parent must, since
// just one level is created. After an exception, whatever was copied up to then stays in place,
// and removing it is up to the caller.
void copyPluginPackageFolder(const fs::path& source, const fs::path& destination)
{
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Error(Error::Kind::invalidPackageExtension);
    // The source may itself be reached through a link, since its open lacks O_NOFOLLOW; the
    // destination was just created and must still be a real folder.
    Platform::UniqueFd sourceFd(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (sourceFd.get() < 0)
        throwErrno("cannot open folder", source);
    if (::mkdir(destination.c_str(), 0700) != 0)
        throwErrno("cannot create folder", destination);
    Platform::UniqueFd destinationFd(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (destinationFd.get() < 0)
        throwErrno("cannot open folder", destination);
    copyFolderContents(sourceFd.get(), source, destinationFd.get(), destination);
    // Uses the attributes read at the start and comes last, because adding entries changes the
    // folder's modification time.
    applyAttributes(destinationFd.get(), st, true);
}

void setPluginPackageCopyEntryHookForTesting(std::function<void(const fs::path&)> hook)
{
    // Passing an empty function removes the hook.
    copyEntryHook = std::move(hook);
}
