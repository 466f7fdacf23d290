/*
 * Spaces a window's frames by filtering its update requests. One that comes too soon is swallowed
 * and a one-shot timer armed; on timeout a new request goes through the same filter, which lets it
 * pass and counts the next interval from it. An expose that leaves the window's state as it was
 * becomes an update request as well. A prompt lets a single request skip the wait.
 */
#include "Halvana_Tessaro/NotchSurface/TessaroFramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace std::chrono;

nanoseconds TessaroFramePacer::intervalFor(double refreshRate)
{
    // A rate that is not finite or is below 24 counts as 60, and one above 500 as 500: 60 Hz gives
    // 15 ms, and the result stays between 1.8 and 37.5 ms.
    const double rate = std::isfinite(refreshRate) && refreshRate >= 24 ? std::min(refreshRate, 500.0) : 60.0;
    return nanoseconds(std::llround(0.9e9 / rate));
}

nanoseconds TessaroFramePacer::waitFor(Clock::time_point now, Clock::time_point last, nanoseconds interval)
{
    const nanoseconds since = now - last;
    return since >= interval || since < nanoseconds::zero() ? nanoseconds::zero() : interval - since;
}

bool TessaroFramePacer::carriesPrompt(Clock::time_point now, std::optional<Clock::time_point> prompted, nanoseconds interval)
{
    return prompted && now >= *prompted && now - *prompted <= 4 * interval;
}

void TessaroFramePacer::promptNext() { m_prompted = Clock::now(); }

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
    if (watched != &m_window)
        return false;
    if (event->type() == QEvent::Expose)
        return repaintsExpose();
    if (event->type() != QEvent::UpdateRequest)
        return false;
    const Clock::time_point now = Clock::now();
    // The first request after a prompt uses it up, even when it comes too late to carry it.
    const bool prompt = carriesPrompt(now, std::exchange(m_prompted, std::nullopt), m_interval);
    const nanoseconds wait = m_started && !prompt ? waitFor(now, m_last, m_interval) : nanoseconds::zero();
    if (wait > nanoseconds::zero()) {
        // Rounded up, so that the timer does not end inside the interval. A timer already running
        // answers this request too.
        if (!m_held.isActive())
            m_held.start(int(ceil<milliseconds>(wait).count()));
        return true;
    }
    // The frame starting now also answers a request still held.
    m_held.stop();
    m_started = true;
    m_last = now;
    return false;
}

// Qt has marked the window exposed or not before the event comes. A window
// newly shown, hidden, resized or on a screen of another scale goes through
// Qt's own handling.
bool TessaroFramePacer::repaintsExpose()
{
    // Must be compared before the fields below take the new state.
    const bool repaint = m_exposed && m_window.isExposed() && m_window.size() == m_exposedSize &&
                         m_window.devicePixelRatio() == m_exposedRatio;
    m_exposed = m_window.isExposed();
    m_exposedSize = m_window.size();
    m_exposedRatio = m_window.devicePixelRatio();
    if (!repaint)
        return false;
    // A Qt Quick window draws its next frame whole even when no item changed.
    if (auto* quick = qobject_cast<QQuickWindow*>(&m_window))
        quick->update();
    else
        m_window.requestUpdate();
    return true;
}

void TessaroFramePacer::deliver()
{
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&m_window, &request);
}
