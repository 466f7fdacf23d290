#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace Platform {

// Calls `onReadable` on the creating thread whenever `fd` has data (or an end
// of stream) to read, until cancelled. Cancelling stops the events and runs
// `onCancel` once, on the same thread; the descriptor itself is closed by the
// cancel handler, not here. Create, use and cancel it on one thread (for
// example inside SerialQueue::async).
class ReadSource {
public:
    ReadSource(int fd, std::function<void()> onReadable, std::function<void()> onCancel = {});
    ~ReadSource(); // cancels
    ReadSource(const ReadSource&) = delete;
    ReadSource& operator=(const ReadSource&) = delete;

    int fd() const { return m_fd; }
    void cancel();
    bool isCancelled() const { return m_cancelled; }

private:
    int m_fd;
    std::function<void()> m_onReadable;
    std::function<void()> m_onCancel;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_cancelled = false;
};

} // namespace Platform
