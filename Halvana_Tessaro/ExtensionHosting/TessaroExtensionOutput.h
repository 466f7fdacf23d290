#pragma once

#include "Platform/Sockets/UniqueFd.h"

#include <QObject>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class QSocketNotifier;

// What an extension process writes to its standard output and error, read
// on the main thread and handed on line by line, each line named by the
// extension: at most `burst` lines at once and `linesPerSecond` after that,
// with the number left out said before the next line that gets through. A
// line is cut at `maximumLineLength` bytes. It ends when the process closes
// its end.
class TessaroExtensionOutput final : public QObject {
public:
    using Sink = std::function<void(const std::string& line)>;
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t maximumLineLength = 1000;
    static constexpr double burst = 20;
    static constexpr double linesPerSecond = 2;

    // `readEnd`: the pipe's end the application reads (made non-blocking here).
    TessaroExtensionOutput(std::string bundleIdentifier, Platform::UniqueFd readEnd, Sink sink,
                           std::function<Clock::time_point()> now = &Clock::now);
    ~TessaroExtensionOutput() override;

    // A pipe for a process's output: the end read here, the end the process writes.
    static std::optional<std::pair<Platform::UniqueFd, Platform::UniqueFd>> makePipe();

    // Takes bytes as read; for tests.
    void take(std::string_view bytes);

private:
    void readAvailable();
    void emitLine(std::string_view line);

    std::string m_bundleIdentifier;
    Platform::UniqueFd m_fd;
    Sink m_sink;
    std::function<Clock::time_point()> m_now;
    QSocketNotifier* m_notifier = nullptr;
    std::string m_partial;
    bool m_cutting = false; // the rest of an over-long line is dropped
    double m_tokens = burst;
    Clock::time_point m_refilledAt;
    std::size_t m_leftOut = 0;
};
