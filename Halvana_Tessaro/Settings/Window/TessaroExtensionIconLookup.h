#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Platform {
class SerialQueue;
}

// The icon image of an extension's icon source (a bundle folder): the file
// its Info.plist names under Contents/Resources. Kept by the file identity of
// that Info.plist, so a redraw costs one stat and a changed bundle is read
// again; the reading itself runs off the main thread. Main thread only.
class TessaroExtensionIconLookup : public QObject {
    Q_OBJECT

public:
    // Reads one source on the lookup's queue; none: no icon.
    using Reader = std::function<std::optional<std::string>(const std::string& sourcePath)>;

    static constexpr std::uint64_t iconSizeLimit = 1024 * 1024;

    explicit TessaroExtensionIconLookup(Reader reader = &TessaroExtensionIconLookup::readIconFile, QObject* parent = nullptr);
    ~TessaroExtensionIconLookup() override;

    // The icon file when it is known for the source as it is now; otherwise
    // none, and a read starts (iconsChanged follows when it found one).
    std::optional<std::string> iconFile(const std::string& sourcePath);

    // The disk read: the bundle's declared icon ("CFBundleIconFile", else
    // "CFBundleIconName"; ".png" or ".svg" added when it has no extension),
    // a regular file inside the bundle of at most iconSizeLimit bytes.
    static std::optional<std::string> readIconFile(const std::string& sourcePath);
    // Device, inode, size and change time of the source's Info.plist; empty when absent.
    static std::string fileIdentity(const std::string& sourcePath);

signals:
    void iconsChanged();

private:
    struct Entry {
        std::string identity;
        std::optional<std::string> iconFile;
        bool reading = false;
    };
    Reader m_reader;
    std::map<std::string, Entry> m_entries;
    std::unique_ptr<Platform::SerialQueue> m_queue;
};
