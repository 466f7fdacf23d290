#pragma once

#include "Platform/Dispatch/Scheduler.h"

#include <QObject>

class QTimer;

// The lake's timers and date-range progress bars redraw on one shared tick
// every second, running only while something listens. Each engine's
// renderer services hold one, with the time of day they show.
class HalvanaJSONPluginLakeClock : public QObject {
    Q_OBJECT
public:
    // The time of day from the system.
    explicit HalvanaJSONPluginLakeClock(QObject* parent = nullptr);
    // The time of day from `clock`, which outlives this.
    explicit HalvanaJSONPluginLakeClock(const Platform::Scheduler& clock, QObject* parent = nullptr);
    Platform::WallClock::time_point wallNow() const { return m_wall ? m_wall->wallNow() : Platform::WallClock::now(); }
    void retain();
    void release();
    int listeners() const { return m_listeners; }
    bool isRunning() const;
signals:
    void tick();

private:
    const Platform::Scheduler* m_wall = nullptr;
    QTimer* m_timer;
    int m_listeners = 0;
};
