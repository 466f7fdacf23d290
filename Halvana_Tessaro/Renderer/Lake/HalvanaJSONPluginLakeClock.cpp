/*
 * Counts listeners around one repeating timer: the first retain() starts it, the release() that
 * takes the count back to zero stops it, and timeouts go out as tick().
 */
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeClock.h"

#include <QTimer>

HalvanaJSONPluginLakeClock::HalvanaJSONPluginLakeClock(const Platform::Scheduler& clock, QObject* parent)
    : HalvanaJSONPluginLakeClock(parent)
{
    m_wall = &clock;
}

HalvanaJSONPluginLakeClock::HalvanaJSONPluginLakeClock(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &HalvanaJSONPluginLakeClock::tick);
}

void HalvanaJSONPluginLakeClock::retain()
{
    if (m_listeners++ == 0)
        m_timer->start();
}

void HalvanaJSONPluginLakeClock::release()
{
    // A release with no listener left is ignored, keeping the count from going negative.
    if (m_listeners > 0 && --m_listeners == 0)
        m_timer->stop();
}

bool HalvanaJSONPluginLakeClock::isRunning() const { return m_timer->isActive(); }
