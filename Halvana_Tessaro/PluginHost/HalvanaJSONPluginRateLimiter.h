#pragma once

#include "Platform/Dispatch/Scheduler.h"

// One token bucket.
struct HalvanaJSONPluginRateLimiter {
    double tokens = 20.0;
    Platform::MonotonicClock::time_point lastRefill;

    // Refills at `configuredRate` (clamped to 1...30 per second, bursts of
    // twice that) and takes one token; false when none is left.
    bool take(Platform::MonotonicClock::time_point now, double configuredRate);

    static double clampedRate(double configuredRate);
    static double capacity(double rate) { return rate * 2 > 2 ? rate * 2 : 2; }
};
