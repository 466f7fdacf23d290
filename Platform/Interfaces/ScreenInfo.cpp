/*
 * Keeps the process-wide pointer to the current screen provider, which starts at an empty provider
 * so that current() can always dereference it. setCurrent() stores only the address, so an
 * installed provider must outlive its use.
 */
#include "Platform/Interfaces/ScreenInfo.h"

#include <atomic>

namespace Platform {
namespace {
class NoScreens final : public ScreenProvider {
public:
    std::vector<ScreenInfo> screens() const override { return {}; }
    std::optional<ScreenInfo> mainScreen() const override { return std::nullopt; }
};
const NoScreens noScreens;
std::atomic<const ScreenProvider*> currentProvider{&noScreens};
} // namespace

const ScreenProvider& ScreenProvider::current() { return *currentProvider.load(std::memory_order_acquire); }

void ScreenProvider::setCurrent(const ScreenProvider* provider)
{
    currentProvider.store(provider ? provider : &noScreens, std::memory_order_release);
}
} // namespace Platform
