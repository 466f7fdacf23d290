#include "Halvana_Tessaro/NotchSurface/TessaroFramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

using namespace std::chrono;

nanoseconds TessaroFramePacer::intervalFor(double refreshRate)
{
    const double rate = std::isfinite(refreshRate) && refreshRate >= 24 ? std::min(refreshRate, 500.0) : 60.0;
    return nanoseconds(std::llround(0.9e9 / rate));
}

nanoseconds TessaroFramePacer::waitFor(Clock::time_point now, Clock::time_point last, nanoseconds interval)
{
    const nanoseconds since = now - last;
    return since >= interval || since < nanoseconds::zero() ? nanoseconds::zero() : interval - since;
}

TessaroFramePacer::TessaroFramePacer(QWindow& window)
    : QObject(&window), m_window(window), m_interval(intervalFor(60))
{
    m_held.setSingleShot(true);
    m_held.setTimerType(Qt::PreciseTimer);
    connect(&m_held, &QTimer::timeout, this, &TessaroFramePacer::deliver);
    connect(&window, &QWindow::screenChanged, this, &TessaroFramePacer::followScreen);
    followScreen();
    window.installEventFilter(this);
}

void TessaroFramePacer::followScreen()
{
    m_interval = intervalFor(m_window.screen() ? m_window.screen()->refreshRate() : 60);
}

bool TessaroFramePacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_window || event->type() != QEvent::UpdateRequest)
        return false;
    const Clock::time_point now = Clock::now();
    const nanoseconds wait = m_started ? waitFor(now, m_last, m_interval) : nanoseconds::zero();
    if (wait > nanoseconds::zero()) {
        if (!m_held.isActive())
            m_held.start(int(ceil<milliseconds>(wait).count()));
        return true;
    }
    m_held.stop();
    m_started = true;
    m_last = now;
    return false;
}

void TessaroFramePacer::deliver()
{
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&m_window, &request);
}
