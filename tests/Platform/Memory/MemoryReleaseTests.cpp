// What a thread freed is resident no more once a release has run: a closed
// window's render thread leaves nothing behind in its arena, whether its
// freed memory ends the arena or lies below a block still held.
#include "Platform/Memory/MemoryRelease.h"

#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

long residentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Kept out of the optimiser's reach: an unused block would not be allocated at all.
void* volatile lastBlock = nullptr;

void* touched(std::size_t bytes)
{
    void* block = std::malloc(bytes);
    std::memset(block, 1, bytes);
    lastBlock = block;
    return block;
}

} // namespace

TEST(MemoryRelease, WhatAThreadFreedIsGivenBack)
{
    Platform::MemoryRelease::prepareAllocator();
    QQmlEngine engine;
    Platform::MemoryRelease release(engine);
    constexpr long freedKilobytes = 16 * 512;
    for (const bool heldAbove : {false, true}) {
        const long before = residentKilobytes();
        long held = 0;
        void* above = nullptr;
        std::thread([&] {
            // A window's buffer, freed first: glibc's own thresholds would rise to it.
            std::free(touched(24 << 20));
            std::vector<void*> blocks;
            blocks.reserve(16);
            for (int i = 0; i < 16; ++i)
                blocks.push_back(touched(512 << 10));
            held = residentKilobytes();
            if (heldAbove)
                above = std::malloc(64);
            for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
                std::free(*it);
        }).join();
        ASSERT_GE(held - before, freedKilobytes * 9 / 10) << "the blocks were resident while held";

        QSignalSpy released(&release, &Platform::MemoryRelease::released);
        release.releaseSoon();
        ASSERT_TRUE(released.wait(Platform::MemoryRelease::delayMs + 2000));
        EXPECT_LT(residentKilobytes() - before, 1024)
            << (heldAbove ? "below a held block" : "at the arena's end") << ": kB still resident of " << freedKilobytes << " freed";
        std::free(above);
    }
}

// One release runs a moment after the last ask; none runs while it is held
// (a lake shows), and what was asked before or meanwhile runs once let go.
TEST(MemoryRelease, RunsOnceAfterTheLastAskAndNeverWhileHeld)
{
    enum class Step { ask, hold, letGo };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int releases;
    };
    const Case cases[] = {
        {"asked twice", {Step::ask, Step::ask}, 1},
        {"asked, then held", {Step::ask, Step::hold}, 0},
        {"asked while held", {Step::hold, Step::ask}, 0},
        {"asked, held, let go", {Step::ask, Step::hold, Step::letGo}, 1},
        {"asked while held, let go", {Step::hold, Step::ask, Step::letGo}, 1},
        {"held and let go with nothing asked", {Step::hold, Step::letGo}, 0},
    };
    QQmlEngine engine;
    for (const Case& c : cases) {
        Platform::MemoryRelease release(engine);
        QSignalSpy released(&release, &Platform::MemoryRelease::released);
        for (const Step step : c.steps) {
            if (step == Step::ask)
                release.releaseSoon();
            else
                release.setHeld(step == Step::hold);
            // A whole delay: a release held back would have run by then.
            QTest::qWait(step == Step::hold || release.isHeld() ? Platform::MemoryRelease::delayMs + 300 : 200);
            EXPECT_EQ(released.count(), 0) << c.name << ": nothing before the delay, nor while held";
        }
        QTest::qWait(Platform::MemoryRelease::delayMs + 500);
        EXPECT_EQ(released.count(), c.releases) << c.name;
    }
}
