/*
 * Finds the icon file of an extension bundle and remembers the answer until the bundle's
 * Info.plist changes. iconFile() compares the plist's present identity with the stored one; on a
 * difference it queues a read on the serial queue and returns none for now. The result comes back
 * on the main queue, is stored if the identity still matches, and iconsChanged asks callers to
 * look again.
 */
#include "Halvana_Tessaro/Settings/Window/TessaroExtensionIconLookup.h"

#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Dispatch/SerialQueue.h"
#include "Platform/PropertyList/PropertyList.h"

#include <QPointer>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

TessaroExtensionIconLookup::TessaroExtensionIconLookup(Reader reader, QObject* parent)
    : QObject(parent), m_reader(std::move(reader)), m_queue(std::make_unique<Platform::SerialQueue>("TessaroSettings.extensionIcons"))
{
}

// Defined here because the header only forward-declares SerialQueue, and unique_ptr needs the
// whole type to delete it.
TessaroExtensionIconLookup::~TessaroExtensionIconLookup() = default;

std::string TessaroExtensionIconLookup::fileIdentity(const std::string& sourcePath)
{
    struct stat info {};
    const std::string plist = sourcePath + "/Contents/Info.plist";
    if (::lstat(plist.c_str(), &info) != 0)
        return {};
    // Device 1, inode 42, size 900 and change time 5 s 7 ns give "1:42:900:5.7".
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
           std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
}

std::optional<std::string> TessaroExtensionIconLookup::iconFile(const std::string& sourcePath)
{
    const std::string identity = fileIdentity(sourcePath);
    if (identity.empty())
        return std::nullopt;
    // A new entry has an empty identity, which cannot equal the non-empty one here, so a first
    // request falls through to the read.
    Entry& entry = m_entries[sourcePath];
    // A stored none is an answer too: a bundle without an icon is not read again on each redraw.
    if (entry.identity == identity && !entry.reading)
        return entry.iconFile;
    if (entry.reading && entry.identity == identity)
        return std::nullopt;
    entry.identity = identity;
    entry.iconFile.reset();
    entry.reading = true;
    QPointer<TessaroExtensionIconLookup> self(this);
    m_queue->async([self, reader = m_reader, sourcePath, identity] {
        auto found = reader(sourcePath);
        Platform::MainQueue::async([self, sourcePath, identity, found = std::move(found)] {
            if (!self)
                return;
            auto it = self->m_entries.find(sourcePath);
            // The plist changed during the read, so a later read owns the entry and this result is
            // dropped.
            if (it == self->m_entries.end() || it->second.identity != identity)
                return;
            it->second.reading = false;
            it->second.iconFile = found;
            if (found)
                emit self->iconsChanged();
        });
    });
    return std::nullopt;
}

std::optional<std::string> TessaroExtensionIconLookup::readIconFile(const std::string& sourcePath)
{
    const auto read = Platform::PropertyList::readFile((fs::path(sourcePath) / "Contents" / "Info.plist").string());
    if (!read.value || !read.value->dictionary())
        return std::nullopt;
    std::string name;
    for (const char* key : {"CFBundleIconFile", "CFBundleIconName"}) {
        if (const auto* value = read.value->find(key); value && value->string() && !value->string()->empty()) {
            name = *value->string();
            break;
        }
    }
    if (name.empty())
        return std::nullopt;
    std::error_code ec;
    const fs::path bundle = fs::canonical(sourcePath, ec);
    if (ec)
        return std::nullopt;
    const fs::path resources = bundle / "Contents" / "Resources";
    std::vector<fs::path> names{resources / name};
    // "icon" tries icon.png, then icon.svg; "icon.png" is tried only as it stands.
    if (fs::path(name).extension().empty())
        names = {resources / (name + ".png"), resources / (name + ".svg")};
    for (const fs::path& candidate : names) {
        // The bundle is outside input: the icon resolves inside it, to a
        // regular file of a bounded size.
        const fs::path resolved = fs::weakly_canonical(candidate, ec);
        if (ec)
            continue;
        // Compares whole path components after links are resolved: /x/A.ext does not match
        // /x/A.extra/i.png, though the text begins alike. A name with ".." or an absolute one that
        // leads outside fails here.
        const auto [end, _] = std::mismatch(bundle.begin(), bundle.end(), resolved.begin(), resolved.end());
        if (end != bundle.end())
            continue;
        struct stat info {};
        if (::stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<std::uint64_t>(info.st_size) > iconSizeLimit)
            continue;
        return resolved.string();
    }
    return std::nullopt;
}
