#pragma once

#include "Platform/Dispatch/Scheduler.h"

// One token bucket.
struct HalvanaJSONPluginRateLimiter {
    double tokens = 20.0;
    Platform::MonotonicClock::time_point lastRefill;

    // Refills at `configuredRate` (clamped to 1...30 per second, bursts of
    // twice that) and takes one token; false when none is left. While
    // `holding` (frames the broker left in the kernel are being read back)
    // the tokens of the time they waited are kept beyond the burst size, so
    // frames sent at the rate are not refused for having been read late.
    bool take(Platform::MonotonicClock::time_point now, double configuredRate, bool holding = false);

    static double clampedRate(double configuredRate);
    static double capacity(double rate) { return rate * 2 > 2 ? rate * 2 : 2; }
};
