#pragma once

#include <QObject>
#include <QTimer>

class QQmlEngine;

namespace Platform {

// Gives back what a closed view (or the start-up) left: the engine's garbage,
// then the allocator's free pages. Runs once, a moment after the last time
// it was asked (a view's deferred deletion and closing motion are over by
// then); nothing runs while nothing closes. The process has one: every
// window, lake and view that closes asks it, and nothing runs while it is
// held (a lake shows).
class MemoryRelease : public QObject {
    Q_OBJECT
public:
    static constexpr int delayMs = 1500;

    // Above this, a block is mapped on its own and unmapped when freed.
    static constexpr int mappedBlockBytes = 4 * 1024 * 1024;
    // A thread's arena gives its free top back once the top is this large.
    static constexpr int keptTopBytes = 256 * 1024;

    explicit MemoryRelease(QQmlEngine& engine, QObject* parent = nullptr);

    // Once at start, for the whole process: glibc keeps the free top of a
    // thread's arena until it passes a threshold that follows the largest
    // mapped block ever freed (up to 64 MB), and malloc_trim never trims
    // those tops, so what a closed window's render thread freed would stay
    // resident. Fixed thresholds give it back as the thread frees it.
    static void prepareAllocator();

    void releaseSoon();
    // While held nothing runs: what is in use again (a lake shown anew) is
    // not given back, and its frames do not wait for a collection and a
    // trim. An ask made before or meanwhile runs a delay after the hold ends.
    void setHeld(bool held);
    bool isHeld() const { return m_held; }

signals:
    // After each release (the engine collected, the allocator trimmed).
    void released();

private:
    void release();

    QQmlEngine& m_engine;
    QTimer m_timer;
    bool m_asked = false;
    bool m_held = false;
};

} // namespace Platform
