/*
 * Refills a token bucket for the time since the last call, then spends one token or refuses.
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRateLimiter.h"

#include <algorithm>

double HalvanaJSONPluginRateLimiter::clampedRate(double configuredRate)
{
    if (!(configuredRate > 1)) // also catches NaN
        return 1;
    return std::min(configuredRate, 30.0);
}

bool HalvanaJSONPluginRateLimiter::take(Platform::MonotonicClock::time_point now, double configuredRate, bool holding)
{
    const double rate = clampedRate(configuredRate);
    double elapsed = std::chrono::duration<double>(now - lastRefill).count();
    if (elapsed < 0)
        elapsed = 0;
    // At rate 10, 15 tokens and one second elapsed end at 20, the capacity, or at 25 while
    // holding.
    tokens = holding ? tokens + elapsed * rate : std::min(tokens + elapsed * rate, capacity(rate));
    lastRefill = now;
    if (tokens >= 1) {
        tokens -= 1;
        return true;
    }
    return false;
}
