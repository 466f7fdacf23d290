// The host view over a channel double: what it asks the extension for, the
// state replay as it appears and on a glass-style switch, ready after
// activation, and a blank view when the extension's channel ends.
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionHostView.h"
#include "tests/support/ScratchDefaults.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/SceneChannel/MemorySceneChannel.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QDateTime>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace P = HalvanaExtensionHostProtocol;

namespace {

// The view and the scene host are the real ones; the launcher, the channel and the clock are
// doubles. A test drives both directions by hand: pump() carries the host's messages to the
// extension's end, and hostEnd->deliver() carries the extension's messages back.
class HostViewTest : public ::testing::Test {
protected:
    Platform::ManualScheduler time;
    // Built from time, so it has to be declared after it: members are constructed in declaration
    // order and destroyed in reverse.
    Platform::ScopedMainScheduler scoped{time};
    HalvanaTest::ScratchDefaults scratch;
    std::unique_ptr<TessaroExtensionsManager> manager;
    std::unique_ptr<TessaroExtensionSceneHost> host;
    // The test owns the extension's end, while hostEnd merely points into the endpoint that was
    // handed to the host. Both are null until the first launch, and each further launch replaces
    // them, so a pointer kept from before a restart is stale.
    std::unique_ptr<Platform::SceneChannel::MemoryEndpoint> extensionEnd;
    Platform::SceneChannel::MemoryEndpoint* hostEnd = nullptr;
    // Collects the decoded messages of all launches in a test and is not cleared between steps, so
    // expected counts are totals since SetUp.
    std::vector<P::Message> received;
    int launches = 0;
    int stops = 0;

    void SetUp() override
    {
        TessaroExtensionsManager::Services services;
        services.log = [](const std::string&) {};
        services.postPayload = [](const std::string&) {};
        manager = std::make_unique<TessaroExtensionsManager>(scratch.store, HalvanaTest::installedMainScheduler(), std::move(services));
        TessaroInstalledExtension clock;
        clock.bundleIdentifier = "com.a";
        clock.identityHash = 7;
        manager->setExtensions({clock});
        TessaroExtensionActivityRecord record;
        record.key = {"com.a", "x"};
        // The two bytes of an empty JSON object, so there is a stored state for the view to
        // replay.
        record.encodedState = HalvanaActivityBytes{'{', '}'};
        manager->setActiveActivityRecords({{record.key, record}});
        host = std::make_unique<TessaroExtensionSceneHost>(
            *manager,
            [this](const TessaroInstalledExtension&) -> TessaroExtensionSceneHost::LaunchResult {
                ++launches;
                auto [application, extension] = Platform::SceneChannel::MemoryEndpoint::pair();
                hostEnd = application.get();
                extensionEnd = std::move(extension);
                // The receiver is in place before the launch result is returned, so nothing the
                // host sends can arrive ahead of it. A packet that does not decode is left out of
                // received, and would show up in a test as a missing message.
                extensionEnd->onPacket = [this](Platform::SceneChannel::Packet packet) {
                    if (auto m = P::decode(packet.bytes))
                        received.push_back(*m);
                };
                return TessaroExtensionSceneHost::Launched{std::move(application), [this] { ++stops; }};
            },
            time, [](const std::string&) {});
    }
    void TearDown() override
    {
        // The host goes first, while the extension's end, the manager and the scheduler still
        // exist. Left to member destruction, extensionEnd would be destroyed before the host,
        // because it is declared after it.
        host.reset();
    }
    // Gives the view its inputs before the host and the start, so that hosting begins with the
    // full configuration. The view gets a plain pointer to the host; tests keep it in a local,
    // which dies before TearDown resets the host.
    std::unique_ptr<TessaroExtensionHostView> makeView(const char* activity)
    {
        auto view = std::make_unique<TessaroExtensionHostView>();
        view->setSize(QSizeF(180, 32));
        view->setScene(TessaroHostedExtensionScene::liveActivityCompact);
        view->setBundleIdentifier(QStringLiteral("com.a"));
        view->setActivityIdentifier(QString::fromLatin1(activity));
        view->setReportsReady(true);
        view->setHost(host.get());
        view->startHosting();
        return view;
    }
    // Runs the scheduler's ready work first, because that is where messages may be sent, and then
    // delivers them at the extension's end. It does not advance the clock, so delayed work needs
    // advanceSeconds() before it. Without an extension end it just runs the scheduler.
    void pump()
    {
        time.runReady();
        if (extensionEnd)
            extensionEnd->deliver();
    }
    // Copies the matching messages in order of arrival and removes none, so a second call returns
    // the earlier ones again.
    std::vector<P::Message> take(P::Type type)
    {
        std::vector<P::Message> out;
        for (const auto& m : received) {
            if (m.type == type)
                out.push_back(m);
        }
        return out;
    }
    // Gives one flag per state replay, in order, and skips activity messages not marked as
    // replays. A replay without a glass flag counts as false. A payload that is not JSON makes the
    // parse throw, which fails the test.
    std::vector<bool> replayedGlassFlags()
    {
        std::vector<bool> flags;
        for (const auto& m : take(P::Type::activity)) {
            const auto payload = nlohmann::json::parse(m.payload);
            if (payload.value("isStateReplay", false))
                flags.push_back(payload.value("isLiquidGlass", false));
        }
        return flags;
    }
};

TEST_F(HostViewTest, ItAsksForItsSceneAndReplaysTheStateAsItAppearsAndOnEveryGlassSwitch)
{
    auto view = makeView("x");
    pump();
    ASSERT_EQ(launches, 1);
    const auto opens = take(P::Type::open);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].sceneID, "halvana.liveActivity.compact");
    EXPECT_EQ(opens[0].activityIdentifier, "x");
    EXPECT_EQ(opens[0].width, 180);
    EXPECT_EQ(replayedGlassFlags(), (std::vector<bool>{false}));
    // Each appearance or glass switch replays the state twice: once at once and once after a short
    // delay. Advancing by 0.12 s lets the second one through, so the list grows from one flag to
    // two here and from two to four after the switch.
    time.advanceSeconds(0.12);
    pump();
    EXPECT_EQ(replayedGlassFlags(), (std::vector<bool>{false, false}));

    view->setLiquidGlass(true);
    pump();
    time.advanceSeconds(0.12);
    pump();
    EXPECT_EQ(replayedGlassFlags(), (std::vector<bool>{false, false, true, true}));
    // A re-application of the same inputs reconfigures nothing.
    view->setActivityIdentifier(QStringLiteral("x"));
    pump();
    // The count is a total, so it also shows that the glass switch above did not open a second
    // scene.
    EXPECT_EQ(take(P::Type::open).size(), 1u);
}

TEST_F(HostViewTest, ReadyComes50msAfterActivationAndTheViewGoesBlankWhenTheChannelEnds)
{
    auto view = makeView("x");
    int ready = 0;
    QObject::connect(view.get(), &TessaroExtensionHostView::ready, [&] { ++ready; });
    pump();
    time.advanceSeconds(0.02);
    P::Message activated;
    activated.type = P::Type::activated;
    // The reply has to carry the scene number from the open message, since that is what ties it to
    // this view's scene.
    activated.scene = take(P::Type::open).at(0).scene;
    extensionEnd->send(P::encode(activated));
    hostEnd->deliver();
    // The two steps bracket the 50 ms delay: 49 ms after activation nothing has been signalled,
    // and at 51 ms ready has come once.
    time.advanceSeconds(0.049);
    EXPECT_EQ(ready, 0);
    time.advanceSeconds(0.002);
    EXPECT_EQ(ready, 1);

    // The extension goes away: the scene deactivates, the view stays and is blank.
    extensionEnd.reset();
    // Destroying the extension's endpoint is not enough by itself; the host learns of the end when
    // its own side delivers.
    hostEnd->deliver();
    EXPECT_FALSE(view->hasFrame());
    EXPECT_EQ(stops, 1);
    time.advanceSeconds(1);
    EXPECT_EQ(ready, 1);
}

// A view going away with a frame closes its scene without a word: a binding
// that read it while it is destroyed would hand the QML engine a dying object.
TEST_F(HostViewTest, AViewDestroyedWithAFrameAnnouncesNothing)
{
    auto view = makeView("x");
    pump();
    QImage frame(4, 4, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    // Hands the frame to the view directly, without the channel, so the view has something to lose
    // when it is destroyed.
    view->sceneDidReceiveFrame(frame, 1);
    ASSERT_TRUE(view->hasFrame());
    int announced = 0;
    // Connected after the frame arrived, so the count covers just what the destruction announces.
    QObject::connect(view.get(), &TessaroExtensionHostView::hasFrameChanged, [&] { ++announced; });
    view.reset();
    EXPECT_EQ(announced, 0);
    // Silence towards QML must not mean silence towards the extension: the close message still has
    // to reach it.
    pump();
    EXPECT_EQ(take(P::Type::close).size(), 1u);
}

TEST_F(HostViewTest, TheProcessStopsAWhileAfterItsLastSceneClosesOrWhenTheExtensionIsDisabled)
{
    {
        // The view lives in its own block so that leaving it closes the last scene and starts the
        // idle wait.
        auto view = makeView("x");
        pump();
    }
    time.advanceSeconds(TessaroExtensionSceneHost::idleStopDelay - 0.1);
    EXPECT_EQ(stops, 0);
    // A scene that comes back in time keeps the process.
    auto view = makeView("x");
    // With the 0.1 s that was left, this goes 0.9 s past the moment of the idle stop. The new view
    // must have cancelled it, and it uses the running process, so launches stays at 1.
    time.advanceSeconds(1);
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(launches, 1);
    manager->setDisabledExtensionBundleIdentifiers({"com.a"});
    // The stop is looked for once the ready work has run; no idle delay has to pass when the
    // extension is disabled, even with a view still open.
    time.runReady();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(host->isRunning("com.a"));
}

} // namespace

#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionSettingsWindow.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

// Follows one window from its title through a second show and a close to its replacement. The
// objects are declared in order of dependence, so the windows are destroyed before the memory
// release, and that before the engine.
TEST_F(HostViewTest, OneFixedSettingsWindowPerExtensionTitledByItsNameAndNewAfterAClose)
{
    QQmlEngine engine;
    Platform::MemoryRelease release(engine);
    TessaroExtensionSettingsWindow windows(*host, release);
    TessaroInstalledExtension named;
    named.bundleIdentifier = "com.a";
    named.localizedName = "A Registry Name";
    named.metadata.displayName = "Clock";
    TessaroInstalledExtension unnamed = named;
    // Without a display name the title falls back to localizedName.
    unnamed.metadata.displayName.reset();
    EXPECT_EQ(TessaroExtensionSettingsWindow::title(named), "Clock Settings");
    EXPECT_EQ(TessaroExtensionSettingsWindow::title(unnamed), "A Registry Name Settings");
    // A name that reads as the application's shows the bundle identifier.
    TessaroInstalledExtension lookalike = named;
    // U+0397 is the Greek capital eta, which is drawn like a Latin H. The name differs from the
    // application's in its bytes but reads the same, so a plain string comparison would not catch
    // it.
    lookalike.metadata.displayName = "\u0397alvana Tessaro";
    EXPECT_EQ(TessaroExtensionSettingsWindow::title(lookalike), "\u0397alvana Tessaro (" + named.bundleIdentifier + ") Settings");

    windows.show(named);
    QQuickWindow* first = windows.window("com.a");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title(), QStringLiteral("Clock Settings"));
    EXPECT_EQ(first->minimumSize(), QSize(420, 520));
    EXPECT_EQ(first->maximumSize(), QSize(420, 520));
    pump();
    ASSERT_EQ(take(P::Type::open).size(), 1u);
    EXPECT_EQ(take(P::Type::open)[0].sceneID, "halvana.settings");
    // Shown again: the same window, not rebuilt nor retitled.
    windows.show(unnamed);
    EXPECT_EQ(windows.window("com.a"), first);
    EXPECT_EQ(first->title(), QStringLiteral("Clock Settings"));

    // The spy has to be listening before the close, or an early signal would be missed.
    QSignalSpy released(&release, &Platform::MemoryRelease::released);
    // A QPointer turns null when its object is destroyed, which lets the test watch the window go
    // without touching a dangling pointer. first must not be used after the close.
    QPointer<QQuickWindow> closed = first;
    first->close();
    EXPECT_FALSE(windows.isOpen("com.a"));
    // The window is forgotten at once but destroyed later, from the event loop. This wait runs in
    // real time, not on the manual scheduler, and allows two seconds beyond the release delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isNull() && released.count() == 1; }, Platform::MemoryRelease::delayMs + 2000))
        << "the closed window goes, and what it held is given back";
    windows.show(unnamed);
    ASSERT_TRUE(windows.window("com.a"));
    EXPECT_EQ(windows.window("com.a")->title(), QStringLiteral("A Registry Name Settings"));
    pump();
    // One open for each of the two windows; showing the first one again added none.
    EXPECT_EQ(take(P::Type::open).size(), 2u);
}

} // namespace

#include <QKeyEvent>

namespace {

// Keys typed into the settings window reach its scene; the notch's scenes,
// which leave input to the notch, send none.
TEST_F(HostViewTest, KeysTypedInTheSettingsWindowReachItsSceneAndNotTheNotchScenes)
{
    auto compact = makeView("x");
    QQmlEngine engine;
    Platform::MemoryRelease release(engine);
    TessaroExtensionSettingsWindow windows(*host, release);
    TessaroInstalledExtension clock;
    clock.bundleIdentifier = "com.a";
    clock.metadata.displayName = "Clock";
    windows.show(clock);
    QQuickWindow* window = windows.window("com.a");
    ASSERT_TRUE(window);
    pump();
    std::uint32_t settingsScene = 0, compactScene = 0;
    // Two scenes are open, so whatever is not the settings scene is the compact one. Both numbers
    // start at 0, and the checks below catch a scene that did not open.
    for (const auto& open : take(P::Type::open))
        (open.sceneID == "halvana.settings" ? settingsScene : compactScene) = open.scene;
    ASSERT_NE(settingsScene, 0u);
    ASSERT_NE(compactScene, 0u);
    // Activation comes through the event loop, so it gets up to 20 passes. Running out of them is
    // not a failure here; the focus messages are checked further down.
    for (int i = 0; i < 20 && !window->isActive(); ++i)
        QCoreApplication::processEvents();

    struct Row {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    // The rows cover one key with and without a modifier, whitespace and control characters, a key
    // without text that only its code can tell, and a letter outside ASCII, whose text must
    // survive the trip through a UTF-8 std::string.
    const std::vector<Row> rows = {
        {Qt::Key_A, Qt::NoModifier, QStringLiteral("a")},
        {Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A")},
        {Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")},
        {Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")},
        {Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")},
        {Qt::Key_Left, Qt::NoModifier, QString()},
        {Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9")},
    };
    for (const auto& row : rows) {
        QKeyEvent press(QEvent::KeyPress, row.key, row.modifiers, row.text);
        // Inside the loop this key event hides the MemoryRelease of the same name.
        QKeyEvent release(QEvent::KeyRelease, row.key, row.modifiers, row.text);
        // Sent to the window and not to the view, so the key has to find the scene through the
        // window's own focus.
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
    }
    // A key sent to a notch scene's view directly is not taken.
    QKeyEvent stray(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    // A QKeyEvent starts out accepted, so finding it not accepted shows that the view declined it.
    // Had it been forwarded, the key count below would also be too high.
    QCoreApplication::sendEvent(compact.get(), &stray);
    EXPECT_FALSE(stray.isAccepted());
    pump();

    // The settings scene's window was given the focus as its window took it; the notch's scene none.
    const auto focus = take(P::Type::focus);
    ASSERT_FALSE(focus.empty());
    for (const auto& m : focus)
        EXPECT_EQ(m.scene, settingsScene);
    // Focus may change more than once while the window comes up, so the last message decides.
    EXPECT_TRUE(focus.back().focused);

    const auto keys = take(P::Type::key);
    // Seven rows make 14 messages, a press and a release each. This must stop the test on a
    // mismatch, because the loop below indexes by it: for row 2 and half 1 it reads keys[5], the
    // release of the space key.
    ASSERT_EQ(keys.size(), rows.size() * 2);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (int half = 0; half < 2; ++half) {
            const auto& m = keys[i * 2 + half];
            EXPECT_EQ(m.scene, settingsScene) << i;
            EXPECT_EQ(m.pressed, half == 0) << i;
            EXPECT_EQ(m.keyCode, rows[i].key) << i;
            EXPECT_EQ(m.modifiers, int(rows[i].modifiers)) << i;
            EXPECT_EQ(QString::fromStdString(m.text), rows[i].text) << i;
        }
    }
}

// A crashed extension is down: its records are not shown and it is not
// started until its next activity change, when its view hosts its scene
// again. After more failures in a row the wait before a start doubles; a
// steady run forgets them.
TEST_F(HostViewTest, ACrashedExtensionStartsAgainOnItsNextActivityChangeAfterAGrowingWait)
{
    auto view = makeView("x");
    pump();
    ASSERT_EQ(launches, 1);
    // Closes the extension's end, lets the host notice, and runs the work that follows from it. It
    // needs a running extension: after a crash, extensionEnd stays closed until the next launch
    // replaces it.
    auto crash = [&] {
        extensionEnd->close();
        hostEnd->deliver();
        time.runReady();
    };
    char state = '0';
    // Stores a new state each time, the JSON strings "1", "2" and so on, so that every call is a
    // real change. It can start from the active records even while the extension is down, because
    // a crash hides them from the visible ones but does not remove them.
    auto activityChange = [&] {
        TessaroExtensionActivityRecord record = manager->activeActivityRecords().begin()->second;
        record.encodedState = HalvanaActivityBytes{'"', ++state, '"'};
        manager->setActiveActivityRecords({{record.key, record}});
        time.runReady();
    };
    const auto opens = [&] { return take(P::Type::open).size(); };

    crash();
    EXPECT_TRUE(host->isDown("com.a"));
    EXPECT_TRUE(manager->visibleActivityRecords().empty()) << "a down extension's activity is shown";
    EXPECT_FALSE(view->hasFrame());
    time.advanceSeconds(10);
    EXPECT_EQ(launches, 1) << "started again without an activity change";
    // The first failure has no wait, so the change starts the extension at once.
    activityChange();
    EXPECT_EQ(launches, 2);
    EXPECT_FALSE(host->isDown("com.a"));
    EXPECT_EQ(manager->visibleActivityRecords().size(), 1u);
    pump();
    EXPECT_EQ(opens(), 2u) << "the view did not host its scene again";

    // Failures in a row: each change waits for 2 s, then 4 s, then 8 s.
    for (const double wait : {2.0, 4.0, 8.0}) {
        const int before = launches;
        crash();
        // The change falls within the wait and must not be lost: the start follows when the wait
        // is over, without another change. The steps check 0.1 s before and 0.1 s after that
        // moment.
        activityChange();
        EXPECT_EQ(launches, before) << wait;
        time.advanceSeconds(wait - 0.1);
        EXPECT_EQ(launches, before) << wait;
        time.advanceSeconds(0.2);
        EXPECT_EQ(launches, before + 1) << wait << " s";
        pump();
    }
    // Shows that the doubling is cut off at the limit however long the row of failures gets.
    EXPECT_EQ(TessaroExtensionSceneHost::restartWait(20), TessaroExtensionSceneHost::restartDelayLimit);

    // After a steady run the next crash is the first again.
    time.advanceSeconds(TessaroExtensionSceneHost::steadyRun + 1);
    const int before = launches;
    crash();
    activityChange();
    EXPECT_EQ(launches, before + 1);
}

} // namespace


namespace {

// An extension in a crash loop says so in its settings row: that it keeps
// stopping and from when it is tried again, on the back-off clock; mended,
// the row says nothing again.
TEST_F(HostViewTest, AnExtensionThatKeepsStoppingSaysSoInItsRowAndWhenItIsTriedAgain)
{
    auto view = makeView("x");
    pump();
    ASSERT_EQ(launches, 1);
    auto crash = [&] {
        extensionEnd->close();
        hostEnd->deliver();
        time.runReady();
    };
    char state = '0';
    auto activityChange = [&] {
        TessaroExtensionActivityRecord record = manager->activeActivityRecords().begin()->second;
        record.encodedState = HalvanaActivityBytes{'"', ++state, '"'};
        manager->setActiveActivityRecords({{record.key, record}});
        time.runReady();
    };
    // Writes the time a given number of seconds from now as local time to the second. It reads the
    // manual scheduler's wall clock, so the text does not depend on how long the test really
    // takes.
    const auto clockText = [&](double after) {
        const auto at = time.wallNow() + std::chrono::duration_cast<Platform::WallClock::duration>(std::chrono::duration<double>(after));
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
        return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss")).toStdString();
    };
    const auto row = [&] { return manager->restartNotice("com.a"); };

    crash();
    EXPECT_EQ(row(), std::nullopt) << "one failure is tried again at once: nothing to say";
    activityChange();
    ASSERT_EQ(launches, 2);

    struct Step {
        int failures;
        double wait;
    };
    // The steps begin at 2 because the crash above was the first failure. The wait doubles from 2
    // s to 32 s; the next would be 64 s but is held at 60 s, and the eighth failure shows that it
    // stays there.
    for (const Step& step : {Step{2, 2}, Step{3, 4}, Step{4, 8}, Step{5, 16}, Step{6, 32}, Step{7, 60}, Step{8, 60}}) {
        SCOPED_TRACE(step.failures);
        // Worked out before the crash, which does not move the manual clock, so both start from
        // the same moment. The text is then kept: the row must go on naming that fixed time as the
        // clock nears it.
        const std::string expected = "Keeps stopping: " + std::to_string(step.failures) + " times in a row. Tried again from " +
                                     clockText(step.wait) + " on, at its next activity or when its settings open.";
        crash();
        EXPECT_EQ(row(), expected);
        activityChange();
        time.advanceSeconds(step.wait - 0.1);
        EXPECT_EQ(row(), expected) << "gone before it was tried again";
        time.advanceSeconds(0.2);
        // The wait is over and the extension runs again, but briefly, so the next crash still
        // counts as one more in a row.
        pump();
    }
    // Mended: it runs again, and its row says nothing.
    EXPECT_FALSE(host->isDown("com.a"));
    EXPECT_EQ(row(), std::nullopt);
}

} // namespace
