/*
 * Builds a notch model over a fake plug-in runtime and lets a test drive its inputs by hand. A
 * test calls make() and then changes the music, extension or plug-in state through the helpers,
 * each of which changes its source first and then runs the manual scheduler, so that work queued
 * there is done before the test looks at the model. The scheduler, the animation clock and the
 * defaults store are shared by the model and the fixture. The record builders count update times
 * in seconds from one fixed instant, so the order of records depends on small integers and not on
 * the real time.
 */
#pragma once

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Log/TessaroLogSink.h"
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"

#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The plug-in runtime as the notch sees it, driven by the test.
struct FakePluginRuntime : TessaroNotchPluginRuntime {
    std::vector<HalvanaJSONPluginActivityRecord> records;
    // The QPointer turns null when its context object is destroyed, and the publishing methods
    // then skip the callback. The entry itself stays in the vector.
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> subscribers;
    HalvanaJSONPluginNotchHost* notch = nullptr;
    // Mutable because activityRecords() is const. Lookups through activityRecord() are not
    // counted.
    mutable int reads = 0;
    std::optional<std::string> opened;
    std::vector<std::string> lakeCloseEvents;
    // The value of opened at each close event, index for index with lakeCloseEvents, so a test can
    // tell whether the identifier had been changed before the runtime was told.
    std::vector<std::optional<std::string>> openedAtLakeClose;
    std::vector<HalvanaJSONPluginActivityRecord> lakeRequests;
    // While this is empty, a request is still recorded but answered with false.
    std::function<bool(const HalvanaJSONPluginActivityRecord&)> onOpenLake;

    // As a Qt connection does, a subscription ends with its context object.
    QMetaObject::Connection subscribeToActivityRecords(QObject* context, std::function<void()> onChange) override
    {
        subscribers.push_back({QPointer<QObject>(context), std::move(onChange)});
        // A default-constructed connection refers to nothing, so a subscriber cannot end its
        // subscription by disconnecting it; only the end of the context object does that.
        return {};
    }
    std::vector<const HalvanaJSONPluginActivityRecord*> activityRecords() const override
    {
        ++reads;
        // The pointers lead into records, in its order, and are good only until the vector is next
        // replaced or resized, as publish() does.
        std::vector<const HalvanaJSONPluginActivityRecord*> out;
        for (const auto& r : records)
            out.push_back(&r);
        return out;
    }
    bool openLakeForActivity(const HalvanaJSONPluginActivityRecord& record) override
    {
        lakeRequests.push_back(record);
        return onOpenLake ? onOpenLake(record) : false;
    }
    std::optional<std::string> lakeOpenedIdentifier() const override { return opened; }
    void setLakeOpenedIdentifier(std::optional<std::string> identifier) override { opened = std::move(identifier); }
    void attachNotch(HalvanaJSONPluginNotchHost* n) override { notch = n; }
    void lakeDidClose(const std::string& identifier) override
    {
        lakeCloseEvents.push_back(identifier);
        openedAtLakeClose.push_back(opened);
    }
    const HalvanaJSONPluginActivityRecord* activityRecord(const HalvanaJSONPluginActivityKey& key) const override
    {
        for (const auto& r : records)
            if (r.key == key)
                return &r;
        return nullptr;
    }
    // Holds a key only while publishPlainUpdate() is notifying.
    std::optional<HalvanaJSONPluginActivityKey> plain;
    std::optional<HalvanaJSONPluginActivityKey> plainUpdate() const override { return plain; }
    // Updates one record in place, its rank kept, and notifies as the manager does.
    void publishPlainUpdate(const HalvanaJSONPluginActivityRecord& updated)
    {
        // Assigning in place keeps the addresses of the elements, so pointers handed out earlier
        // now show the new content. A key that is not found changes no record, but the subscribers
        // are notified all the same.
        for (auto& r : records)
            if (r.key == updated.key)
                r = updated;
        // Set before the callbacks, which can then ask plainUpdate() which record changed, and
        // reset after them, so that a later publish() is not taken for an update of this one
        // record.
        plain = updated.key;
        for (auto& [context, onChange] : subscribers)
            if (context)
                onChange();
        plain.reset();
    }
    // Changes the records and notifies, as the manager does.
    void publish(std::vector<HalvanaJSONPluginActivityRecord> next)
    {
        // Replaced before the first callback, so a subscriber that reads the records at once gets
        // the new list.
        records = std::move(next);
        for (auto& [context, onChange] : subscribers)
            if (context)
                onChange();
    }
};

inline std::chrono::system_clock::time_point at(int seconds)
{
    return std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + seconds));
}

inline HalvanaJSONPluginActivityRecord pluginRecord(const std::string& activity, LiveActivityPriority priority,
                                                    int updatedAt, bool sneakPeek = true,
                                                    const std::string& identity = "plugin.com.example.timer",
                                                    QUuid client = QUuid("{6f1c2a40-0000-4000-8000-00000000000a}"))
{
    HalvanaJSONPluginActivityRecord r;
    // The same client goes into the key and into the client's own id, so the two agree. With the
    // default arguments, two records have different keys only if their activities differ.
    r.key.clientID = client;
    r.key.clientIdentityID = identity;
    r.key.activityIdentifier = activity;
    r.client.id = client;
    r.client.identity.installedPluginDisplayName = "Timer";
    r.priority = priority;
    r.size = LiveActivitySize::small;
    if (sneakPeek)
        r.surfaces.sneakPeek = HalvanaJSONPluginSneakPeekSurface{};
    r.updatedAt = at(updatedAt);
    return r;
}

inline TessaroExtensionActivityRecord extensionRecord(const std::string& bundle, const std::string& activity,
                                                      LiveActivityPriority priority, int updatedAt,
                                                      bool sneakPeek = true)
{
    TessaroExtensionActivityRecord r;
    r.key = {bundle, activity};
    r.priority = priority;
    r.supportsSneakPeek = sneakPeek;
    r.size = LiveActivitySize::small;
    r.updatedAt = at(updatedAt);
    return r;
}

inline Platform::ScreenInfo externalScreen()
{
    Platform::ScreenInfo s;
    s.connectorName = "HDMI-1";
    s.localizedName = "External";
    s.frame = {0, 0, 1920, 1080};
    // 1080 - 1055 leaves a menu bar of 25 points, which the centering tests count on.
    s.visibleFrame = {0, 0, 1920, 1055};
    s.displayNumber = 7;
    s.isBuiltIn = false;
    return s;
}

inline Platform::ScreenInfo builtInScreen()
{
    Platform::ScreenInfo s = externalScreen();
    s.connectorName = "eDP-1";
    s.displayNumber = 1;
    s.isBuiltIn = true;
    return s;
}

// Keeps the console lines logged while it is installed.
class ConsoleRecorder final : public TessaroLogSink {
public:
    explicit ConsoleRecorder(std::vector<std::string>& lines) : m_lines(lines) {}
    void write(TessaroLogTarget target, std::string_view line) override
    {
        // The line is copied into a string, because the view need not outlive the call. Lines
        // meant for the file alone are dropped.
        if (target != TessaroLogTarget::file)
            m_lines.emplace_back(line);
    }

private:
    std::vector<std::string>& m_lines;
};

// The order of the members matters: they are built from the top and destroyed from the bottom, so
// the scheduler outlives what refers to it, and the directory exists before a path in it is asked
// for.
class NotchModelTest : public ::testing::Test {
protected:
    Platform::ManualScheduler scheduler;
    // Has to come before extensions, whose initializer asks for the installed main scheduler.
    Platform::ScopedMainScheduler scope{scheduler};
    QTemporaryDir dir;
    std::unique_ptr<Platform::DefaultsStore> store;
    TessaroMusicModel music{scheduler};
    Platform::DefaultsStore extensionDefaults{dir.filePath("extensions.conf")};
    TessaroExtensionsManager extensions{extensionDefaults, HalvanaTest::installedMainScheduler()};
    FakePluginRuntime plugins;
    TessaroAnimationClock clock;
    TessaroNotchScrollHandler scrollHandler{scheduler};
    std::vector<std::string> console;
    std::unique_ptr<TessaroLogSinkInstallation> consoleSink;
    std::unique_ptr<TessaroNotchModel> model;

    void SetUp() override
    {
        clock.setManual(true);
        // The scroll handler owns these values, so they are put on the clock that make() hands to
        // the model; otherwise the two would run on different time.
        for (TessaroAnimatedReal* value : {scrollHandler.animatedScrollSqueezeAmount(), scrollHandler.animatedSqueezeDownEffect(),
                                           scrollHandler.animatedScrollUpHeightReduction()})
            value->setClock(clock);
        store = std::make_unique<Platform::DefaultsStore>(dir.filePath("defaults.conf"));
        Platform::DefaultsStore::setStandardForTesting(store.get());
        consoleSink = std::make_unique<TessaroLogSinkInstallation>(std::make_shared<ConsoleRecorder>(console));
    }
    void TearDown() override
    {
        // The model goes first, while its store and the console sink are still in place. The
        // standard store is unset before the fixture frees the object it points to.
        model.reset();
        consoleSink.reset();
        Platform::DefaultsStore::setStandardForTesting(nullptr);
    }

    TessaroNotchModel& make()
    {
        // Without this the assignment below would build the new model while the old one still
        // lives, and both would be attached to the same services. References from an earlier
        // make() end here.
        model.reset();
        model = std::make_unique<TessaroNotchModel>(
            TessaroNotchModel::Services{music, extensions, plugins, scrollHandler, *store, clock, scheduler});
        scheduler.runReady();
        return *model;
    }

    void playMusic(bool playing = true)
    {
        music.setSource(TessaroMusicSource::spotify);
        music.setSongName("Song");
        music.setIsPlaying(playing);
        scheduler.runReady();
    }
    void installExtensions(const std::vector<TessaroExtensionActivityRecord>& records)
    {
        std::vector<TessaroInstalledExtension> installed;
        TessaroExtensionActivityRecordMap map;
        for (const auto& r : records) {
            installed.push_back({r.key.bundleIdentifier});
            map[r.key] = r;
        }
        // The extensions are set before their activities, so at no moment does an activity belong
        // to an extension that is not installed. An empty list clears both.
        extensions.setExtensions(installed);
        extensions.setActiveActivityRecords(map);
        scheduler.runReady();
    }
    void showPlugins(std::vector<HalvanaJSONPluginActivityRecord> records)
    {
        plugins.publish(std::move(records));
        scheduler.runReady();
    }
    // Needs a model from make() and a live-activity source that is present, since both are
    // dereferenced unchecked.
    TessaroLiveActivitySource::Kind sourceKind() const { return model->liveActivitySource()->kind; }
};
