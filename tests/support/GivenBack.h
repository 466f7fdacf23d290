#pragma once

#include "Platform/Memory/MemoryRelease.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace HalvanaTest {

// After a closing that asked `release` (its releases counted by `released`):
// nothing runs while it is held (a lake shows, `underLake`), then exactly one
// release once it is let go.
inline void expectGivenBackOnce(Platform::MemoryRelease& release, QSignalSpy& released, bool underLake)
{
    if (underLake) {
        QTest::qWait(Platform::MemoryRelease::delayMs + 500);
        EXPECT_EQ(released.count(), 0) << "nothing given back while the lake shows";
        release.setHeld(false);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return released.count() == 1; }, Platform::MemoryRelease::delayMs + 2000));
    QTest::qWait(300);
    EXPECT_EQ(released.count(), 1);
}

} // namespace HalvanaTest
