#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Platform {

// Tells when the entries of watched folders, or watched files, change, so a
// reader can read again instead of polling. Create and use on one thread; the
// change handler runs on that thread.
class FileWatch {
public:
    virtual ~FileWatch() = default;
    // Replaces the watched set. A path that does not exist (yet) is watched
    // through its nearest existing folder above, so its creation is seen.
    virtual void watch(const std::vector<std::string>& paths) = 0;
    // Called after one or more changes; a burst may come as several calls.
    virtual void setOnChange(std::function<void()> onChange) = 0;
};

} // namespace Platform
