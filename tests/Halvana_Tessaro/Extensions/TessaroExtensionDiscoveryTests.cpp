#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/ManualScheduler.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace {

using Platform::ManualScheduler;

TessaroExtensionIdentity identity(const std::string& bundle, const std::string& name)
{
    return {bundle, name, "reg-" + bundle, "/x/" + name + ".appex"};
}

std::vector<std::string> bundles(const std::vector<TessaroInstalledExtension>& extensions)
{
    std::vector<std::string> out;
    for (const auto& e : extensions)
        out.push_back(e.bundleIdentifier);
    return out;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Background work held until the test runs it, so the order of late results is the test's.
struct HeldWork {
    std::deque<std::function<void()>> work;
    TessaroBackgroundRunner runner()
    {
        return [this](std::function<void()> w) { work.push_back(std::move(w)); };
    }
    void runAll()
    {
        while (!work.empty()) {
            auto w = std::move(work.front());
            work.pop_front();
            w();
        }
    }
};

struct ManagerFixture : ::testing::Test {
    ManualScheduler clock;
    Platform::ScopedMainScheduler scoped{clock};
    HeldWork background;
    std::vector<std::string> lines;
    std::vector<TessaroExtensionBundleCandidate> onDisk;

    TessaroExtensionsManager::Services services()
    {
        TessaroExtensionsManager::Services s;
        s.log = [this](const std::string& line) { lines.push_back(line); };
        s.background = background.runner();
        s.resolveMetadata = [](const TessaroExtensionIdentity&) { return TessaroExtensionResolvedMetadata{}; };
        s.scanBundles = [this](const std::function<bool()>&) { return onDisk; };
        return s;
    }
};

TEST_F(ManagerFixture, SnapshotTable)
{
    TessaroExtensionsManager manager(services());
    QSignalSpy published(&manager, &TessaroExtensionsManager::extensionsChanged);
    const auto a = identity("com.a", "A");
    TessaroExtensionActivityRecordMap records;
    records[{"com.a", "com.a"}] = {};
    manager.setActiveActivityRecords(records);

    manager.applyIdentitySnapshot({a});
    EXPECT_EQ(bundles(manager.extensions()), (std::vector<std::string>{"com.a"}));
    EXPECT_EQ(published.count(), 1);
    manager.applyIdentitySnapshot({});
    manager.applyIdentitySnapshot({});
    EXPECT_TRUE(hasLine(lines, "ignoring transient empty identity snapshot count=2 existing=1"));
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(manager.activeActivityRecords().size(), 1u);
    // An equal snapshot after transient empties publishes nothing.
    manager.applyIdentitySnapshot({a});
    EXPECT_EQ(published.count(), 1);
    manager.applyIdentitySnapshot({});
    manager.applyIdentitySnapshot({});
    manager.applyIdentitySnapshot({});
    EXPECT_TRUE(hasLine(lines, "ignoring transient empty identity snapshot count=3 existing=1"));
    EXPECT_TRUE(hasLine(lines, "accepting persistent empty identity snapshot"));
    EXPECT_TRUE(manager.extensions().empty());
    EXPECT_TRUE(manager.activeActivityRecords().empty());
    EXPECT_TRUE(hasLine(lines, "expected point: com.norvelle.HalvanaOne.HalvanaOne.extension"));
    EXPECT_EQ(published.count(), 2);
}

TEST_F(ManagerFixture, DuplicatesAndOrdering)
{
    TessaroExtensionsManager manager(services());
    manager.applyIdentitySnapshot({identity("com.b", "beta"), identity("com.z", "Alpha"), identity("com.b", "second"),
                                   identity("com.y", "Alpha")});
    EXPECT_EQ(bundles(manager.extensions()), (std::vector<std::string>{"com.y", "com.z", "com.b"}));
    EXPECT_EQ(manager.extensions().back().localizedName, "beta"); // the first of a bundle wins
}

TEST_F(ManagerFixture, FailureKeepsOrEmptiesAndForgetsTheSignature)
{
    TessaroExtensionsManager manager(services());
    QSignalSpy published(&manager, &TessaroExtensionsManager::extensionsChanged);
    manager.applyIdentitySnapshot({identity("com.a", "A")});
    manager.handleDiscoveryFailure({"D", 7, "{}"});
    EXPECT_EQ(manager.extensions().size(), 1u);
    ASSERT_TRUE(manager.loadingError());
    EXPECT_TRUE(hasLine(lines, "discovery failed; keeping previous extensions: D 7 {}"));
    manager.applyIdentitySnapshot({identity("com.a", "A")}); // applied again in full
    EXPECT_EQ(published.count(), 2);
    EXPECT_FALSE(manager.loadingError());

    TessaroExtensionsManager empty(services());
    TessaroExtensionActivityRecordMap records;
    records[{"com.a", "com.a"}] = {};
    empty.setActiveActivityRecords(records);
    empty.handleDiscoveryFailure({"D", 1, "{}"});
    EXPECT_TRUE(empty.activeActivityRecords().empty());
}

TEST_F(ManagerFixture, DisabledSetPersistsAndWritesOnlyOnChange)
{
    QTemporaryDir dir;
    Platform::DefaultsStore defaults(dir.filePath("defaults.conf"));
    {
        auto s = services();
        s.defaults = &defaults;
        TessaroExtensionsManager manager(std::move(s));
        TessaroExtensionActivityRecordMap records;
        records[{"com.a", "x"}] = {};
        records[{"com.b", "y"}] = {};
        manager.setActiveActivityRecords(records);
        manager.setExtensionEnabled(true, "com.a"); // not disabled: nothing written
        EXPECT_FALSE(defaults.contains(TessaroExtensionsManager::disabledExtensionsKey));
        manager.setExtensionEnabled(false, "com.a");
        EXPECT_EQ(manager.activeActivityRecords().size(), 1u);
        manager.setExtensionEnabled(true, "com.a");
        EXPECT_EQ(manager.activeActivityRecords().size(), 1u); // not brought back
        manager.setExtensionEnabled(false, "com.b");
    }
    auto s = services();
    s.defaults = &defaults;
    TessaroExtensionsManager restarted(std::move(s));
    EXPECT_EQ(restarted.disabledExtensionBundleIdentifiers(), (std::set<std::string>{"com.b"}));

    defaults.setData(TessaroExtensionsManager::disabledExtensionsKey, "[1, \"com.c\"]");
    auto t = services();
    t.defaults = &defaults;
    EXPECT_TRUE(TessaroExtensionsManager(std::move(t)).disabledExtensionBundleIdentifiers().empty());
}

TessaroExtensionBundleCandidate candidate(const std::string& bundle, const std::string& name)
{
    TessaroExtensionBundleCandidate c;
    c.path = "/x/" + name + ".appex";
    c.bundleIdentifier = bundle;
    c.localizedName = name;
    c.extensionPointIdentifier = std::string(HalvanaExtensionPoint::identifier);
    return c;
}

std::vector<std::string> rows(const TessaroExtensionsManager& manager)
{
    std::vector<std::string> out;
    for (const auto& row : manager.discoveredExtensions())
        out.push_back(row.localizedName + (row.isApproved ? "+" : "-"));
    return out;
}

TEST_F(ManagerFixture, ManualScanGenerations)
{
    TessaroExtensionsManager manager(services());
    onDisk = {candidate("com.a", "A"), candidate("com.disk", "OnDisk")};
    manager.applyIdentitySnapshot({identity("com.a", "A")});
    EXPECT_EQ(rows(manager), (std::vector<std::string>{"A+"})); // at once, before the scan
    background.runAll();
    clock.runReady();
    EXPECT_EQ(rows(manager), (std::vector<std::string>{"A+", "OnDisk-"})); // found on disk, not twice

    // Two refreshes: only the second scan's rows appear, whatever order they finish in.
    onDisk = {candidate("com.first", "First")};
    manager.refreshDiscoveredExtensions();
    auto first = std::move(background.work.front());
    background.work.clear();
    onDisk = {candidate("com.second", "Second")};
    manager.refreshDiscoveredExtensions();
    background.runAll();
    first(); // a late result of the older scan, not cancelled in time
    clock.runReady();
    EXPECT_EQ(rows(manager), (std::vector<std::string>{"A+", "Second-"}));

    // A restart drops a running scan.
    onDisk = {candidate("com.old", "Old")};
    manager.refreshDiscoveredExtensions();
    auto running = std::move(background.work.front());
    background.work.clear();
    const auto generation = manager.discoveredExtensionsScanGeneration();
    manager.restartDiscovery();
    manager.applyManualScanResult(generation, {"com.a"}, {candidate("com.old", "Old")});
    EXPECT_EQ(rows(manager), (std::vector<std::string>{"A+"}));

    // Installed extensions changed under a scan: dropped, rebuilt and scanned again.
    onDisk = {};
    manager.refreshDiscoveredExtensions();
    const auto stale = manager.discoveredExtensionsScanGeneration();
    manager.setExtensions({{"com.a", "A"}, {"com.n", "New"}});
    manager.applyManualScanResult(stale, {"com.a"}, {candidate("com.old", "Old")});
    EXPECT_EQ(rows(manager), (std::vector<std::string>{"A+", "New+"}));
    EXPECT_GT(manager.discoveredExtensionsScanGeneration(), stale);
}

struct FakeMonitor : TessaroExtensionMonitor {
    std::optional<TessaroExtensionMonitorState> current = TessaroExtensionMonitorState{};
    std::optional<std::vector<TessaroExtensionIdentity>> fallback = std::vector<TessaroExtensionIdentity>{};
    int reads = 0;
    int fallbackCalls = 0;
    std::optional<TessaroExtensionMonitorState> state() override
    {
        ++reads;
        return current;
    }
    std::optional<std::vector<TessaroExtensionIdentity>> matchingIdentities() override
    {
        ++fallbackCalls;
        return fallback;
    }
};

struct StrategyFixture : ::testing::Test {
    ManualScheduler clock;
    std::shared_ptr<FakeMonitor> monitor = std::make_shared<FakeMonitor>();
    std::vector<std::string> lines;
    std::vector<std::vector<TessaroExtensionIdentity>> deliveries;
    int errors = 0;
    TessaroModernExtensionDiscoveryStrategy strategy{monitor, clock, [](std::function<void()> w) { w(); },
                                                     [this](const std::string& l) { lines.push_back(l); }};
    Platform::TaskHandle start()
    {
        return strategy.start([this](auto identities) { deliveries.push_back(identities); }, [this](auto) { ++errors; });
    }
};

TEST_F(StrategyFixture, UnchangedStateDeliversOnce)
{
    monitor->current->identities = {identity("com.a", "A")};
    start();
    clock.advanceSeconds(10.5);
    EXPECT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(monitor->reads, 11);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "modern monitor snapshot returned 1 extension(s)"), 1);
    monitor->current->unapprovedCount = 1; // a state change with the same names still delivers
    clock.advanceSeconds(1);
    EXPECT_EQ(deliveries.size(), 2u);
}

TEST_F(StrategyFixture, EmptyAsksTheFallbackOnce)
{
    monitor->fallback = std::vector{identity("com.f", "F"), identity("com.g", "G")};
    start();
    clock.advanceSeconds(5);
    EXPECT_EQ(monitor->fallbackCalls, 1);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].size(), 2u);
    EXPECT_TRUE(hasLine(lines, "modern monitor empty legacy fallback requesting identities"));

    StrategyFixture::SetUp();
    auto failing = std::make_shared<FakeMonitor>();
    failing->fallback = std::nullopt;
    TessaroModernExtensionDiscoveryStrategy other{failing, clock, [](std::function<void()> w) { w(); }, [](auto&) {}};
    std::vector<std::vector<TessaroExtensionIdentity>> got;
    other.start([&](auto identities) { got.push_back(identities); }, [](auto) {});
    clock.advanceSeconds(3);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].empty());
}

TEST_F(StrategyFixture, CancelledWhileSleepingDeliversNothingMore)
{
    auto handle = start();
    clock.advanceSeconds(0.5);
    ASSERT_EQ(deliveries.size(), 1u);
    handle.cancel();
    monitor->current->identities = {identity("com.a", "A")};
    clock.advanceSeconds(5);
    EXPECT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(monitor->reads, 1);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(StrategyFixture, ASetUpFailureIsReportedOnce)
{
    monitor->current = std::nullopt;
    start();
    clock.advanceSeconds(5);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(ManagerFixture, StartTwiceStartsOneTaskAndRestartForgetsTheSignature)
{
    auto monitor = std::make_shared<FakeMonitor>();
    monitor->current->identities = {identity("com.a", "A")};
    auto s = services();
    s.strategy = std::make_unique<TessaroModernExtensionDiscoveryStrategy>(
        monitor, clock, [](std::function<void()> w) { w(); }, [](auto&) {});
    TessaroExtensionsManager manager(std::move(s));
    QSignalSpy published(&manager, &TessaroExtensionsManager::extensionsChanged);
    manager.startDiscovery();
    manager.startDiscovery();
    clock.advanceSeconds(0.5);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "starting modern discovery"), 1);
    EXPECT_EQ(monitor->reads, 1);
    EXPECT_EQ(published.count(), 1);
    manager.restartDiscovery();
    clock.advanceSeconds(0.5);
    EXPECT_EQ(published.count(), 2); // the same snapshot is published again
}

} // namespace
