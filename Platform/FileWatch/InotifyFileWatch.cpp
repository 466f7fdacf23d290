/*
 * Keeps a set of inotify watches in step with the wanted paths and turns each drained batch of
 * kernel events into at most one handler call. Paths are resolved to existing targets only inside
 * watch, so after a missing path appears, watch must be called again to follow the path itself.
 * ReadSource calls readEvents when the descriptor is readable, and which file changed is not
 * passed on.
 */
#include "Platform/FileWatch/InotifyFileWatch.h"

#include "Platform/Dispatch/ReadSource.h"

#include <cerrno>
#include <filesystem>
#include <set>
#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Platform {

namespace {

constexpr uint32_t changeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY
    | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// The path itself when it exists, else the nearest existing folder above it.
std::string target(const std::string& path)
{
    std::error_code ec;
    fs::path p(path);
    while (!p.empty()) {
        if (fs::exists(p, ec))
            return p.string();
        // A root such as "/" has no relative part and is its own parent, so without this stop the
        // loop could run forever.
        if (!p.has_relative_path())
            break;
        p = p.parent_path();
    }
    return {};
}

} // namespace

InotifyFileWatch::InotifyFileWatch() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (m_fd.isValid())
        m_source = std::make_unique<ReadSource>(m_fd.get(), [this] { readEvents(); });
}

InotifyFileWatch::~InotifyFileWatch() { m_source.reset(); }

void InotifyFileWatch::watch(const std::vector<std::string>& paths)
{
    if (!m_fd.isValid())
        return;
    std::set<std::string> wanted;
    for (const auto& path : paths) {
        if (auto t = target(path); !t.empty())
            wanted.insert(std::move(t));
    }
    // Two paths of one inode share a descriptor: remove one only when no kept path uses it.
    std::set<int> kept;
    for (const auto& path : wanted) {
        if (auto it = m_watches.find(path); it != m_watches.end())
            kept.insert(it->second);
    }
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        if (!kept.count(it->second))
            ::inotify_rm_watch(m_fd.get(), it->second);
        it = m_watches.erase(it);
    }
    for (const auto& path : wanted) {
        if (m_watches.count(path))
            continue;
        // On failure the path stays out of m_watches, so the next call to watch tries it again.
        const int wd = ::inotify_add_watch(m_fd.get(), path.c_str(), changeMask);
        if (wd >= 0)
            m_watches.emplace(path, wd);
    }
}

std::vector<std::string> InotifyFileWatch::watchedTargets() const
{
    std::vector<std::string> out;
    for (const auto& [path, wd] : m_watches)
        out.push_back(path);
    return out;
}

void InotifyFileWatch::readEvents()
{
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    while (true) {
        const ssize_t n = ::read(m_fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            // Removed watches report IN_IGNORED only: not a change of what is read.
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (!(event->mask & IN_IGNORED))
                    changed = true;
                // The kernel pads the name after each header and counts the padding in len, so
                // this step lands on the next aligned header.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The descriptor is non-blocking, so an emptied queue ends the loop here with EAGAIN.
        break;
    }
    if (changed && m_onChange) {
        // A copy runs, so the handler may call setOnChange without destroying the function being
        // run.
        auto handler = m_onChange;
        handler();
    }
}

} // namespace Platform
