#include "Platform/Memory/MemoryRelease.h"

#include <QQmlEngine>

#include <malloc.h>

namespace Platform {

MemoryRelease::MemoryRelease(QQmlEngine& engine, QObject* parent) : QObject(parent), m_engine(engine)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, &MemoryRelease::release);
}

void MemoryRelease::prepareAllocator()
{
    ::mallopt(M_MMAP_THRESHOLD, mappedBlockBytes);
    ::mallopt(M_TRIM_THRESHOLD, keptTopBytes);
}

void MemoryRelease::releaseSoon()
{
    m_asked = true;
    if (!m_held)
        m_timer.start();
}

void MemoryRelease::setHeld(bool held)
{
    if (m_held == held)
        return;
    m_held = held;
    if (held)
        m_timer.stop();
    else if (m_asked)
        m_timer.start();
}

void MemoryRelease::release()
{
    if (m_held)
        return;
    m_asked = false;
    // The component types stay: the next lake would load them again on its
    // click, a stall the memory they hold is not worth.
    m_engine.collectGarbage();
    // glibc keeps freed pages of every arena (the render thread's too) until asked.
    ::malloc_trim(0);
    emit released();
}

} // namespace Platform
