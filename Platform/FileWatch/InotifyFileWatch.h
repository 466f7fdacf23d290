#pragma once

#include "Platform/FileWatch/FileWatch.h"
#include "Platform/Sockets/UniqueFd.h"

#include <map>
#include <memory>

namespace Platform {

class ReadSource;

// inotify on the creating thread's event loop: no thread and no timer, so a
// process with nothing changing sleeps.
class InotifyFileWatch final : public FileWatch {
public:
    InotifyFileWatch();
    ~InotifyFileWatch() override;
    InotifyFileWatch(const InotifyFileWatch&) = delete;
    InotifyFileWatch& operator=(const InotifyFileWatch&) = delete;

    // False when inotify could not be set up (then nothing is ever reported).
    bool isAvailable() const { return m_fd.isValid(); }
    void watch(const std::vector<std::string>& paths) override;
    void setOnChange(std::function<void()> onChange) override { m_onChange = std::move(onChange); }
    // The paths given to the kernel (existing folders and files), for tests.
    std::vector<std::string> watchedTargets() const;

private:
    void readEvents();

    UniqueFd m_fd;
    std::unique_ptr<ReadSource> m_source;
    std::map<std::string, int> m_watches; // target path -> watch descriptor
    std::function<void()> m_onChange;
};

} // namespace Platform
