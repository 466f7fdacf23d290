#pragma once

#include <QObject>

class QTimer;

// The lake's timers and date-range progress bars redraw on one shared tick
// every second, running only while something listens. Each engine's
// renderer services hold one.
class HalvanaJSONPluginLakeClock : public QObject {
    Q_OBJECT
public:
    explicit HalvanaJSONPluginLakeClock(QObject* parent = nullptr);
    void retain();
    void release();
    int listeners() const { return m_listeners; }
    bool isRunning() const;
signals:
    void tick();

private:
    QTimer* m_timer;
    int m_listeners = 0;
};
