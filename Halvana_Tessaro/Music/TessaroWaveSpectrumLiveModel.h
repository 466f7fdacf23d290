#pragma once

#include "Platform/Dispatch/OwnedTask.h"

#include <QObject>

#include <array>
#include <memory>

class QQmlEngine;

// The one synthetic six-band spectrum every waveform of an engine shows. It
// ticks 30 times a second only while at least one waveform is visible in a
// window; with none the application is idle. Main thread only.
class TessaroWaveSpectrumLiveModel final : public QObject {
    Q_OBJECT
public:
    using Bands = std::array<float, 6>;
    static constexpr std::array<float, 6> weights = {0.52f, 0.34f, 0.66f, 0.92f, 0.72f, 0.46f};
    static constexpr float phaseStep = 0.18f;
    // The common period of the two sines (sin p and sin 1.7 p): the phase is
    // kept below it, so a float phase never stops growing in steps of 0.18.
    static constexpr float phasePeriod = 20.0f * 3.14159265358979f;
    static constexpr Platform::Duration tickPeriod = Platform::seconds(1.0 / 30.0);

    // An engine's own, ticking on a main-thread scheduler of its own.
    explicit TessaroWaveSpectrumLiveModel(QObject* parent = nullptr);
    // Ticks on `scheduler`, which outlives it.
    explicit TessaroWaveSpectrumLiveModel(Platform::Scheduler& scheduler, QObject* parent = nullptr);
    ~TessaroWaveSpectrumLiveModel() override;

    // The spectrum the engine's waveforms show: the one installed on it
    // (TessaroSessionMusic::install at start-up), else one of its own.
    static TessaroWaveSpectrumLiveModel* of(QQmlEngine* engine);
    // Call it before the first waveform loads; the spectrum outlives the engine.
    static void install(QQmlEngine& engine, TessaroWaveSpectrumLiveModel& spectrum);

    const Bands& bands() const { return m_bands; }
    float phase() const { return m_phase; }
    void setPhase(float phase) { m_phase = phase; }
    int activeClientCount() const { return m_activeClientCount; }
    bool isRunning() const { return m_running; }

    void addClient();
    void removeClient();
    void stop();
    void tick();
    // The levels of one phase.
    static Bands levels(float phase);

signals:
    void bandsChanged();

private:
    void scheduleTick();

    Bands m_bands{};
    float m_phase = 0;
    int m_activeClientCount = 0;
    bool m_running = false;
    Platform::MonotonicClock::time_point m_nextTick;
    std::unique_ptr<Platform::Scheduler> m_ownScheduler;
    Platform::Scheduler& m_scheduler;
    Platform::OwnedTask m_timer{m_scheduler};
};
