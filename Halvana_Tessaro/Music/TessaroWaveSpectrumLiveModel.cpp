#include "Halvana_Tessaro/Music/TessaroWaveSpectrumLiveModel.h"

#include "Platform/Dispatch/QtMainScheduler.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace {
constexpr const char* installedProperty = "_tessaroWaveSpectrum";
}

TessaroWaveSpectrumLiveModel::TessaroWaveSpectrumLiveModel(QObject* parent)
    : QObject(parent), m_ownScheduler(std::make_unique<Platform::QtMainScheduler>()), m_scheduler(*m_ownScheduler)
{
}

TessaroWaveSpectrumLiveModel::TessaroWaveSpectrumLiveModel(Platform::Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_scheduler(scheduler)
{
}

TessaroWaveSpectrumLiveModel::~TessaroWaveSpectrumLiveModel() = default;

TessaroWaveSpectrumLiveModel* TessaroWaveSpectrumLiveModel::of(QQmlEngine* engine)
{
    if (!engine)
        return nullptr;
    if (auto* spectrum = qvariant_cast<TessaroWaveSpectrumLiveModel*>(engine->property(installedProperty)))
        return spectrum;
    auto* spectrum = new TessaroWaveSpectrumLiveModel(engine);
    install(*engine, *spectrum);
    return spectrum;
}

void TessaroWaveSpectrumLiveModel::install(QQmlEngine& engine, TessaroWaveSpectrumLiveModel& spectrum)
{
    engine.setProperty(installedProperty, QVariant::fromValue(&spectrum));
}

void TessaroWaveSpectrumLiveModel::addClient()
{
    ++m_activeClientCount;
    if (!m_running) {
        m_running = true;
        m_nextTick = m_scheduler.now();
        scheduleTick();
    }
}

void TessaroWaveSpectrumLiveModel::removeClient()
{
    m_activeClientCount = std::max(0, m_activeClientCount - 1);
    if (m_activeClientCount <= 0)
        stop();
}

void TessaroWaveSpectrumLiveModel::stop()
{
    m_timer.cancel();
    m_running = false;
    m_bands = {};
    emit bandsChanged();
}

// A repeating timer: each tick is due a period after the one before was due,
// not after it ran, so timers that fire a little late (Qt's whole
// milliseconds, a busy loop) do not slow the bars below 30 a second.
void TessaroWaveSpectrumLiveModel::scheduleTick()
{
    const auto now = m_scheduler.now();
    m_nextTick += tickPeriod;
    // After a stall, the next tick is a period from now: the missed ones are not made up.
    if (m_nextTick < now)
        m_nextTick = now + tickPeriod;
    m_timer.start(m_nextTick - now, [this] {
        tick();
        if (m_running)
            scheduleTick();
    });
}

TessaroWaveSpectrumLiveModel::Bands TessaroWaveSpectrumLiveModel::levels(float phase)
{
    Bands out{};
    for (int i = 0; i < 6; ++i) {
        const float fi = float(i);
        const float a = std::sin(fi * 0.82f + phase);
        const float b = std::sin(fi * 0.37f + phase * 1.7f);
        float level = (a * 0.32f + 0.42f + b * 0.18f) * weights[std::size_t(i)] + 0.08f;
        out[std::size_t(i)] = std::max(std::min(level, 1.0f), 0.05f);
    }
    return out;
}

void TessaroWaveSpectrumLiveModel::tick()
{
    m_phase = std::fmod(m_phase + phaseStep, phasePeriod);
    m_bands = levels(m_phase);
    emit bandsChanged();
}
