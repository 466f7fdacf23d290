#pragma once

#include "Halvana_Tessaro/Log/TessaroLogSink.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Records every log line (console and file) while it lives, instead of the
// console and the user's log; the sink before it comes back at its end.
class LogRecording {
public:
    LogRecording() : m_sink(std::make_shared<Sink>()), m_installation(m_sink) {}

    std::vector<std::string> lines() const
    {
        std::lock_guard lock(m_sink->mutex);
        return m_sink->lines;
    }
    bool contains(const std::string& text) const
    {
        const auto all = lines();
        return std::any_of(all.begin(), all.end(), [&](const auto& l) { return l.find(text) != std::string::npos; });
    }

private:
    struct Sink final : TessaroLogSink {
        void write(TessaroLogTarget, std::string_view line) override
        {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        }
        mutable std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::shared_ptr<Sink> m_sink;
    TessaroLogSinkInstallation m_installation;
};

// Hands every log line to `observer` while it lives (none: drops them, as
// the benchmarks do).
class LogObservation {
public:
    explicit LogObservation(std::function<void(const std::string&)> observer = {})
        : m_installation(std::make_shared<Sink>(std::move(observer)))
    {
    }

private:
    struct Sink final : TessaroLogSink {
        explicit Sink(std::function<void(const std::string&)> o) : observer(std::move(o)) {}
        void write(TessaroLogTarget, std::string_view line) override
        {
            if (observer)
                observer(std::string(line));
        }
        std::function<void(const std::string&)> observer;
    };
    TessaroLogSinkInstallation m_installation;
};
