#pragma once

#include <QObject>
#include <QTimer>

class QQmlEngine;

namespace Platform {

// Gives back what a closed view (or the start-up) left: the engine's garbage,
// then the allocator's free pages. Runs once, a moment after the last time
// it was asked (a view's deferred deletion and closing motion are over by
// then); nothing runs while nothing closes.
class MemoryRelease : public QObject {
    Q_OBJECT
public:
    static constexpr int delayMs = 1500;

    explicit MemoryRelease(QQmlEngine& engine, QObject* parent = nullptr);

    void releaseSoon();

private:
    void release();

    QQmlEngine& m_engine;
    QTimer m_timer;
};

} // namespace Platform
