#pragma once

// A private session bus for the whole test program, so that no player or
// model of another test run is seen. Include in the program's test files.

#include "Platform/MediaPlayers/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <memory>

namespace HalvanaTest {

class PrivateBusEnvironment : public ::testing::Environment {
public:
    void SetUp() override { bus = std::make_unique<Platform::PrivateSessionBus>(); }
    void TearDown() override { bus.reset(); }
    std::unique_ptr<Platform::PrivateSessionBus> bus;
};

// Registered once, however many files of the program include this.
inline const auto* const privateBusEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateBusEnvironment);

} // namespace HalvanaTest
