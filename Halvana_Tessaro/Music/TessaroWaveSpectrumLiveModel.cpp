#include "Halvana_Tessaro/Music/TessaroWaveSpectrumLiveModel.h"

#include <algorithm>
#include <cmath>

TessaroWaveSpectrumLiveModel& TessaroWaveSpectrumLiveModel::shared()
{
    static auto* model = new TessaroWaveSpectrumLiveModel;
    return *model;
}

void TessaroWaveSpectrumLiveModel::addClient()
{
    ++m_activeClientCount;
    if (!m_running) {
        m_running = true;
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

void TessaroWaveSpectrumLiveModel::scheduleTick()
{
    m_timer.start(Platform::seconds(1.0 / 30.0), [this] {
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
