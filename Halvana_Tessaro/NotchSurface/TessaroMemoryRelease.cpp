#include "TessaroMemoryRelease.h"

#include <QQmlEngine>

#include <malloc.h>

TessaroMemoryRelease::TessaroMemoryRelease(QQmlEngine& engine, QObject* parent) : QObject(parent), m_engine(engine)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, &TessaroMemoryRelease::release);
}

void TessaroMemoryRelease::releaseSoon() { m_timer.start(); }

void TessaroMemoryRelease::release()
{
    m_engine.collectGarbage();
    m_engine.trimComponentCache();
    // glibc keeps freed pages of every arena (the render thread's too) until asked.
    ::malloc_trim(0);
}
