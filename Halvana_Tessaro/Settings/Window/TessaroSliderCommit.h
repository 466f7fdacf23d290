#pragma once

#include "Platform/Dispatch/OwnedTask.h"

#include <functional>
#include <optional>

// Holds a slider's value while it moves and hands it on once: when a drag
// is released, or a short pause after keyboard steps. Whatever is pending
// when the owner goes is handed on too. Main thread only.
class TessaroSliderCommit {
public:
    static constexpr double keyboardPauseSeconds = 0.3;

    explicit TessaroSliderCommit(std::function<void(double)> commit) : m_commit(std::move(commit)) {}
    ~TessaroSliderCommit() { flush(); }
    TessaroSliderCommit(const TessaroSliderCommit&) = delete;
    TessaroSliderCommit& operator=(const TessaroSliderCommit&) = delete;

    // A value reported while the pointer holds the slider.
    void move(double value);
    // The pointer let go: the last value moved to is committed.
    void release();
    // A keyboard step: committed after the pause unless another follows.
    void step(double value);
    // Commits what is pending now.
    void flush();

    std::optional<double> pending() const { return m_pending; }

private:
    std::function<void(double)> m_commit;
    std::optional<double> m_pending;
    Platform::OwnedTask m_pause;
};
