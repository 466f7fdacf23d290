#pragma once

// Icon files a hostile package or bundle carries, and watches that tell
// whether the program opened what they point at: an inotify watch on a
// regular file, and a FIFO whose reader a thread lets through (so a reader
// that would block gets an empty file instead) and counts.

#include "tests/support/ImageBytes.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HalvanaTest {

// Counts the opens of one path, by anyone, from now on.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_watch(::inotify_add_watch(m_fd, path.c_str(), IN_OPEN))
    {
    }
    ~OpenWatch() { ::close(m_fd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool valid() const { return m_fd >= 0 && m_watch >= 0; }
    // True once an open was seen since the watch began.
    bool opened()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN)
                    m_seen = true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_seen;
    }

private:
    int m_fd;
    int m_watch;
    bool m_seen = false;
};

// A FIFO nobody writes to. A reader blocks in open() until a writer comes:
// the thread opens the writing end whenever that succeeds (only while a
// reader has it open), counts it, and closes it again, so the reader reads
// an empty file and goes on instead of hanging the test.
class FifoWatch {
public:
    explicit FifoWatch(std::string path) : m_path(std::move(path))
    {
        ::mkfifo(m_path.c_str(), 0600);
        m_thread = std::thread([this] {
            while (!m_stop) {
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ++m_readers;
                    ::close(fd);
                }
                ::usleep(500);
            }
        });
    }
    ~FifoWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    const std::string& path() const { return m_path; }
    bool opened() const { return m_readers > 0; }

private:
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_readers{0};
    std::thread m_thread;
};

inline QByteArray svgLinking(const std::string& path)
{
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                      "width=\"16\" height=\"16\"><rect width=\"16\" height=\"16\" fill=\"red\"/>"
                      "<image xlink:href=\"")
        + QByteArray::fromStdString(path) + "\" width=\"16\" height=\"16\"/></svg>";
}

// An SVG that draws from itself alone, as an honest icon does.
inline QByteArray selfContainedSvg()
{
    return QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
                             "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#f5b50a\"/></linearGradient></defs>"
                             "<path fill=\"url(#g)\" d=\"M0 0h16v16H0z\"/></svg>");
}

// The hostile icons, written into a package folder; what they link to lies
// outside it: `marker` (a real PNG, so that a reader that reaches it shows
// it) and `hostFifo`. The package's own FIFO is `packageFifo`.
class HostileIconFolder {
public:
    struct Icon {
        const char* name;
        std::string fileName; // inside the package
    };

    HostileIconFolder(const std::filesystem::path& package, const std::filesystem::path& outside)
        : m_package(package), m_outside(outside), m_marker((outside / "marker.png").string())
    {
        std::filesystem::create_directories(package);
        std::filesystem::create_directories(outside);
        write(m_marker, solidPng({16, 16}, Qt::green));
        m_hostFifo = std::make_unique<FifoWatch>((outside / "host-fifo").string());
        m_packageFifo = std::make_unique<FifoWatch>((package / "fifo-icon.png").string());
        std::vector<FormatSample> samples = imageFormatSamples();
        for (const auto& sample : samples) {
            if (std::string(sample.name) == "GIF")
                write(path("gif-as.png"), sample.bytes);
            if (std::string(sample.name) == "BMP")
                write(path("bmp-as.png"), sample.bytes);
        }
        write(path("svg-as.png"), svgLinking(m_marker));
        write(path("svg-fifo-as.png"), svgLinking(m_hostFifo->path()));
        write(path("linking.svg"), svgLinking(m_marker));
        write(path("no-extension"), solidPng({16, 16}, Qt::green));
        std::filesystem::create_symlink(m_marker, package / "link-out.png");
        std::filesystem::create_directories(package / "folder.png");
        write(path("honest.png"), solidPng({16, 16}, Qt::green));
        write(path("honest.svg"), selfContainedSvg());
        m_markerWatch = std::make_unique<OpenWatch>(m_marker);
    }

    // Each shows the placeholder and opens nothing it names.
    static std::vector<Icon> hostile()
    {
        return {
            {"SVG under .png, linking a host file", "svg-as.png"},
            {"GIF under .png", "gif-as.png"},
            {"BMP under .png", "bmp-as.png"},
            {"SVG under .png, linking a FIFO", "svg-fifo-as.png"},
            {"SVG under .svg, linking a host file", "linking.svg"},
            {"FIFO named .png", "fifo-icon.png"},
            {"link out of the package", "link-out.png"},
            {"folder named .png", "folder.png"},
            {"no declared format", "no-extension"},
        };
    }
    // Each is drawn.
    static std::vector<Icon> honest() { return {{"PNG", "honest.png"}, {"self-contained SVG", "honest.svg"}}; }
    // Every icon with whether it is drawn: the hostile ones never, the honest ones.
    struct Row {
        Icon icon;
        bool drawn;
    };
    static std::vector<Row> everyIcon()
    {
        std::vector<Row> rows;
        for (auto& icon : hostile())
            rows.push_back({std::move(icon), false});
        for (auto& icon : honest())
            rows.push_back({std::move(icon), true});
        return rows;
    }

    std::string path(const std::string& fileName) const { return (m_package / fileName).string(); }
    const std::string& marker() const { return m_marker; }
    // True when anything the icons point at was opened since the folder was made.
    bool anythingOpened() { return !whatOpened().empty(); }
    // What was opened, as words for a failure message.
    std::string whatOpened()
    {
        std::string what;
        if (m_markerWatch->opened())
            what += " the host file";
        if (m_hostFifo->opened())
            what += " the host FIFO";
        if (m_packageFifo->opened())
            what += " the package's FIFO";
        return what;
    }

private:
    static void write(const std::string& path, const QByteArray& bytes)
    {
        QFile f(QString::fromStdString(path));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }

    std::filesystem::path m_package;
    std::filesystem::path m_outside;
    std::string m_marker;
    std::unique_ptr<FifoWatch> m_hostFifo;
    std::unique_ptr<FifoWatch> m_packageFifo;
    std::unique_ptr<OpenWatch> m_markerWatch;
};

} // namespace HalvanaTest
