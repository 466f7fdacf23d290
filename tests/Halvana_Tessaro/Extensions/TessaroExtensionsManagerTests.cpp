/*
 * Checks which live activity records an extensions manager shows and in what order, and the panel
 * sizes and corner radii computed for them. The manager tests build one over a scratch store, feed
 * it extensions and records, and read back the filtered list, a lookup or the change signal. The
 * geometry tests need no manager: they describe a screen by hand and compare the free functions
 * with formulas written out in the test.
 */
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "tests/support/ScratchDefaults.h"
#include "Halvana_Tessaro/Screens/TessaroScreens.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using P = LiveActivityPriority;

// The time is `t` seconds after the clock's epoch, so a larger `t` means a more recent update.
// Fields not set here keep their defaults.
TessaroExtensionActivityRecord record(const std::string& bundle, const std::string& activity, P priority, int t)
{
    TessaroExtensionActivityRecord r;
    r.key = {bundle, activity};
    r.priority = priority;
    r.updatedAt = std::chrono::system_clock::time_point(std::chrono::seconds(t));
    return r;
}

std::vector<std::string> ids(const std::vector<TessaroExtensionActivityRecord>& records)
{
    std::vector<std::string> out;
    for (const auto& r : records)
        out.push_back(r.key.id());
    return out;
}

} // namespace

// Priority decides first, then the newer update, then the key. "low" comes last although its time
// is 9, and "tie" and "old" share time 1, so com.a goes before com.b. com.off is dropped as
// disabled and com.gone because it was not installed, both despite high priority.
TEST(TessaroExtensionsManager, VisibleRecordsAreInstalledEnabledAndOrdered)
{
    HalvanaTest::ScratchDefaults scratch;
    TessaroExtensionsManager manager(scratch.store, HalvanaTest::installedMainScheduler());
    manager.setExtensions({{"com.a"}, {"com.b"}, {"com.off"}});
    manager.setDisabledExtensionBundleIdentifiers({"com.off"});
    TessaroExtensionActivityRecordMap map;
    for (const auto& r : {record("com.a", "low", P::low, 9), record("com.b", "old", P::normal, 1),
                          record("com.a", "new", P::normal, 5), record("com.b", "high", P::high, 0),
                          record("com.off", "x", P::high, 9), record("com.gone", "y", P::high, 9),
                          record("com.a", "tie", P::normal, 1)})
        map[r.key] = r;
    manager.setActiveActivityRecords(map);
    EXPECT_EQ(ids(manager.visibleActivityRecords()),
              (std::vector<std::string>{"com.b#high", "com.a#new", "com.a#tie", "com.b#old", "com.a#low"}));
}

TEST(TessaroExtensionsManager, KeyTextsCompareComposed)
{
    // "e" + combining acute composes to U+00E9, which sorts after "f".
    const auto decomposed = record("com.x", "e\xCC\x81", P::normal, 1);
    // Compared byte by byte, the decomposed text would come first, since "e" is 0x65 and "f" is
    // 0x66. Only composing before the comparison gives the order expected here.
    const auto plain = record("com.x", "f", P::normal, 1);
    EXPECT_TRUE(extensionActivityRecordPrecedes(plain, decomposed));
    EXPECT_FALSE(extensionActivityRecordPrecedes(decomposed, plain));
    // A record must not precede itself, or the predicate would be no strict ordering and could not
    // be given to std::sort.
    EXPECT_FALSE(extensionActivityRecordPrecedes(plain, plain));
}

TEST(TessaroExtensionsManager, InstalledExtensionFindsTheFirstExactMatch)
{
    HalvanaTest::ScratchDefaults scratch;
    TessaroExtensionsManager manager(scratch.store, HalvanaTest::installedMainScheduler());
    manager.setExtensions({{"com.a"}, {"com.b"}});
    EXPECT_EQ(manager.installedExtension("com.b"), TessaroInstalledExtension{"com.b"});
    EXPECT_EQ(manager.installedExtension("COM.B"), std::nullopt);
}

TEST(TessaroExtensionsManager, EveryWriteOfTheRecordsNotifies)
{
    HalvanaTest::ScratchDefaults scratch;
    TessaroExtensionsManager manager(scratch.store, HalvanaTest::installedMainScheduler());
    QSignalSpy spy(&manager, &TessaroExtensionsManager::activeActivityRecordsChanged);
    // Both writes pass an empty map, so the second changes nothing and must still emit the signal.
    manager.setActiveActivityRecords({});
    manager.setActiveActivityRecords({});
    EXPECT_EQ(spy.count(), 2);
}

TEST(TessaroExtensionGeometry, OnANotchedScreenTheRadiusIsAnEighthOfTheNotchReference)
{
    // 44 mm of the panel are `reference` points; the radius is round(0.125 x reference), halves up.
    for (const auto& [reference, radius] : std::vector<std::pair<double, double>>{{180, 23}, {200, 25}, {100, 13}, {96, 12}}) {
        Platform::ScreenInfo notched;
        notched.frame = {0, 0, 1800, 1169};
        notched.visibleFrame = {0, 0, 1800, 1145};
        notched.displayNumber = 1;
        notched.isBuiltIn = true;
        // For a reference of 180 the width is 440 mm, and 1800 points / 440 mm x 44 mm gives 180
        // again. 0.125 x 180 is 22.5, which must round up to 23; rounding halves to even would
        // give 22.
        notched.physicalWidthMM = 1800 / reference * 44;
        notched.physicalHeightMM = 230;
        notched.safeAreaTopInset = 32;
        for (auto size : LiveActivitySize::allCases()) {
            // The same radius is expected at every size, so on this screen the size has no
            // influence outside the pill.
            EXPECT_EQ(extensionActivityPanelRadius(size, notched, false), radius) << reference << " " << size.rawValue();
            EXPECT_EQ(extensionActivityOuterRadius(size, notched, false), radius + 10) << reference;
        }
        // The pill decision wins over the notch.
        const Halvana::Size s = TessaroScreen::liveActivityPanelSize(notched, LiveActivitySize::normal);
        EXPECT_EQ(extensionActivityPanelRadius(LiveActivitySize::normal, notched, true),
                  std::min(std::max(std::round(0.8 * s.height) / 2, 1.0), 48.0));
    }
}

TEST(TessaroExtensionGeometry, PanelAndOuterRadiusAndSneakPeekSize)
{
    Platform::ScreenInfo external;
    external.frame = {0, 0, 1920, 1080};
    external.visibleFrame = {0, 0, 1920, 1055};
    external.displayNumber = 3;
    for (auto size : LiveActivitySize::allCases()) {
        for (bool pill : {false, true}) {
            // A missing screen goes through the same expectations as an external one.
            for (const auto& screen : {std::optional<Platform::ScreenInfo>(external), std::optional<Platform::ScreenInfo>()}) {
                const Halvana::Size s = TessaroScreen::liveActivityPanelSize(screen, size);
                const double radius = extensionActivityPanelRadius(size, screen, pill);
                // Without a notch: the small size's radius, whatever the size; in the pill half the
                // pill's height, between 1 and 48.
                const double expected =
                    pill ? std::min(std::max(std::round(0.8 * s.height) / 2, 1.0), 48.0) : LiveActivitySize::panelRadius();
                EXPECT_EQ(radius, expected) << size.rawValue() << " pill=" << pill;
                EXPECT_EQ(extensionActivityOuterRadius(size, screen, pill), radius + 10);
                const Halvana::Size panel = extensionActivityPanelSize(size, screen, pill);
                if (pill) {
                    // Rounding happens twice. A width of 101 gives 60.6, then 61, then 91.5, then
                    // 92, whereas a single factor of 0.9 would give 91.
                    EXPECT_EQ(panel.width, std::max(std::round(1.5 * std::max(std::round(0.6 * s.width), 1.0)), 1.0));
                    // The 30 points are added after rounding and after the minimum of 1: a height
                    // of 30 gives 24 + 30 = 54, and a pill radius of 12.
                    EXPECT_EQ(panel.height, std::max(std::round(0.8 * s.height), 1.0) + 30);
                    EXPECT_GE(radius, 1);
                    EXPECT_LE(radius, 48);
                } else {
                    EXPECT_EQ(panel.width, s.width);
                    EXPECT_EQ(panel.height, s.height + 30);
                }
            }
        }
    }
}
