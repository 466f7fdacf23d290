/*
 * Exercises extension discovery at three levels: a manager fed snapshots and scan results by hand,
 * a strategy that reads a fake monitor, and that same strategy on a real registry and file watch.
 * Outside the last test nothing waits on real time: a manual clock decides when timers and posted
 * results run, and background work either runs inline or is held until the test releases it. A
 * scan's result therefore reaches a manager in two steps, first the held work, then the clock's
 * ready queue. Tests start a strategy or apply a snapshot, change the fake's data, move the clock,
 * then compare published lists, log lines and read counts.
 */
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "tests/support/ScratchDefaults.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionRegistry.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/FileWatch/InotifyFileWatch.h"
#include "Platform/FileWatch/ManualFileWatch.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QTest>

#include <deque>
#include <filesystem>
#include <fstream>

namespace {

using Platform::ManualScheduler;

TessaroExtensionIdentity identity(const std::string& bundle, const std::string& name)
{
    // The path comes from the name, not the bundle, so identity("com.a", "A") has the registration
    // "reg-com.a" and the path "/x/A.appex". The refusal lines checked further down are built on
    // that path.
    return {bundle, name, "reg-" + bundle, "/x/" + name + ".appex"};
}

std::vector<std::string> bundles(const std::vector<TessaroInstalledExtension>& extensions)
{
    std::vector<std::string> out;
    for (const auto& e : extensions)
        out.push_back(e.bundleIdentifier);
    return out;
}

// Compares whole lines, so a tag or any other text added around a message makes the lookup fail.
bool hasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Background work held until the test runs it, so the order of late results is the test's.
struct HeldWork {
    std::deque<std::function<void()>> work;
    TessaroBackgroundRunner runner()
    {
        // The runner keeps a pointer to this object, so the HeldWork must outlive whatever holds
        // the runner. The fixture sees to that by owning it, while managers are locals of a test.
        return [this](std::function<void()> w) { work.push_back(std::move(w)); };
    }
    void runAll()
    {
        while (!work.empty()) {
            // Each piece is taken off the queue before it runs, because running it may queue more.
            // Such additions go to the back and are run by this same loop, which ends only when
            // nothing is left.
            auto w = std::move(work.front());
            work.pop_front();
            w();
        }
    }
};

struct ManagerFixture : ::testing::Test {
    ManualScheduler clock;
    // Has to stay below the clock it is built from: members are built in order of declaration and
    // destroyed in reverse, so the clock is there for the whole life of this object.
    Platform::ScopedMainScheduler scoped{clock};
    HeldWork background;
    std::vector<std::string> lines;
    std::vector<TessaroExtensionBundleCandidate> onDisk;
    HalvanaTest::ScratchDefaults scratch;

    TessaroExtensionsManager::Services services()
    {
        TessaroExtensionsManager::Services s;
        s.log = [this](const std::string& line) { lines.push_back(line); };
        s.background = background.runner();
        // Every extension resolves to default metadata, which advertises no settings. The last
        // refusal in the settings test depends on this.
        s.resolveMetadata = [](const TessaroExtensionIdentity&) { return TessaroExtensionResolvedMetadata{}; };
        // Returns a copy of onDisk as it stands at the moment of the call, and never asks the
        // predicate it is given. A scan that was told to stop therefore still comes back with
        // rows, and the manager has to discard them itself.
        s.scanBundles = [this](const std::function<bool()>&) { return onDisk; };
        return s;
    }
};

// Walks one manager through the rule for empty snapshots: two in a row leave the list, the
// activity records and the publish count as they were, while a third in a row clears list and
// records and publishes once. The count goes from 1 to 2 over the whole test, since the repeated
// equal snapshot adds nothing.
TEST_F(ManagerFixture, SnapshotTable)
{
    TessaroExtensionsManager manager(scratch.store, HalvanaTest::installedMainScheduler(), services());
    QSignalSpy published(&manager, &TessaroExtensionsManager::extensionsChanged);
    const auto a = identity("com.a", "A");
    TessaroExtensionActivityRecordMap records;
    // The key is a pair whose first part is the bundle identifier. The record's content does not
    // matter here, only whether it survives.
    records[{"com.a", "com.a"}] = {};
    manager.setActiveActivityRecords(records);

    manager.applyIdentitySnapshot({a});
    EXPECT_EQ(bundles(manager.extensions()), (std::vector<std::string>{"com.a"}));
    EXPECT_EQ(published.count(), 1);
    manager.applyIdentitySnapshot({});
    manager.applyIdentitySnapshot({});
    // The count is the number of empties in a row, and existing is the number of extensions still
    // kept, here the single com.a.
    EXPECT_TRUE(hasLine(lines, "ignoring transient empty identity snapshot count=2 existing=1"));
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(manager.activeActivityRecords().size(), 1u);
    // An equal snapshot after transient empties publishes nothing.
    manager.applyIdentitySnapshot({a});
    EXPECT_EQ(published.count(), 1);
    manager.applyIdentitySnapshot({});
    manager.applyIdentitySnapshot({});
    manager.applyIdentitySnapshot({});
    // The third empty logs both lines, first as ignored with count=3 and then as accepted, so a
    // count=3 line alone does not mean that the list was kept.
    EXPECT_TRUE(hasLine(lines, "ignoring transient empty identity snapshot count=3 existing=1"));
    EXPECT_TRUE(hasLine(lines, "accepting persistent empty identity snapshot"));
    EXPECT_TRUE(manager.extensions().empty());
    EXPECT_TRUE(manager.activeActivityRecords().empty());
    EXPECT_TRUE(hasLine(lines, "expected point: com.norvelle.HalvanaOne.HalvanaOne.extension"));
    EXPECT_EQ(published.count(), 2);
}

// The console adds the tag: a line handed to the log carries none of its own,
// and the diagnostics claim no file that does not exist here.
TEST_F(ManagerFixture, RefusalAndDiagnosticLinesCarryNoTagOfTheirOwn)
{
    TessaroExtensionsManager manager(scratch.store, HalvanaTest::installedMainScheduler(), services());
    manager.applyIdentitySnapshot({identity("com.a", "A")});
    // The three requests meet three different grounds for refusal: com.a while it is disabled,
    // com.gone which was in no snapshot, and com.a once enabled, which has no settings to show.
    manager.setExtensionEnabled(false, "com.a");
    EXPECT_FALSE(manager.openSettings("com.a"));
    EXPECT_FALSE(manager.openSettings("com.gone"));
    manager.setExtensionEnabled(true, "com.a");
    EXPECT_FALSE(manager.openSettings("com.a")); // it advertises no settings
    EXPECT_TRUE(hasLine(lines, "ignored settings open because extension is disabled: com.a"));
    EXPECT_TRUE(hasLine(lines, "ignored settings open because extension is not hostable: com.gone"));
    EXPECT_TRUE(hasLine(lines, "ignored settings open because extension does not advertise settings: com.a"));
    // It takes three empties in a row to have the emptiness accepted, and the acceptance is what
    // writes the diagnostic lines examined below.
    manager.applyIdentitySnapshot({});
    manager.applyIdentitySnapshot({});
    manager.applyIdentitySnapshot({});
    EXPECT_TRUE(manager.extensions().empty());
    EXPECT_FALSE(hasLine(lines, "point definition exists: true"));
    // rfind with position 0 can match only at the start of the line, so it returns 0 exactly when
    // the line begins with the tag. A tag further inside the text would not be caught.
    for (const auto& line : lines)
        EXPECT_NE(line.rfind("[TessaroExtensions]", 0), 0u) << line;
}

TEST_F(ManagerFixture, DuplicatesAndOrdering)
{
    TessaroExtensionsManager manager(scratch.store, HalvanaTest::installedMainScheduler(), services());
    // The input order differs from the expected one on purpose. The two named Alpha come before
    // beta, and their tie is settled by bundle identifier, which puts com.y ahead of com.z
    // although com.z was given first.
    manager.applyIdentitySnapshot({identity("com.b", "beta"), identity("com.z", "Alpha"), identity("com.b", "second"),
                                   identity("com.y", "Alpha")});
    EXPECT_EQ(bundles(manager.extensions()), (std::vector<std::string>{"com.y", "com.z", "com.b"}));
    EXPECT_EQ(manager.extensions().back().localizedName, "beta"); // the first of a bundle wins
}

TEST_F(ManagerFixture, FailureKeepsOrEmptiesAndForgetsTheSignature)
{
    TessaroExtensionsManager manager(scratch.store, HalvanaTest::installedMainScheduler(), services());
    QSignalSpy published(&manager, &TessaroExtensionsManager::extensionsChanged);
    manager.applyIdentitySnapshot({identity("com.a", "A")});
    // The three fields reappear in the log line in this order, as "D 7 {}". The failure leaves the
    // extension in place and does not emit extensionsChanged, which is why the count below is 2
    // and not 3.
    manager.handleDiscoveryFailure({"D", 7, "{}"});
    EXPECT_EQ(manager.extensions().size(), 1u);
    ASSERT_TRUE(manager.loadingError());
    EXPECT_TRUE(hasLine(lines, "discovery failed; keeping previous extensions: D 7 {}"));
    // The same snapshot as before the failure. Without the failure it would count as unchanged and
    // publish nothing; now it publishes again and clears the loading error.
    manager.applyIdentitySnapshot({identity("com.a", "A")}); // applied again in full
    EXPECT_EQ(published.count(), 2);
    EXPECT_FALSE(manager.loadingError());

    TessaroExtensionsManager empty(scratch.store, HalvanaTest::installedMainScheduler(), services());
    TessaroExtensionActivityRecordMap records;
    records[{"com.a", "com.a"}] = {};
    empty.setActiveActivityRecords(records);
    // This manager has no extensions to keep, so the failure drops the activity records as well,
    // unlike the first manager, which held on to its list.
    empty.handleDiscoveryFailure({"D", 1, "{}"});
    EXPECT_TRUE(empty.activeActivityRecords().empty());
}

TEST_F(ManagerFixture, DisabledSetPersistsAndWritesOnlyOnChange)
{
    QTemporaryDir dir;
    // A store in its own folder, separate from the scratch one, because the test looks at whether
    // the key exists at all and hands the same file to a second manager.
    Platform::DefaultsStore defaults(dir.filePath("defaults.conf"));
    {
        auto s = services();
        TessaroExtensionsManager manager(defaults, HalvanaTest::installedMainScheduler(), std::move(s));
        TessaroExtensionActivityRecordMap records;
        records[{"com.a", "x"}] = {};
        records[{"com.b", "y"}] = {};
        manager.setActiveActivityRecords(records);
        manager.setExtensionEnabled(true, "com.a"); // not disabled: nothing written
        EXPECT_FALSE(defaults.contains(TessaroExtensionsManager::disabledExtensionsKey));
        manager.setExtensionEnabled(false, "com.a");
        // Disabling com.a removes its record and leaves the one of com.b, so 2 becomes 1. Enabling
        // it again restores the right to run but not the record, which has to be supplied anew.
        EXPECT_EQ(manager.activeActivityRecords().size(), 1u);
        manager.setExtensionEnabled(true, "com.a");
        EXPECT_EQ(manager.activeActivityRecords().size(), 1u); // not brought back
        manager.setExtensionEnabled(false, "com.b");
    }
    auto s = services();
    // The first manager is gone by the end of the block above, so the set can only have come from
    // the store. com.a was disabled and enabled again, which leaves com.b alone.
    TessaroExtensionsManager restarted(defaults, HalvanaTest::installedMainScheduler(), std::move(s));
    EXPECT_EQ(restarted.disabledExtensionBundleIdentifiers(), (std::set<std::string>{"com.b"}));

    // One element of the wrong type spoils the whole value: the number 1 makes the list unreadable
    // as a set of identifiers, and com.c is dropped with it rather than kept by itself.
    defaults.setData(TessaroExtensionsManager::disabledExtensionsKey, "[1, \"com.c\"]");
    auto t = services();
    EXPECT_TRUE(TessaroExtensionsManager(defaults, HalvanaTest::installedMainScheduler(), std::move(t)).disabledExtensionBundleIdentifiers().empty());
}

// Builds the path from the name just as identity() does, so one bundle can be given both as
// registered and as found on disk, with matching folders.
TessaroExtensionBundleCandidate candidate(const std::string& bundle, const std::string& name)
{
    TessaroExtensionBundleCandidate c;
    c.path = "/x/" + name + ".appex";
    c.bundleIdentifier = bundle;
    c.localizedName = name;
    c.extensionPointIdentifier = std::string(HalvanaExtensionPoint::identifier);
    return c;
}

// Shortens each discovered row to its name and a sign, "+" for approved and "-" for not, in the
// manager's own order. An installed A and an unapproved OnDisk read as "A+", "OnDisk-".
std::vector<std::string> rows(const TessaroExtensionsManager& manager)
{
    std::vector<std::string> out;
    for (const auto& row : manager.discoveredExtensions())
        out.push_back(row.localizedName + (row.isApproved ? "+" : "-"));
    return out;
}

TEST_F(ManagerFixture, ManualScanGenerations)
{
    TessaroExtensionsManager manager(scratch.store, HalvanaTest::installedMainScheduler(), services());
    onDisk = {candidate("com.a", "A"), candidate("com.disk", "OnDisk")};
    manager.applyIdentitySnapshot({identity("com.a", "A")});
    EXPECT_EQ(rows(manager), (std::vector<std::string>{"A+"})); // at once, before the scan
    // Running the scan only posts its result; the rows change when the clock runs what is ready.
    // Leaving out either call would keep the list at "A+".
    background.runAll();
    clock.runReady();
    EXPECT_EQ(rows(manager), (std::vector<std::string>{"A+", "OnDisk-"})); // found on disk, not twice

    // Two refreshes: only the second scan's rows appear, whatever order they finish in.
    onDisk = {candidate("com.first", "First")};
    manager.refreshDiscoveredExtensions();
    // The first scan is lifted out of the queue so that it can be run after the second, which is
    // the order a slow scan would produce.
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
    // Read before the restart, so the result handed over afterwards carries the number of a scan
    // that is no longer the current one. Its Old row must not appear, and the Second row of the
    // earlier scan is gone as well.
    const auto generation = manager.discoveredExtensionsScanGeneration();
    manager.restartDiscovery();
    manager.applyManualScanResult(generation, {"com.a"}, {candidate("com.old", "Old")});
    EXPECT_EQ(rows(manager), (std::vector<std::string>{"A+"}));

    // Installed extensions changed under a scan: dropped, rebuilt and scanned again.
    onDisk = {};
    manager.refreshDiscoveredExtensions();
    const auto stale = manager.discoveredExtensionsScanGeneration();
    manager.setExtensions({{"com.a", "A"}, {"com.n", "New"}});
    // The second argument is the set of installed identifiers the scan worked from. It says com.a
    // alone while the manager now holds com.a and com.n, so the candidates were sorted against an
    // outdated list.
    manager.applyManualScanResult(stale, {"com.a"}, {candidate("com.old", "Old")});
    EXPECT_EQ(rows(manager), (std::vector<std::string>{"A+", "New+"}));
    // A higher generation shows that another scan has been started in place of the dropped one.
    EXPECT_GT(manager.discoveredExtensionsScanGeneration(), stale);
}

// A scan that finishes after its manager has gone changes nothing: one whose
// result was already posted, and one still running.
TEST_F(ManagerFixture, AScanOutlivingItsManagerIsDropped)
{
    onDisk = {candidate("com.disk", "OnDisk")};
    {
        TessaroExtensionsManager manager(scratch.store, HalvanaTest::installedMainScheduler(), services());
        manager.applyIdentitySnapshot({identity("com.a", "A")});
        // The snapshot started a scan; this runs it, but its result stays with the clock because
        // nothing calls runReady before the manager is destroyed.
        background.runAll(); // the result is posted to the main thread
        manager.refreshDiscoveredExtensions(); // and this scan is still held
    }
    // Both leftovers now run without a manager: first the held scan, then the results waiting on
    // the clock. The queue and onDisk belong to the fixture, so the scan's own captures are still
    // alive.
    background.runAll();
    clock.runReady();
    EXPECT_TRUE(background.work.empty());
}

// Two bundles declaring one identifier, whatever its case, are one
// extension: the first found is it, the other is refused with a line naming
// both folders and shows nowhere, neither installed nor as a row found on disk.
TEST_F(ManagerFixture, OneIdentifierWhateverItsCaseIsOneExtension)
{
    struct Row {
        const char* name;
        std::vector<TessaroExtensionIdentity> snapshot;
        std::vector<TessaroExtensionBundleCandidate> onDisk;
        std::vector<std::string> installed; // bundle identifiers
        std::vector<std::string> rows;
        // Only a duplicate inside a snapshot is logged. A duplicate found on disk is left out of
        // the rows silently, so the two cases with clashing candidates expect no line.
        std::vector<std::string> refusals;
    };
    const std::string refusal = "refused extension bundle \"/x/Second.appex\": its CFBundleIdentifier ";
    const std::vector<Row> table = {
        {"one identifier twice", {identity("com.example.weather", "First"), identity("com.example.weather", "Second")}, {},
         {"com.example.weather"}, {"First+"},
         {refusal + "\"com.example.weather\" is already the identifier of \"/x/First.appex\", found first"}},
        {"the same identifier in capitals", {identity("com.example.weather", "First"), identity("COM.EXAMPLE.WEATHER", "Second")},
         {}, {"com.example.weather"}, {"First+"},
         {refusal + "\"COM.EXAMPLE.WEATHER\" is already the identifier of \"/x/First.appex\", found first"}},
        {"capitals first", {identity("Com.Example.Weather", "First"), identity("com.example.weather", "Second")}, {},
         {"Com.Example.Weather"}, {"First+"},
         {refusal + "\"com.example.weather\" is already the identifier of \"/x/First.appex\", found first"}},
        {"a bundle on disk in capitals beside the installed one", {identity("com.example.weather", "First")},
         {candidate("COM.EXAMPLE.WEATHER", "Second"), candidate("com.example.other", "Other")}, {"com.example.weather"},
         {"First+", "Other-"}, {}},
        {"two bundles on disk, one identifier", {},
         {candidate("com.example.weather", "First"), candidate("Com.Example.WEATHER", "Second")}, {}, {"First-"}, {}},
        {"two identifiers", {identity("com.example.weather", "First"), identity("com.example.weather2", "Second")}, {},
         {"com.example.weather", "com.example.weather2"}, {"First+", "Second+"}, {}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        lines.clear();
        onDisk = row.onDisk;
        TessaroExtensionsManager manager(scratch.store, HalvanaTest::installedMainScheduler(), services());
        manager.applyIdentitySnapshot(row.snapshot);
        // Asked for outright so that the case with an empty snapshot gets its scan too.
        manager.refreshDiscoveredExtensions();
        background.runAll();
        clock.runReady();
        EXPECT_EQ(bundles(manager.extensions()), row.installed);
        EXPECT_EQ(rows(manager), row.rows);
        std::vector<std::string> refused;
        for (const auto& line : lines) {
            if (line.rfind("refused extension bundle", 0) == 0)
                refused.push_back(line);
        }
        EXPECT_EQ(refused, row.refusals);
        // Applied again, nothing more is said.
        manager.restartDiscovery();
        manager.applyIdentitySnapshot(row.snapshot);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("refused extension bundle", 0) == 0; }),
                  std::ptrdiff_t(row.refusals.size()));
    }
}

// A monitor whose answers are plain fields. Tests share it with the strategy and edit the fields
// between reads, while the counters tell how often the strategy came asking.
struct FakeMonitor : TessaroExtensionMonitor {
    // No value stands for a monitor that could not be set up, which is reported as an error. The
    // default is a state with no identities, which sends the strategy to the fallback.
    std::optional<TessaroExtensionMonitorState> current = TessaroExtensionMonitorState{};
    // No value means that the fallback itself failed; an empty list means that it answered and
    // found nothing.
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
    std::vector<std::string> paths = {"/data/extensions"};
    std::vector<std::string> watchedPaths() override { return paths; }
};

// The monitor, clock and log list are declared ahead of the strategy because it is initialised
// from them. Its background runner calls the work at once, so a read is complete by the time the
// clock call that triggered it returns.
struct StrategyFixture : ::testing::Test {
    ManualScheduler clock;
    std::shared_ptr<FakeMonitor> monitor = std::make_shared<FakeMonitor>();
    std::vector<std::string> lines;
    std::vector<std::vector<TessaroExtensionIdentity>> deliveries;
    int errors = 0;
    TessaroModernExtensionDiscoveryStrategy strategy{monitor, clock, [](std::function<void()> w) { w(); },
                                                     [this](const std::string& l) { lines.push_back(l); }};
    // Discarding the returned handle does not end the run, which several tests rely on; stopping
    // takes an explicit cancel().
    Platform::TaskHandle start()
    {
        return strategy.start([this](auto identities) { deliveries.push_back(identities); }, [this](auto) { ++errors; });
    }
};

TEST_F(StrategyFixture, UnchangedStateDeliversOnce)
{
    monitor->current->identities = {identity("com.a", "A")};
    start();
    // Without a watch the monitor is read at 0 and then every second, so 10.5 seconds hold the
    // reads at 0, 1, up to 10, which makes 11. The half second keeps the end clear of a read that
    // is just due.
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
    // The monitor's own state stays empty throughout, so the two delivered identities can only be
    // the fallback's. Later polls see the same empty state and do not ask again.
    monitor->fallback = std::vector{identity("com.f", "F"), identity("com.g", "G")};
    start();
    clock.advanceSeconds(5);
    EXPECT_EQ(monitor->fallbackCalls, 1);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].size(), 2u);
    EXPECT_TRUE(hasLine(lines, "modern monitor empty legacy fallback requesting identities"));

    StrategyFixture::SetUp();
    // The strategy started above keeps running on the same clock, so this one gets its own monitor
    // and its own list to keep the counts apart.
    auto failing = std::make_shared<FakeMonitor>();
    // A failed fallback is delivered as an empty list, once, and not as an error.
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
    // The first read is done and the next is due at one second, so the cancel falls into the wait.
    // The pending count of 0 at the end shows that the timer itself was removed, not merely
    // ignored when it fired.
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
    // The failure ends in a single error for five seconds of clock time, with no delivery, not
    // even an empty one.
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
    // The strategy gets a log of its own that discards everything, so the lines counted below come
    // from the manager alone.
    s.strategy = std::make_unique<TessaroModernExtensionDiscoveryStrategy>(
        monitor, clock, [](std::function<void()> w) { w(); }, [](auto&) {});
    TessaroExtensionsManager manager(scratch.store, HalvanaTest::installedMainScheduler(), std::move(s));
    QSignalSpy published(&manager, &TessaroExtensionsManager::extensionsChanged);
    manager.startDiscovery();
    manager.startDiscovery();
    clock.advanceSeconds(0.5);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "starting modern discovery"), 1);
    EXPECT_EQ(monitor->reads, 1);
    EXPECT_EQ(published.count(), 1);
    // A restart reads the monitor again and forgets what was last applied, which is why an
    // identical snapshot brings the publish count from 1 to 2.
    manager.restartDiscovery();
    clock.advanceSeconds(0.5);
    EXPECT_EQ(published.count(), 2); // the same snapshot is published again
}

// With a watch the monitor is read again only after a change, a burst of
// changes being one read; with none, an idle strategy schedules nothing.
struct WatchedStrategyFixture : StrategyFixture {
    std::shared_ptr<Platform::ManualFileWatch> watch = std::make_shared<Platform::ManualFileWatch>();
    // Shares the monitor, clock and delivery list with the inherited strategy, which these tests
    // leave unstarted; the watch as last argument is what replaces polling with waiting.
    TessaroModernExtensionDiscoveryStrategy watched{monitor, clock, [](std::function<void()> w) { w(); },
                                                    [this](const std::string& l) { lines.push_back(l); }, watch};
    Platform::TaskHandle startWatched()
    {
        return watched.start([this](auto identities) { deliveries.push_back(identities); }, [this](auto) { ++errors; });
    }
};

TEST_F(WatchedStrategyFixture, ReadsAgainOnlyAfterAChange)
{
    struct Case {
        const char* name;
        std::vector<TessaroExtensionIdentity> before, after;
        int events;
        bool delivers;
    };
    const auto a = identity("com.a", "A"), b = identity("com.b", "B");
    auto renamed = a;
    renamed.localizedName = "A2";
    const Case cases[] = {
        {"added", {a}, {a, b}, 1, true},
        {"first added", {}, {a}, 3, true},
        {"removed", {a, b}, {a}, 2, true},
        {"renamed", {a}, {renamed}, 1, true},
        {"touched, same state", {a}, {a}, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        monitor = std::make_shared<FakeMonitor>();
        watch = std::make_shared<Platform::ManualFileWatch>();
        TessaroModernExtensionDiscoveryStrategy strategy{monitor, clock, [](std::function<void()> w) { w(); }, [](auto&) {}, watch};
        deliveries.clear();
        monitor->current->identities = c.before;
        auto handle = strategy.start([this](auto identities) { deliveries.push_back(identities); }, [](auto) {});
        clock.advanceSeconds(1);
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_EQ(watch->paths(), monitor->paths);
        // Asleep: no timer left, no read however long nothing changes.
        const int settled = monitor->reads;
        EXPECT_EQ(clock.pendingCount(), 0u);
        clock.advanceSeconds(60);
        EXPECT_EQ(monitor->reads, settled);

        monitor->current->identities = c.after;
        // All the events arrive before the clock moves, so they fall into one burst. Five touches
        // cost one read, and as the state is the same, no delivery.
        for (int i = 0; i < c.events; ++i)
            watch->change();
        clock.advanceSeconds(1);
        EXPECT_EQ(monitor->reads, settled + 1);
        ASSERT_EQ(deliveries.size(), c.delivers ? 2u : 1u);
        if (c.delivers) {
            const auto expected = c.after.empty() ? monitor->fallback.value() : c.after;
            EXPECT_EQ(deliveries.back(), expected);
        }
        EXPECT_EQ(clock.pendingCount(), 0u);
        handle.cancel();
    }
}

// A removal changes the watched folders once, yet the manager ignores two
// empty snapshots in a row: the empty one goes out again, a second apart,
// until the third is accepted, or something reappears.
TEST_F(WatchedStrategyFixture, ARemovalIsDeliveredAgainUntilTheManagerAcceptsIt)
{
    struct Case {
        const char* name;
        bool reappears;
    };
    for (const Case c : {Case{"removed for good", false}, Case{"back after one second", true}}) {
        SCOPED_TRACE(c.name);
        HalvanaTest::ScratchDefaults scratch;
        auto fake = std::make_shared<FakeMonitor>();
        auto files = std::make_shared<Platform::ManualFileWatch>();
        fake->current->identities = {identity("com.a", "A")};
        TessaroExtensionsManager::Services s;
        s.log = [](const std::string&) {};
        s.background = [](std::function<void()> w) { w(); };
        s.strategy = std::make_unique<TessaroModernExtensionDiscoveryStrategy>(
            fake, clock, [](std::function<void()> w) { w(); }, [](auto&) {}, files);
        TessaroExtensionsManager manager(scratch.store, HalvanaTest::installedMainScheduler(), std::move(s));
        manager.startDiscovery();
        clock.advanceSeconds(1);
        ASSERT_EQ(manager.extensions().size(), 1u);

        fake->current->identities.clear();
        files->change(); // the one change a removal makes
        // Long enough for the first empty delivery and short of the third, so the manager still
        // shows its extension.
        clock.advanceSeconds(1);
        EXPECT_EQ(manager.extensions().size(), 1u); // a short-lived empty is still tolerated
        // Coming back here, before the empty list is repeated, ends the repetition; the extension
        // is never removed from the manager's list.
        if (c.reappears) {
            fake->current->identities = {identity("com.a", "A")};
            files->change();
        }
        clock.advanceSeconds(3);
        EXPECT_EQ(manager.extensions().size(), c.reappears ? 1u : 0u);
        // Each empty delivery asks the fallback once, so the calls count the empties: three when
        // the extension stays away, and one when it returns before the second would go out.
        EXPECT_EQ(fake->fallbackCalls, c.reappears ? 1 : 3);
        // Then asleep again until the next change.
        clock.advanceSeconds(60);
        EXPECT_EQ(fake->fallbackCalls, c.reappears ? 1 : 3);
        EXPECT_EQ(clock.pendingCount(), 0u);
    }
}

TEST_F(StrategyFixture, WithoutAWatchARemovalIsDeliveredAgainUntilAccepted)
{
    monitor->current->identities = {identity("com.a", "A")};
    start();
    clock.advanceSeconds(0.5);
    monitor->current->identities.clear();
    // Ten polls fall into this time. The first three deliver the empty list, the other seven find
    // nothing left to repeat.
    clock.advanceSeconds(10);
    ASSERT_EQ(deliveries.size(), 4u); // [a], then three empties a second apart
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_TRUE(deliveries[i].empty());
    // An empty start is accepted at once: delivered once.
    StrategyFixture::SetUp();
    auto empty = std::make_shared<FakeMonitor>();
    TessaroModernExtensionDiscoveryStrategy other{empty, clock, [](std::function<void()> w) { w(); }, [](auto&) {}};
    int got = 0;
    // Nothing was delivered before this empty list, so there is no removal to confirm and it goes
    // out a single time.
    auto handle = other.start([&](auto) { ++got; }, [](auto) {});
    clock.advanceSeconds(10);
    EXPECT_EQ(got, 1);
    handle.cancel();
}

TEST_F(WatchedStrategyFixture, NewPathsAreReadOnceMoreAndCancelledStopsListening)
{
    startWatched();
    clock.advanceSeconds(1);
    const int settled = monitor->reads;
    // A read that finds a new folder reads once more: a change there before
    // the watch took it would go unseen.
    monitor->paths.push_back("/data/extensions/New.appex");
    watch->change();
    clock.advanceSeconds(1);
    // One read answers the change and finds the additional folder; the second follows once the
    // watch has taken that folder in.
    EXPECT_EQ(monitor->reads, settled + 2);
    EXPECT_EQ(watch->paths(), monitor->paths);

    // A change while a read is under way is read again after it.
    auto busy = std::make_shared<FakeMonitor>();
    busy->current->identities = {identity("com.a", "A")};
    // Keeps a read under way for as long as the test wants, which the inline runner of the other
    // strategies cannot do.
    HeldWork held;
    auto slow = std::make_shared<Platform::ManualFileWatch>();
    TessaroModernExtensionDiscoveryStrategy strategy{busy, clock, held.runner(), [](auto&) {}, slow};
    auto handle = strategy.start([](auto) {}, [](auto) {});
    // One round runs the held reads and then lets a second pass, which may queue the next read.
    // Several rounds are needed so that a read caused by another read is also finished before
    // counting.
    auto settle = [&] {
        for (int i = 0; i < 4; ++i) {
            held.runAll();
            clock.advanceSeconds(1);
        }
    };
    settle();
    const int before = busy->reads;
    slow->change();
    clock.advanceSeconds(1);
    ASSERT_EQ(held.work.size(), 1u); // the read is under way
    // Arrives while the read is still held. That read might have missed it, so one more has to
    // follow, which makes two for the two changes.
    slow->change();
    settle();
    EXPECT_EQ(busy->reads, before + 2);

    handle.cancel();
    slow->change();
    settle();
    EXPECT_EQ(busy->reads, before + 2);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// Writes the smallest bundle that the registry test needs. Calling it again for the same folder
// truncates and rewrites the file, which is how the rename is made. The stream is a temporary, so
// the file is closed when the statement ends. Identifier and name go into the XML unescaped and
// must not contain markup characters.
void writeBundle(const std::filesystem::path& folder, const std::string& identifier, const std::string& name)
{
    std::filesystem::create_directories(folder / "Contents");
    std::ofstream(folder / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" << identifier
        << "</string><key>EXAppExtensionAttributes</key><dict><key>EXExtensionPointIdentifier</key><string>"
        << HalvanaExtensionPoint::identifier << "</string></dict><key>HalvanaExtensionDisplayName</key><string>" << name
        << "</string></dict></plist>";
}

// The real watch on the real registry: a developer folder that does not exist
// yet gets a bundle, then loses it, and discovery sees both without polling.
TEST(TessaroExtensionDiscoveryWatch, SeesABundleAddedAndRemovedOnDisk)
{
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    // Neither this folder nor its parent projects exists at the start, so the watch has to notice
    // the path coming into being and then the bundle two levels beneath it.
    const auto developer = root / "projects" / "extensions";
    auto store = std::make_shared<TessaroExtensionApprovalStore>((root / "support" / "approvals.json").string());
    auto monitor = std::make_shared<TessaroRegistryExtensionMonitor>(
        store, [&] { return std::vector<std::string>{developer.string()}; },
        [&] { return std::vector<std::string>{developer.string()}; }, [](const std::string&) {});
    auto watch = std::make_shared<Platform::InotifyFileWatch>();
    ASSERT_TRUE(watch->isAvailable());
    TessaroModernExtensionDiscoveryStrategy strategy{monitor, Platform::Scheduler::main(),
                                                     [](std::function<void()> w) { w(); }, [](auto&) {}, watch};
    // Has to be set before start, so that the first wait already uses it and a delivery can only
    // be the watch's doing.
    strategy.pollInterval = 3'600'000'000'000; // a poll would not come within the test
    std::vector<std::vector<TessaroExtensionIdentity>> deliveries;
    auto handle = strategy.start([&](auto identities) { deliveries.push_back(identities); }, [](auto) {});
    // This strategy runs on the real main scheduler, so the macro must keep the event loop turning
    // while it waits for the size to match.
    QTRY_COMPARE_WITH_TIMEOUT(deliveries.size(), std::size_t(1), 5000);
    EXPECT_TRUE(deliveries[0].empty());
    // Lets reads that still follow from the last step finish, so that the next change meets a
    // settled strategy and adds exactly one delivery.
    QTest::qWait(400);

    writeBundle(developer / "Build" / "Timer.appex", "com.example.timer", "Timer");
    QTRY_COMPARE_WITH_TIMEOUT(deliveries.size(), std::size_t(2), 5000);
    ASSERT_EQ(deliveries[1].size(), 1u);
    EXPECT_EQ(deliveries[1][0].bundleIdentifier, "com.example.timer");
    QTest::qWait(400);

    // Renamed in place: its Info.plist is rewritten.
    writeBundle(developer / "Build" / "Timer.appex", "com.example.timer", "Egg Timer");
    QTRY_COMPARE_WITH_TIMEOUT(deliveries.size(), std::size_t(3), 5000);
    ASSERT_EQ(deliveries[2].size(), 1u);
    EXPECT_EQ(deliveries[2][0].localizedName, "Egg Timer");
    QTest::qWait(400);

    // Takes away the folder around the bundle, not just the bundle, so the loss has to be noticed
    // from further up.
    std::filesystem::remove_all(developer / "Build");
    QTRY_COMPARE_WITH_TIMEOUT(deliveries.size(), std::size_t(4), 5000);
    EXPECT_TRUE(deliveries[3].empty());
    // Cancelled straight after the fourth delivery, since an empty list that follows a removal is
    // sent again about a second later.
    handle.cancel();
}

} // namespace
