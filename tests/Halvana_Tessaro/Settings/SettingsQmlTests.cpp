// The settings window's QML under one engine: the Reset and Uninstall alerts
// answer only to a click, a menu cell with an unknown stored id selects
// nothing, and a switch cell's function runs only for the user's flips.
#include "tests/Halvana_Tessaro/PluginPackages/PackageTestSupport.h"
#include "tests/Halvana_Tessaro/Settings/SettingsWindowWorld.h"
#include "tests/support/HostileIcons.h"
#include "tests/support/QmlTestSupport.h"
#include "tests/support/ScopedVariable.h"

#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "Halvana_Tessaro/Settings/Window/TessaroExtensionsSettingsViewModel.h"
#include "Halvana_Tessaro/Settings/Window/TessaroPluginsSectionModel.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsAlerts.h"
#include "Platform/Memory/MemoryRelease.h"
#include "tests/support/GivenBack.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsPages.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsWindow.h"
#include "Platform/Sandbox/ProcessLauncher.h"
#include "Platform/Symbols/SymbolImageProvider.h"

#include <QQmlEngine>
#include <QPointer>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <functional>

// Drives the settings QML with real mouse and key events and checks the state that follows, in
// whole windows built over SettingsWindowWorld and in single cells written as inline QML. All
// tests share the engine that engine() prepares; a test that shows only a snippet calls it first,
// so that symbol images resolve. Window tests create environment, world, MemoryRelease and window
// in that order, so destruction runs backwards and the window goes before what it reads. Items are
// found by objectName, as QObject children or by walking the drawn tree. Pages load and windows
// are deleted through the event loop, hence the bounded waits.
Q_IMPORT_QML_PLUGIN(Tessaro_SettingsWindowPlugin)

using namespace PackageTest;
using namespace SettingsTest;

namespace {

// Hands out the process's shared test engine with the symbol image provider added. The first
// caller adds it and later calls find it there, so tests may run alone or in any order. Tests that
// need no engine object themselves still call this for its effect before showing a snippet.
QQmlEngine& engine()
{
    QQmlEngine& e = HalvanaTest::engine();
    // The check keeps one provider for the whole life of the shared engine. The engine owns a
    // provider once it is added, which is why the bare new has no matching delete.
    if (!e.imageProvider(QLatin1String(Platform::SymbolImageProvider::providerName)))
        e.addImageProvider(QLatin1String(Platform::SymbolImageProvider::providerName), new Platform::SymbolImageProvider);
    return e;
}

// Clicks the middle of an item through the window, so the event is delivered as a user's would be,
// whatever lies on top included. The item must already be laid out: its size and place are read at
// the moment of the call.
void clickItem(QQuickWindow* window, QQuickItem* item)
{
    // A null item is passed over, so a failed lookup by findIn ends as a failed expectation in the
    // test and not as a crash here.
    if (!item)
        return;
    // The centre goes from the item's own coordinates to the scene's, which are the window's. An
    // item of 40 by 20 whose corner is at (100, 50) is clicked at (120, 60).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Looks an item up through the window's QObject children, at any depth. A missing one is recorded
// as a failure but does not end the test, and null is returned, so a caller that goes on to read
// the item has to check it. Use findDrawn for what a Repeater creates.
QQuickItem* findIn(QQuickWindow* window, const char* name)
{
    QQuickItem* item = window->findChild<QQuickItem*>(QString::fromLatin1(name));
    EXPECT_NE(item, nullptr) << name;
    return item;
}

// An item by its name among the items drawn in the window (a Repeater's
// delegates are items of the window, not QObject children of it).
QQuickItem* findDrawn(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    // The root itself counts as a match, so a search may start at the very item that is wanted.
    if (root->objectName() == name)
        return root;
    // Depth first, in child order: with several rows of the same objectName the first row's item
    // is returned. Hidden items are found as well, which is why callers check isVisible where it
    // matters.
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findDrawn(child, name))
            return found;
    return nullptr;
}

// One destructive action behind an alert, and how to see whether it happened.
struct Destructive {
    // Shown by SCOPED_TRACE, so a failure inside the shared loop tells which action it belongs to.
    const char* name;
    // Only raises the alert. The action itself has to wait for the answer that run gives
    // afterwards, and the function is called again for each new answer.
    std::function<void(TessaroSettingsAlerts&)> ask;
    // Reads the present state each time it is called and keeps nothing, so it can be asked after
    // every answer.
    std::function<bool()> happened;
};

// Holds what an alert needs, in an order that matters: members are destroyed from the last to the
// first, so the alerts go before the release they were given, and the environment goes last.
class Alerts : public ::testing::Test {
protected:
    // Declared first so that the isolated environment is in place before the members below are
    // built, and outlives them.
    IsolatedEnvironment env;
    Platform::MemoryRelease release{engine()};
    std::unique_ptr<TessaroSettingsAlerts> alerts = std::make_unique<TessaroSettingsAlerts>(engine(), release);

    // Fixes the answer to whether bubblewrap can be used, so that the tests do not depend on the
    // machine they run on.
    void SetUp() override { Platform::Sandbox::setBubblewrapUsableForTesting(false); }
    // An empty optional takes the override away again. It is set through a static call and not on
    // an object of this fixture, so it would otherwise reach into the tests that follow.
    void TearDown() override { Platform::Sandbox::setBubblewrapUsableForTesting(std::nullopt); }

    // Asks, and answers the alert on screen with `answer`.
    void run(const Destructive& d, const std::function<void(QQuickWindow*)>& answer)
    {
        // The assertions below leave only this helper when they fail. The calling test goes on,
        // with its own expectations still to be checked.
        d.ask(*alerts);
        QQuickWindow* alert = alerts->currentAlert();
        ASSERT_NE(alert, nullptr);
        alert->requestActivate();
        // Key events need an active window with focus inside it. Sent before that, a key could
        // miss the alert and the test would wrongly read that as a cancel.
        ASSERT_TRUE(QTest::qWaitForWindowActive(alert));
        answer(alert);
        // Gives the event loop 20 ms to finish what the answer started, so the caller sees the
        // outcome and not a state in between.
        QTest::qWait(20);
    }
};

// Each action is asked for five times: once for each of the three keys, once with Tab and Return,
// and once with a click. The first four must leave everything as it was. The click comes last
// because it really performs the action, after which there would be nothing left to test.
TEST_F(Alerts, ReturnEnterAndEscapeChangeNothingAClickDoes)
{
    // Reset: the stored domain and the quit hook.
    RecordingDesktop desktop;
    // A reference to the desktop's own counter, not a copy, so that the lambdas below see a quit
    // that happens later.
    const int& quits = desktop.quits;
    // Puts a value into the stored domain so that a reset has something to remove: once it is
    // done, contains() turns false for this key.
    Platform::DefaultsStore::standard().setString("HalvanaTessaro.notchGlassStyle", "liquidGlass");
    Platform::DefaultsStore::standard().synchronize();

    // Uninstall: an installed plug-in.
    RecordingManager packages;
    const fs::path work = env.root.path / "work";
    packages->installPackage(makePackage(work));
    ASSERT_EQ(packages->installedPlugins().size(), 1u);
    // Taken while the plug-in is still installed, because its record is gone from the list after
    // the uninstall and the folder has to be checked then too.
    const fs::path folder = packages->installedPlugins()[0].packagePath;

    PendingUpdateChecking updates;
    // The models live out here because the answer comes after ask has returned: a model local to
    // the lambda would be gone by the time its alert is answered. Each new ask replaces the model
    // of the one before, whose alert is closed by then.
    std::unique_ptr<TessaroAboutSettingsViewModel> about;
    std::unique_ptr<TessaroPluginsSectionModel> plugins;
    // Either sign counts as having happened: a quit or a missing key for the reset, an empty list
    // or a missing folder for the uninstall. So even an action carried out by half fails the key
    // checks.
    const Destructive actions[] = {
        {"reset",
         [&](TessaroSettingsAlerts& a) {
             about = std::make_unique<TessaroAboutSettingsViewModel>(
                 TessaroAboutSettingsViewModel::Services{desktop, a, *packages.manager, Platform::DefaultsStore::standard(), updates});
             about->requestReset(nullptr);
         },
         [&] { return quits > 0 || !Platform::DefaultsStore::standard().contains("HalvanaTessaro.notchGlassStyle"); }},
        {"uninstall",
         [&](TessaroSettingsAlerts& a) {
             plugins = std::make_unique<TessaroPluginsSectionModel>(TessaroPluginsSectionModel::Services{
                 *packages.manager, notchTestRuntime().manager(), desktop, a, [](const std::string&) {}},
                 *env.defaults);
             plugins->requestUninstall("com.example.clock", nullptr);
         },
         [&] { return packages->installedPlugins().empty() || !fs::exists(folder); }},
    };
    for (const auto& action : actions) {
        SCOPED_TRACE(action.name);
        // Return and Enter are two different keys to Qt, the main one and the one on the number
        // pad, so a handler for one does not cover the other.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            run(action, [&](QQuickWindow* alert) { QTest::keyClick(alert, key); });
            // Also a condition for the next round, which takes currentAlert() to be the alert it
            // has just asked for.
            EXPECT_EQ(alerts->currentAlert(), nullptr) << "the key closes the alert";
            EXPECT_FALSE(action.happened()) << "key " << key;
        }
        // Tab to the destructive button, then Return: still a cancel.
        run(action, [&](QQuickWindow* alert) {
            QTest::keyClick(alert, Qt::Key_Tab);
            QTest::keyClick(alert, Qt::Key_Return);
        });
        EXPECT_FALSE(action.happened());
        // The counterpart to the checks above: it shows that happened() can turn true at all, so
        // the false results before it mean something.
        run(action, [&](QQuickWindow* alert) { clickItem(alert, findIn(alert, "destructiveButton")); });
        EXPECT_TRUE(action.happened());
    }
    // Exactly one: the click on the reset made it, and neither the cancelled alerts nor the
    // uninstall added another.
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(Platform::DefaultsStore::standard().contains("HalvanaTessaro.notchGlassStyle"));
    EXPECT_FALSE(fs::exists(folder));
}

// A closed alert is discarded, and what it held is given back once, through
// the process's one release, and not while a lake shows.
TEST_F(Alerts, AClosedAlertIsGivenBackOnceNoLakeShows)
{
    // One way for an alert to close, and whether a lake shows while it does.
    struct Case {
        const char* name;
        // Only sets the closing off. The test itself waits for the window to be deleted.
        std::function<void(QQuickWindow*)> close;
        // Turned into release.setHeld for the round, which is how a showing lake keeps the release
        // back here.
        bool underLake;
    };
    // Used by two cases, so the confirmed alert with and without a lake differs in nothing but the
    // hold.
    const auto confirm = [](QQuickWindow* alert) { clickItem(alert, findIn(alert, "destructiveButton")); };
    const Case cases[] = {
        {"confirmed", confirm, false},
        {"cancelled with Escape", [](QQuickWindow* alert) { QTest::keyClick(alert, Qt::Key_Escape); }, false},
        {"closed by the window manager", [](QQuickWindow* alert) { alert->close(); }, false},
        {"confirmed under a lake", confirm, true},
    };
    // All cases run on the fixture's one alerts object and one release, so a hold or a count left
    // over from one case would show in the next. Each round sets the hold anew and starts a new
    // spy.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Listening starts before the alert exists, so a release that comes too early is counted
        // as well.
        QSignalSpy released(&release, &Platform::MemoryRelease::released);
        // The empty function stands where the destructive action would be: only the closing
        // matters in this test.
        alerts->confirm(TessaroConfirmation{"Remove Plugin?", "\"Clock\" will be removed.", "Remove"}, nullptr, [] {});
        // A QPointer turns null when its object is destroyed, so it can tell a deleted alert from
        // one that is merely closed and hidden.
        QPointer<QQuickWindow> alert = alerts->currentAlert();
        ASSERT_TRUE(alert);
        alert->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(alert));
        // Set before the alert closes, so the hold is already there when the closing asks for a
        // release.
        release.setHeld(c.underLake);
        c.close(alert);
        // Closing and deleting are two steps, and the second runs from the event loop, hence a
        // wait of up to two seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 2000)) << "a closed alert is discarded";
        HalvanaTest::expectGivenBackOnce(release, released, c.underLake);
    }
}

TEST_F(Alerts, TheTextsAreShownAsPlainText)
{
    // Text with markup in it. Read as rich text it would lose its tags, show a bold word and try
    // to load the image; a plug-in's name could carry the same.
    TessaroConfirmation c{"Uninstall Plugin?", "\"<b>Bold</b> <img src=http://127.0.0.1:1/x>\" will be stopped", "Uninstall"};
    alerts->confirm(c, nullptr, [] {});
    QQuickWindow* alert = alerts->currentAlert();
    ASSERT_NE(alert, nullptr);
    QQuickItem* text = findIn(alert, "informativeText");
    ASSERT_NE(text, nullptr);
    // The format is compared as a number because the enum is reached through the property system
    // here.
    EXPECT_EQ(QQmlProperty::read(text, "textFormat").toInt(), 0); // Text.PlainText
    // A text item hands back the string as it was set, whatever its format. This shows that
    // nothing rewrote it on the way, while the format above shows that it is drawn as it stands.
    EXPECT_EQ(QQmlProperty::read(text, "text").toString(), c.informativeText);
}

// The selected section is kept by the window object itself, so it tells a raised window from a new
// one: About stays when the open window is shown again, and is gone when a new window is made.
TEST(SettingsWindow, OneWindowAtATimeAndANewOneAfterClosingStartsOnGeneral)
{
    IsolatedEnvironment env;
    SettingsWindowWorld world(env.root.path);
    Platform::MemoryRelease release(engine());
    TessaroSettingsWindow settings(engine(), world.services(), Platform::DefaultsStore::standard(), release);
    settings.show();
    // Followed through a QPointer, because the test must see the object deleted after settings has
    // already let go of it.
    QPointer<QQuickWindow> first = settings.window();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(620, 700));
    // With equal limits the window manager has no other size to give the window.
    EXPECT_EQ(first->minimumSize(), first->maximumSize()) << "not resizable";
    EXPECT_EQ(first->property("selectedSection").toString(), "General");
    // Any section but the first would do: it marks this window, so the second show() can be seen
    // to have kept it.
    first->setProperty("selectedSection", "About");
    settings.show();
    EXPECT_EQ(settings.window(), first.data()) << "a second open raises the same window";
    EXPECT_EQ(first->property("selectedSection").toString(), "About");

    first->close();
    // The settings forget the window as soon as it closes, while the object itself goes a little
    // later. A show() in between would therefore make a new window and not revive the old one.
    EXPECT_EQ(settings.window(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 2000)) << "a closed window is discarded";
    settings.show();
    ASSERT_NE(settings.window(), nullptr);
    EXPECT_EQ(settings.window()->property("selectedSection").toString(), "General");
}

// Each window of the settings is discarded when it closes, and what it held
// is given back once it is gone, through the process's one release: one
// release per closing, none while open, and none while a lake shows (the
// panel holds the release) until the notch rests again.
TEST(SettingsWindow, EachClosedWindowIsDiscardedAndWhatItHeldGivenBackOnceNoLakeShows)
{
    // Which window is closed, and whether the release is held at that moment.
    struct Case {
        const char* name;
        std::function<void(TessaroSettingsViewModel&)> open; // from the open settings window; none: the settings window itself
        bool underLake;
    };
    // Both go through the view models that the settings window itself uses, so the second window
    // opens by the same path as from the page.
    const auto openPluginSettings = [](TessaroSettingsViewModel& m) { m.plugins()->openClientSettings(QStringLiteral("pid.1")); };
    const auto openExtensionBrowser = [](TessaroSettingsViewModel& m) { m.extensions()->showExtensionBrowser(); };
    const Case cases[] = {
        {"settings", {}, false},
        {"plug-in settings", openPluginSettings, false},
        {"extension browser", openExtensionBrowser, false},
        {"settings closed under a lake", {}, true},
        {"plug-in settings closed under a lake", openPluginSettings, true},
        {"extension browser closed under a lake", openExtensionBrowser, true},
    };
    for (const Case& c : cases) {
        IsolatedEnvironment env;
        SettingsWindowWorld world(env.root.path);
        Platform::MemoryRelease release(engine());
        TessaroSettingsWindow settings(engine(), world.services(), Platform::DefaultsStore::standard(), release);
        QSignalSpy released(&release, &Platform::MemoryRelease::released);
        // Taken before anything is shown, so that a window left by an earlier test is not mistaken
        // for the one opened here.
        const auto before = QGuiApplication::topLevelWindows();
        settings.show();
        ASSERT_TRUE(settings.window()) << c.name;
        QPointer<QQuickWindow> window = settings.window();
        if (c.open) {
            // The window's QML carries its view model in the property "settings". The opener is
            // given that one and not a model of its own.
            c.open(*settings.window()->property("settings").value<TessaroSettingsViewModel*>());
            // Cleared first: if no second window opens, the assertion below fails, and the round
            // does not quietly test the settings window in its place.
            window = nullptr;
            // The new window is the visible one that is neither the settings window nor in the
            // list taken at the start.
            for (QWindow* w : QGuiApplication::topLevelWindows())
                if (w != settings.window() && !before.contains(w) && w->isVisible())
                    window = qobject_cast<QQuickWindow*>(w);
        }
        ASSERT_TRUE(window) << c.name;
        // Waits out the release's own delay and 300 ms more. A release wrongly scheduled by the
        // opening would have come by then, so a count of 0 is a real result and not just an early
        // look.
        QTest::qWait(Platform::MemoryRelease::delayMs + 300);
        EXPECT_EQ(released.count(), 0) << c.name << ": nothing to give back while it is open";

        // Held before the closing, as in the case where the lake already shows when the user
        // closes the window.
        release.setHeld(c.underLake);
        window->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 2000)) << c.name << ": a closed window is discarded";
        {
            SCOPED_TRACE(c.name);
            HalvanaTest::expectGivenBackOnce(release, released, c.underLake);
        }
        // When a second window was tested, the settings window is still open here. In the other
        // rounds it was the one closed, and window() is null already.
        if (settings.window())
            settings.window()->close();
        // Carries out the pending deletions now. At the end of the round the world and the
        // environment are destroyed, and a window deleted after that would still refer to them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A page's switch is the notch's own setting: a flip is the notch's at once
// (and stored), and a change made elsewhere shows on the open page.
TEST(SettingsWindow, ThePageSwitchesAreTheNotchsSettingsBothWays)
{
    // One switch: the section to open, the objectName of its cell, and how to reach the same
    // setting in the model.
    struct Case {
        const char* section;
        const char* cell;
        // Returns a reference, so the test reads and changes the model's own setting. The lambdas
        // below spell out their return type for that reason: left to deduction, they would return
        // by value.
        TessaroBoolSetting& (*setting)(TessaroNotchPreferences&);
    } cases[] = {
        {"General", "musicLakeOnHover", [](TessaroNotchPreferences& p) -> TessaroBoolSetting& { return p.opensMusicLakeOnHover; }},
        {"Music", "musicLiveActivity",
         [](TessaroNotchPreferences& p) -> TessaroBoolSetting& { return p.isMusicLiveActivityEnabled; }},
    };
    for (const auto& c : cases) {
        IsolatedEnvironment env;
        SettingsWindowWorld world(env.root.path);
        TessaroBoolSetting& setting = c.setting(world.model->preferences());
        // The starting value is read and not assumed. All that follows is checked against it, so
        // the test holds for a setting that is on by default and for one that is off.
        const bool before = setting.value();
        Platform::MemoryRelease release(engine());
        TessaroSettingsWindow settings(engine(), world.services(), Platform::DefaultsStore::standard(), release);
        settings.show();
        QQuickWindow* window = settings.window();
        ASSERT_NE(window, nullptr) << c.cell;
        window->setProperty("selectedSection", c.section);
        QQuickItem* cell = nullptr;
        // The page is built after its section is selected, so the cell may not exist at first. The
        // lambda stores the pointer as it looks, and the wait ends once the cell is there and
        // visible.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (cell = window->findChild<QQuickItem*>(c.cell)) && cell->isVisible(); }, 2000))
            << c.cell;
        EXPECT_EQ(cell->property("isOn").toBool(), before) << c.cell;
        // Searched for inside the cell, because "switch" is a name that other cells may use as
        // well.
        QQuickItem* toggle = cell->findChild<QQuickItem*>("switch");
        ASSERT_NE(toggle, nullptr) << c.cell;
        // A click needs the window on screen and laid out, as its position is worked out from the
        // item's geometry.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        clickItem(window, toggle);
        // Checked with no wait in between: the model, the store and the cell must all have
        // followed by the time the click returns. From true, for example, all three read false
        // here.
        EXPECT_EQ(setting.value(), !before) << c.cell;
        EXPECT_EQ(Platform::DefaultsStore::standard().boolValue(setting.key()), !before) << c.cell;
        EXPECT_EQ(cell->property("isOn").toBool(), !before) << c.cell;

        // Now the other direction, with the model changed and the page not touched. The cell must
        // follow even after a click, which would fail if the click had replaced the binding by a
        // fixed value.
        setting.setValue(before);
        EXPECT_EQ(cell->property("isOn").toBool(), before) << c.cell << ": a change elsewhere shows";
        window->close();
    }
}

// The Plugins section in the window on a full disk: switching the plug-in
// off says so under the rows and the switch stays on (what is stored, and the
// plug-in still runs); a start that cannot write the settings file says why
// in the row. With HALVANA_SHOTS_DIR set, the look is saved there.
TEST(PluginsSection, OnAFullDiskTheSwitchSaysSoAndABlockedPluginSaysWhyInItsRow)
{
    Platform::Sandbox::setBubblewrapUsableForTesting(false);
    IsolatedEnvironment env;
    SettingsWindowWorld world(env.root.path);
    const std::string id = "com.example.clock";
    const fs::path package = makePackage(env.root.path / "work");
    // A plug-in that keeps running until it is stopped. With exec the shell becomes the sleep, so
    // stopping the process leaves no child behind. Written before the installation, so that the
    // installed package has it.
    writeFile(package / "bin" / "run", "#!/bin/sh\nexec sleep 60\n", 0755);
    world.packages->installPackage(package);
    // The premise of the rest: were the plug-in not running, "still running" after the failed save
    // would prove nothing.
    ASSERT_TRUE(world.packages->runtimeStatus(id).isRunning());
    Platform::MemoryRelease release(engine());
    TessaroSettingsWindow settings(engine(), world.services(), Platform::DefaultsStore::standard(), release);
    settings.show();
    QQuickWindow* window = settings.window();
    ASSERT_NE(window, nullptr);
    window->setProperty("selectedSection", "Extensions");
    QQuickItem* toggle = nullptr;
    // The rows come from a Repeater, so the switch is reached through the drawn items and not with
    // findChild.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return (toggle = findDrawn(window->contentItem(), QStringLiteral("pluginSwitch"))) && toggle->isVisible();
    }, 3000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(100);
    {
        // The disk is full only while this object lives. The click is delivered before the block
        // ends, so the attempt to save falls inside it, and writing works again for what follows.
        FullDisk full;
        clickItem(window, toggle);
    }
    // The note is looked up once and then watched: it is part of the page, and only its visibility
    // is expected to change.
    QQuickItem* note = findDrawn(window->contentItem(), QStringLiteral("saveProblemNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return note->isVisible(); }, 2000)) << "nothing says the switch was not saved";
    // The switch is looked up afresh on each try, because a row may be rebuilt when the list
    // changes and the pointer from before would then dangle.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        toggle = findDrawn(window->contentItem(), QStringLiteral("pluginSwitch"));
        return toggle && toggle->property("checked").toBool();
    }, 2000)) << "the switch shows off while on is stored";
    // The switch, the stored value and the process must agree: turning off was not saved, so the
    // plug-in has to go on running.
    EXPECT_TRUE(world.packages->runtimeStatus(id).isRunning());

    // Stopped while the disk can be written, so that the start below is a new one and its write is
    // the step that fails.
    world.packages->stopPlugin(id);
    {
        FullDisk full;
        world.packages->startPlugin(id);
    }
    QQuickItem* reason = nullptr;
    // Waits for the reason to be visible and to contain a line break: a one-line message would not
    // satisfy it. The item is looked up anew each time, as for the switch.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        reason = findDrawn(window->contentItem(), QStringLiteral("blockedReason"));
        return reason && reason->isVisible() && reason->property("text").toString().contains(QLatin1Char('\n'));
    }, 2000)) << "the row does not say why the plug-in is blocked";
    // Lets the row settle at its new height before the picture is taken.
    QTest::qWait(300);
    // Pictures are saved only on request; with the variable unset or empty the test writes none.
    if (const QByteArray folder = qgetenv("HALVANA_SHOTS_DIR"); !folder.isEmpty())
        window->grabWindow().save(QString::fromLocal8Bit(folder) + QStringLiteral("/settings-plugins-full-disk.png"));
    // The environment's folders go away at the end of the test, so no plug-in may still be running
    // from them.
    world.packages->stopAllPlugins();
    window->close();
    Platform::Sandbox::setBubblewrapUsableForTesting(std::nullopt);
}

// Every image of a window that shows a file of a package or bundle (not a
// symbol): the package icons.
std::vector<QQuickItem*> packageImages(QQuickItem* root)
{
    // Filled in tree order. A null root gives an empty list, which the caller takes as "not there
    // yet" and tries again.
    std::vector<QQuickItem*> found;
    if (!root)
        return found;
    const QString source = root->property("source").toUrl().toString();
    // Compared by the start of the class name, because an Image with properties or bindings of its
    // own gets a generated class whose name goes on after "QQuickImage". An image with no source,
    // a symbol, and one from the application's own resources are left out.
    if (QByteArray(root->metaObject()->className()).startsWith("QQuickImage") && !source.isEmpty() &&
        !source.startsWith(QStringLiteral("image://symbol/")) && !source.startsWith(QStringLiteral("qrc:")))
        found.push_back(root);
    // The search goes on below an image as well as below any other item, so a nested one is not
    // lost.
    for (QQuickItem* child : root->childItems())
        for (QQuickItem* image : packageImages(child))
            found.push_back(image);
    return found;
}

// The installed plug-in's row reads its icon as the install window does:
// as its name declares, never guessed; a hostile one draws the puzzle
// symbol and opens nothing it names. An honest one is drawn.
TEST(PluginsSection, TheInstalledPluginsIconIsReadOnlyAsItsNameDeclares)
{
    // The icon's declared name and its real content are given apart, since the cases are about the
    // two disagreeing. The last two rows agree and must be drawn: without them, a page that drew
    // no icon at all would pass.
    const struct {
        const char* name;
        const char* icon;     // the manifest's "icon"
        const char* hostile;  // the file of HostileIconFolder copied there
        bool drawn;
    } rows[] = {
        {"SVG under .png, linking a host file", "icon.png", "svg-as.png", false},
        {"SVG under .png, linking a FIFO", "icon.png", "svg-fifo-as.png", false},
        {"GIF under .png", "icon.png", "gif-as.png", false},
        {"SVG under .svg, linking a host file", "icon.svg", "linking.svg", false},
        {"no declared format", "icon", "no-extension", false},
        {"PNG", "icon.png", "honest.png", true},
        {"self-contained SVG", "icon.svg", "honest.svg", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        IsolatedEnvironment env;
        // Two folders: one holds the prepared icon files, the other what some of them link to. The
        // object can tell afterwards what was opened.
        HalvanaTest::HostileIconFolder icons(env.root.path / "icons", env.root.path / "host");
        SettingsWindowWorld world(env.root.path);
        // The icon entry is spliced into the manifest as a further field and so begins with a
        // comma: for the first row it reads ,"icon":"icon.png".
        const fs::path package = makePackage(env.root.path / "work", "Clock.halvanaplugin",
                                             manifestJSON("com.example.clock", std::string(R"(,"icon":")") + row.icon + "\""));
        // Copied under the name the manifest declares, so an SVG may lie there as icon.png. Done
        // before the installation, as the installed package is what the row reads.
        fs::copy_file(icons.path(row.hostile), package / row.icon);
        world.packages->installPackage(package);
        ASSERT_EQ(world.packages->installedPlugins().size(), 1u);
        Platform::MemoryRelease release(engine());
        TessaroSettingsWindow settings(engine(), world.services(), Platform::DefaultsStore::standard(), release);
        settings.show();
        QQuickWindow* window = settings.window();
        ASSERT_NE(window, nullptr);
        window->setProperty("selectedSection", "Extensions");
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QQuickItem* name = findDrawn(window->contentItem(), QStringLiteral("pluginName"));
            return name && name->isVisible();
        }, 3000));
        std::vector<QQuickItem*> images;
        // Two conditions, and the first is needed: all_of is true for an empty list, so without it
        // the wait would end before any image existed. An image is settled once it no longer
        // loads, whether it succeeded or not.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            images = packageImages(window->contentItem());
            return !images.empty() && std::all_of(images.begin(), images.end(), [](QQuickItem* i) {
                return i->property("status").toInt() != 2; // Image.Loading
            });
        }, 5000)) << "the row shows no icon of its package";
        // Ready must hold for the honest icons and for no others. Comparing the two booleans
        // leaves open in which way a refused icon failed.
        for (QQuickItem* image : images)
            EXPECT_EQ(image->property("status").toInt() == 1, row.drawn) << "Image.Ready";
        // Checked for every row, since an image that is not drawn could still have opened a file
        // on its way to failing.
        EXPECT_EQ(icons.whatOpened(), "") << "opened";
        world.packages->stopAllPlugins();
        window->close();
    }
}

// The same client raises its window and another client replaces it. The pointer to the first
// window tells the two apart: it stays equal in the first case and turns null in the second.
TEST(PluginSettingsWindow, OneWindowShowingTheLastClientAskedFor)
{
    IsolatedEnvironment env;
    SettingsWindowWorld world(env.root.path);
    Platform::MemoryRelease release(engine());
    HalvanaJSONPluginSettingsWindow window(engine(), {*world.packages.manager, notchTestRuntime().manager(),
                                                      notchTestRuntime().permissions(), world.desktop},
                                           *env.defaults, release);
    window.show("pid.1");
    QPointer<QQuickWindow> first = window.window();
    ASSERT_TRUE(first);
    // A size of its own, smaller than the 620 by 700 of the main settings window.
    EXPECT_EQ(first->size(), QSize(520, 620));
    EXPECT_EQ(first->title(), "JSON Plugin Settings");
    window.show("pid.1");
    EXPECT_EQ(window.window(), first.data()) << "the same client raises its window";
    window.show("pid.2");
    EXPECT_NE(window.window(), nullptr);
    EXPECT_EQ(window.stableID(), "pid.2");
    // The window of pid.2 exists already while the first one is still being deleted, so only the
    // end of the first one has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 2000)) << "one window at a time";
}

// The installed plug-in's page in its window, over the world's package manager.
struct InstalledPluginPage {
    // The order of the members is the order of dependence: the world lies in the environment's
    // folder, and the window holds on to the world's manager and the release. Destroyed in
    // reverse, the window goes first.
    IsolatedEnvironment env;
    SettingsWindowWorld world{env.root.path};
    Platform::MemoryRelease release{engine()};
    HalvanaJSONPluginSettingsWindow window{engine(),
                                           {*world.packages.manager, notchTestRuntime().manager(),
                                            notchTestRuntime().permissions(), world.desktop},
                                           *env.defaults, release};

    // Takes further manifest fields as raw JSON beginning with a comma, as the menu test below
    // passes them; the empty default adds none.
    explicit InstalledPluginPage(const std::string& settings = "")
    {
        world.packages->installPackage(makePackage(env.root.path / "work", "Clock.halvanaplugin",
                                                   manifestJSON("com.example.clock", settings)));
        // An installed plug-in is addressed by "plugin." and its identifier, unlike the "pid."
        // clients of the other tests.
        window.show("plugin.com.example.clock");
    }
};

TEST(PluginSettingsWindow, TheMenuTileShowsTheChosenOptionsSymbol)
{
    // Two options with symbols of their own and one without: the tile takes
    // the chosen one's, else the row's own symbol.
    InstalledPluginPage page(R"(,"settings":[{"id":"view","type":"select","title":"View","systemImage":"gear","default":"Queue",)"
                             R"("options":[{"title":"Queue","systemImage":"list.triangle"},{"title":"Like","systemImage":"heart.fill"},)"
                             R"({"title":"Plain"}]}])");
    QQuickWindow* window = page.window.window();
    ASSERT_TRUE(window);
    // The page rebuilds its rows on a choice: the cell is looked up each time.
    auto cell = [&] { return HalvanaTest::findItem(window->contentItem(), QStringLiteral("menuCell")); };
    ASSERT_TRUE(cell());
    // Gives the address of the symbol on the tile, or an empty string while the cell is being
    // rebuilt. An empty string matches no expected address, so the wait below simply tries again.
    auto tile = [&] {
        QQuickItem* image = cell() ? HalvanaTest::findItem(cell(), QStringLiteral("tileSymbol")) : nullptr;
        return image ? image->property("source").toUrl().toString() : QString();
    };
    // Built with the same function as the application's symbol addresses, and in white, so the
    // comparison covers the colour as well as the symbol.
    auto url = [](const char* name) { return Platform::SymbolImageProvider::symbolUrl(QString::fromLatin1(name), Qt::white); };
    // Nothing has been chosen yet, so this is the symbol of the default option, Queue.
    EXPECT_EQ(tile(), url("list.triangle"));
    // Ordered so that each choice changes the tile: from list.triangle to heart.fill, then to
    // gear, the row's own symbol as Plain has none, then back to list.triangle. A tile that failed
    // to follow could not pass.
    for (const auto& [option, symbol] : {std::pair{1, "heart.fill"}, std::pair{2, "gear"}, std::pair{0, "list.triangle"}}) {
        QQuickItem* menu = HalvanaTest::findItem(cell(), QStringLiteral("optionMenu"));
        ASSERT_TRUE(menu);
        // Emits the signal a combo box sends when the user picks an entry. Setting the index from
        // code would not send it, and the choice would go unnoticed.
        QMetaObject::invokeMethod(menu, "activated", Q_ARG(int, option));
        EXPECT_TRUE(QTest::qWaitFor([&] { return tile() == url(symbol); }, 2000)) << symbol << ", shows " << tile().toStdString();
    }
}

TEST(PluginSettingsWindow, TheWindowClosesWhenItsPluginIsUninstalled)
{
    InstalledPluginPage page;
    QPointer<QQuickWindow> window = page.window.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->title(), "Clock Settings");
    // Uninstalls behind the window's back, through the package manager and not from the page, so
    // the window has to learn of it by itself.
    page.world.packages->uninstallPlugin("com.example.clock");
    // Let go of at once; the wait below is for the window object, which is deleted later.
    EXPECT_EQ(page.window.window(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 2000)) << "its page stayed as an unknown client's";

    // A page that never was an installed plug-in's stays when another one leaves.
    page.world.packages->installPackage(makePackage(page.env.root.path / "again", "Clock.halvanaplugin", manifestJSON()));
    // The same identifier is installed and removed again, this time with another client's page
    // open. So it is not just any uninstall that closes the window.
    page.window.show("pid.7");
    page.world.packages->uninstallPlugin("com.example.clock");
    EXPECT_NE(page.window.window(), nullptr);
}

// A name with characters that change how text is shown has to reach the title bar and the heading
// cleaned. The record is written straight to the manager, so no installation stands between the
// raw name and the window.
TEST(PluginSettingsWindow, TheWindowTitleShowsThePluginsNameAsTheInstallWindowDid)
{
    IsolatedEnvironment env;
    SettingsWindowWorld world(env.root.path);
    HalvanaInstalledJSONPlugin record;
    record.identifier = "com.example.hostile";
    // A right-to-left override, the word it would turn round on screen, the mark that ends the
    // override, and a control character. All three special characters must be gone and the letters
    // must stay as stored: "Hostile eman".
    record.name = "Hostile \u202eeman\u202c\u0007";
    record.version = "1";
    record.packagePath = (HalvanaJSONPluginPackageManager::pluginsDirectoryURL() / "com.example.hostile.halvanaplugin").string();
    record.executableRelativePath = "bin/run";
    record.executableSHA256 = std::string(64, '0');
    world.packages.manager->upsertInstalledPlugin(record);
    {
        // Release and window live in an inner block, so they are gone before the pending deletions
        // are carried out after it, with the world still in place.
        Platform::MemoryRelease release(engine());
        HalvanaJSONPluginSettingsWindow window(engine(), {*world.packages.manager, notchTestRuntime().manager(),
                                                          notchTestRuntime().permissions(), world.desktop},
                                               *env.defaults, release);
        window.show("plugin.com.example.hostile");
        ASSERT_TRUE(window.window());
        EXPECT_EQ(window.window()->title(), "Hostile eman Settings");
        auto* heading = window.window()->findChild<QQuickItem*>("displayName");
        ASSERT_TRUE(heading);
        // The title and the heading are checked apart, since each could take the name by a way of
        // its own.
        EXPECT_EQ(heading->property("text").toString(), "Hostile eman");
        window.window()->close();
    }
    // What the window left for later goes while the world it reads still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The inner button is visible only while the card is expanded, so the keyboard can reach it only
// because the first Tab has already opened the card. Focus then moves inside the card, which must
// not close it in between.
TEST(SettingsCells, AHoverCardAlsoShowsItsButtonsWhileTheKeyboardIsInIt)
{
    engine();
    auto view = HalvanaTest::show(R"(
        import QtQuick
        import QtQuick.Layouts
        import Tessaro.SettingsWindow
        ColumnLayout {
            width: 400
            TessaroSettingsSection {
                id: reset
                objectName: "card"
                title: "Reset"
                enableHoverToExpand: true
                TessaroSettingsButton {
                    objectName: "inner"
                    visible: reset.isExpanded
                    text: "Reset Halvana Tessaro"
                }
            }
            TessaroSettingsButton { objectName: "after"; text: "After" }
        }
    )", QSize(420, 300));
    ASSERT_TRUE(view);
    QQuickItem* card = view->find("card");
    ASSERT_NE(card, nullptr);
    // Tab moves the focus only in the active window.
    view->window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window.get()));
    EXPECT_FALSE(card->property("isExpanded").toBool());
    QTest::keyClick(view->window.get(), Qt::Key_Tab); // onto the card
    EXPECT_TRUE(card->property("isExpanded").toBool());
    QTest::keyClick(view->window.get(), Qt::Key_Tab); // onto its button, now shown
    EXPECT_TRUE(card->property("isExpanded").toBool());
    // Shows that the second Tab stopped inside the card. Had the card closed meanwhile, the focus
    // would have gone on to the button after it.
    EXPECT_TRUE(view->find("inner")->hasActiveFocus());
    QTest::keyClick(view->window.get(), Qt::Key_Tab); // out of the card
    EXPECT_TRUE(view->find("after")->hasActiveFocus());
    // Closed again now that the focus has left both the card and its button.
    EXPECT_FALSE(card->property("isExpanded").toBool());
}

// An extension waiting for the user's consent to run without the sandbox
// says so in its row, whole, with the button that asks again; a row that
// runs shows neither.
TEST(ExtensionRow, ABlockedExtensionSaysWhyAndAsksAgain)
{
    engine();
    const QString reason = QStringLiteral("Runs without the sandbox: bubblewrap cannot run on this system.\nNot started until you allow it.");
    // Once with a reason and once with none, on a row otherwise the same, so the text and the
    // button can depend on nothing but the reason.
    for (const QString& blocked : {reason, QString()}) {
        // The fields of a row as the element reads them, given as a plain map in place of the
        // model's data.
        QVariantMap row{{"id", "com.halvana.samples.clock"}, {"name", "Clock"}, {"subtitle", "Halvana Samples"},
                        {"description", "Shows the time beside the notch."}, {"hasTrustStatus", false}, {"isVerified", false},
                        {"trustDetail", ""}, {"isApproved", true}, {"isEnabled", true}, {"supportsSettings", true},
                        {"hasWebsite", false}, {"hasSupport", false}, {"iconSource", QUrl()}, {"isLast", true},
                        {"startBlockedReason", blocked}};
        // The row is a required property and therefore has to be handed over when the page is
        // created. The page counts the requests, so the test can see the signal without a C++
        // receiver.
        auto view = HalvanaTest::show(R"(
            import QtQuick
            import QtQuick.Layouts
            import Tessaro.SettingsWindow
            ColumnLayout {
                id: page
                required property var row
                property int asked: 0
                width: 560
                TessaroExtensionSettingsElement {
                    objectName: "element"
                    row: page.row
                    Layout.fillWidth: true
                    onStartRequested: ++page.asked
                }
            }
        )", QSize(580, 160), {{"row", row}});
        ASSERT_TRUE(view);
        QQuickItem* text = view->find("startBlockedReason");
        QQuickItem* button = view->find("startBlockedButton");
        ASSERT_TRUE(text && button);
        EXPECT_EQ(text->isVisible(), !blocked.isEmpty());
        EXPECT_EQ(button->isVisible(), !blocked.isEmpty());
        // With no reason both items are hidden, and there is nothing more to read or to click.
        if (blocked.isEmpty())
            continue;
        EXPECT_EQ(text->property("text").toString(), reason);
        // A cut text would still hold the full string in its text property, so the comparison
        // above alone would not show it.
        EXPECT_FALSE(text->property("truncated").toBool());
        // Both lines, inside the row.
        EXPECT_GE(text->property("lineCount").toInt(), 2);
        // The lower right corner of the text, in the coordinates of the window, must lie within
        // the 560 points of the page.
        EXPECT_LE(text->mapToScene(QPointF(text->width(), text->height())).x(), 560);
        if (const QString shots = qEnvironmentVariable("HALVANA_SHOT_DIR"); !shots.isEmpty())
            view->grab().save(shots + QStringLiteral("/extension-row-blocked.png"));
        clickItem(view->window.get(), button);
        // One click, one request: a signal that is sent twice would show as 2.
        EXPECT_EQ(view->root->property("asked").toInt(), 1);
    }
}

// An extension that keeps stopping says so in its row, whole, with when it
// is tried again, and asks nothing; a row that runs says nothing.
TEST(ExtensionRow, AnExtensionThatKeepsStoppingSaysSoAndWhenItIsTriedAgain)
{
    engine();
    const QString notice =
        QStringLiteral("Keeps stopping: 4 times in a row. Tried again from 14:32:05 on, at its next activity or when its settings open.");
    for (const QString& said : {notice, QString()}) {
        // The blocked reason stays empty in both rounds. The notice must therefore show by itself,
        // without bringing up the button that asks again.
        QVariantMap row{{"id", "com.halvana.samples.clock"}, {"name", "Clock"}, {"subtitle", "Halvana Samples"},
                        {"description", "Shows the time beside the notch."}, {"hasTrustStatus", false}, {"isVerified", false},
                        {"trustDetail", ""}, {"isApproved", true}, {"isEnabled", true}, {"supportsSettings", true},
                        {"hasWebsite", false}, {"hasSupport", false}, {"iconSource", QUrl()}, {"isLast", true},
                        {"startBlockedReason", QString()}, {"restartNotice", said}};
        auto view = HalvanaTest::show(R"(
            import QtQuick
            import QtQuick.Layouts
            import Tessaro.SettingsWindow
            ColumnLayout {
                id: page
                required property var row
                width: 560
                TessaroExtensionSettingsElement {
                    row: page.row
                    Layout.fillWidth: true
                }
            }
        )", QSize(580, 160), {{"row", row}});
        ASSERT_TRUE(view);
        QQuickItem* text = view->find("restartNotice");
        QQuickItem* button = view->find("startBlockedButton");
        ASSERT_TRUE(text && button);
        EXPECT_EQ(text->isVisible(), !said.isEmpty());
        // Hidden in both rounds: the extension is tried again without the user's doing, so there
        // is nothing to ask.
        EXPECT_FALSE(button->isVisible());
        if (said.isEmpty())
            continue;
        EXPECT_EQ(text->property("text").toString(), notice);
        EXPECT_FALSE(text->property("truncated").toBool());
        // An item can be visible and still have no height, in which case the row would show
        // nothing.
        EXPECT_GT(text->height(), 0);
        EXPECT_LE(text->mapToScene(QPointF(text->width(), text->height())).x(), 560);
        // The lower edge counts too: the window is 160 points high, and a notice that wrapped
        // beyond it would be out of sight.
        EXPECT_LE(text->mapToScene(QPointF(text->width(), text->height())).y(), 160);
        if (const QString shots = qEnvironmentVariable("HALVANA_SHOT_DIR"); !shots.isEmpty())
            view->grab().save(shots + QStringLiteral("/extension-row-keeps-stopping.png"));
    }
}

// The stored id "glass" is neither "black" nor "liquidGlass". The menu must then stand at index -1
// with no text, and not fall back to the first option, which would show a choice nobody made.
TEST(SettingsCells, AMenuCellWhoseStoredIdMatchesNoOptionSelectsNothing)
{
    engine();
    auto view = HalvanaTest::show(R"(
        import QtQuick
        import Tessaro.SettingsWindow
        TessaroSettingsMenuCell {
            width: 400
            title: "Notch Style"
            options: [{id: "black", title: "Black"}, {id: "liquidGlass", title: "Liquid Glass"}]
            selectedID: "glass"
        }
    )", QSize(420, 60));
    ASSERT_TRUE(view);
    QObject* menu = view->find("menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(QQmlProperty::read(menu, "currentIndex").toInt(), -1);
    EXPECT_EQ(QQmlProperty::read(menu, "displayText").toString(), "");
    // A known id set later must still select its option, here the second, at index 1. So the empty
    // state is not final.
    view->root->setProperty("selectedID", "liquidGlass");
    EXPECT_EQ(QQmlProperty::read(menu, "currentIndex").toInt(), 1);
}

// An extension's row as wide as the settings window gives it (380 points):
// a name of 20 characters shown whole beside its four cells, which keep their
// width; a longer name is cut, and its tool tip holds it whole; a long
// description wraps and squeezes neither ("Moon Phase M…").
TEST(SettingsCells, AnExtensionsNameIsShownWholeBesideItsFourCells)
{
    engine();
    // A name, and whether it must fit. The longest that must fit have 20 characters.
    struct Case {
        const char* name;
        bool whole;
    } cases[] = {
        {"Load Monitor", true}, {"HalvanaClock", true}, {"Moon Phase Companion", true},
        {"Network Meter Deluxe", true}, {"Weather Now And Then", true},
        {"Moon Phase Companion for Travellers", false},
    };
    for (const auto& c : cases) {
        const char* name = c.name;
        // The name is pasted into the QML source between quotes, so the names in the table must
        // hold no quote or backslash.
        auto view = HalvanaTest::show(QByteArray(R"(
            import QtQuick
            import QtQuick.Layouts
            import Tessaro.SettingsWindow
            ColumnLayout {
                width: 380
                spacing: 0
                TessaroSettingsTableHeader { columns: ["Extension", "Verified", "Settings", "Support", ""]; widths: [0, 48, 48, 48, 40]; columnSpacing: 4 }
                TessaroExtensionSettingsElement {
                    row: ({name: ")") + name + R"(", subtitle: "Example Developer",
                           description: "Shows the load average and the memory in use in the notch, refreshed every two seconds while shown.",
                           iconSource: "", isEnabled: true, hasTrustStatus: true, isVerified: true, trustDetail: "",
                           supportsSettings: true, hasSupport: true, hasWebsite: false, isApproved: true, isLast: true})
                }
            }
        )", QSize(400, 120));
        ASSERT_TRUE(view) << name;
        QQuickItem* text = view->find("extensionName");
        ASSERT_NE(text, nullptr);
        if (const QByteArray folder = qgetenv("HALVANA_SCREENSHOT_DIR"); !folder.isEmpty())
            view->grab().save(QString::fromUtf8(folder) + QStringLiteral("/extension-row-%1.png").arg(QString::fromUtf8(name).remove(' ')));
        // Both ways are checked: a short name must not be cut, and the long one must be, or else
        // it would push the cells aside.
        EXPECT_EQ(text->property("truncated").toBool(), !c.whole) << name << " in " << text->width() << " points";
        // A whole name has at least the width it asks for. The long one gets less, so the check
        // does not apply to it.
        if (c.whole)
            EXPECT_GE(text->width(), text->implicitWidth()) << name;
        QObject* tip = view->find("identityToolTip");
        ASSERT_NE(tip, nullptr);
        // The tip begins with the uncut name on a line of its own, so the start is compared up to
        // the line break.
        EXPECT_TRUE(tip->property("text").toString().startsWith(QString::fromUtf8(name) + QLatin1Char('\n'))) << name;
        // Nothing has pointed at the row yet. The tip's text is ready, but the tip must not show.
        EXPECT_EQ(tip->property("shown").toBool(), false) << name;
        // The first of the four cells, used to measure the name's room. The cells take 3 * 48 + 40
        // = 184 points and their gaps 3 * 4 = 12, so the distance expected below is 380 - 184 - 12
        // - 24 - 8 = 152, give or take one point.
        QQuickItem* trust = view->find("trustCell");
        ASSERT_NE(trust, nullptr);
        EXPECT_DOUBLE_EQ(trust->width(), 48) << name;
        // The name's cell takes what the four cells leave.
        EXPECT_NEAR(trust->mapToScene(QPointF(0, 0)).x() - text->mapToScene(QPointF(0, 0)).x(), 380 - (3 * 48 + 40) - 3 * 4 - 24 - 8, 1)
            << name;
        // The header's titles fit their narrower columns.
        for (QQuickItem* title : view->root->childItems().first()->childItems())
            EXPECT_LE(title->implicitWidth(), title->width() + 0.5) << title->property("text").toString().toStdString();
    }
}

// A menu shows each of its titles whole: on the button, whichever is chosen,
// and in its open list ("Built-in and streaming p", "Streaming player (Spoti…").
TEST(SettingsCells, AMenuShowsEachOfItsTitlesWhole)
{
    engine();
    // The same titles, in the same order, as in both snippets below, so that the index i names the
    // same entry in each.
    const char* titles[] = {"Built-in and streaming players", "Built-in player (MPRIS)", "Streaming player (Spotify)"};
    // Two kinds of menu cell put through one check. They differ in the name of their menu and in
    // how an entry is chosen.
    struct Cell {
        const char* menu;
        QByteArray qml;
        // The property that selects an entry: one cell takes the id, the other the index.
        const char* choose;
    } cells[] = {
        {"menu", R"qml(TessaroSettingsMenuCell {
             width: 380; title: "Music Source"
             options: [{id: "a", title: "Built-in and streaming players"}, {id: "b", title: "Built-in player (MPRIS)"},
                       {id: "c", title: "Streaming player (Spotify)"}]
             selectedID: "a" })qml", "selectedID"},
        {"optionMenu", R"qml(SettingsMenuWithImagesCell {
             width: 380; title: "Source"
             options: [{title: "Built-in and streaming players", symbolUrl: ""}, {title: "Built-in player (MPRIS)", symbolUrl: ""},
                       {title: "Streaming player (Spotify)", symbolUrl: ""}]
             selectedIndex: 0 })qml", "selectedIndex"},
    };
    for (const Cell& c : cells) {
        auto view = HalvanaTest::show("import QtQuick\nimport Tessaro.SettingsWindow\n" + c.qml, QSize(400, 60));
        ASSERT_TRUE(view) << c.menu;
        QQuickItem* menu = view->find(c.menu);
        ASSERT_NE(menu, nullptr) << c.menu;
        for (int i = 0; i < 3; ++i) {
            // For i = 2 the first cell is given the id "c" and the second the number 2, which both
            // stand for the third title.
            view->root->setProperty(c.choose, std::string(c.choose) == "selectedID" ? QVariant(QString(QChar('a' + i))) : QVariant(i));
            QCoreApplication::processEvents();
            auto* text = QQmlProperty::read(menu, "contentItem").value<QQuickItem*>();
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(QQmlProperty::read(menu, "displayText").toString(), QString::fromUtf8(titles[i])) << c.menu;
            // The width of the text as drawn is held against the item's width without its
            // paddings. Half a point is allowed for rounding.
            const double drawn = QQmlProperty::read(text, "contentWidth").toDouble();
            const double room = text->width() - QQmlProperty::read(text, "leftPadding").toDouble()
                                - QQmlProperty::read(text, "rightPadding").toDouble();
            EXPECT_LE(drawn, room + 0.5) << c.menu << ": " << titles[i] << " is cut";
        }
        // The open list: each item's title inside its row.
        auto* popup = QQmlProperty::read(menu, "popup").value<QObject*>();
        ASSERT_NE(popup, nullptr);
        QMetaObject::invokeMethod(popup, "open");
        // A frame is rendered so that the list creates and lays out its rows. Before that there
        // may be none to measure.
        view->renderFrame();
        auto* list = QQmlProperty::read(popup, "contentItem").value<QQuickItem*>();
        ASSERT_NE(list, nullptr);
        // Counted because the checks sit inside the walk: if no row were found, they would not run
        // at all and the test would pass empty.
        int rows = 0;
        // A std::function, because the lambda calls itself to go down the tree.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
            for (QQuickItem* child : i->childItems()) {
                const QString shown = child->property("text").toString();
                // Only buttons count as rows. The label inside a row may carry the same text, and
                // would otherwise be counted and measured as a second row.
                for (const char* title : titles)
                    if (shown == QString::fromUtf8(title) && child->inherits("QQuickAbstractButton")) {
                        ++rows;
                        const double inset = QQmlProperty::read(child, "rightPadding").toDouble();
                        // What the row needs in full: both paddings and the natural width of its
                        // content, which must not exceed the width it has.
                        const double needed = QQmlProperty::read(child, "leftPadding").toDouble() + inset
                                              + QQmlProperty::read(child, "implicitContentWidth").toDouble();
                        EXPECT_LE(needed, child->width() + 0.5) << c.menu << ": " << title << " is cut in the list";
                    }
                walk(child);
            }
        };
        walk(list);
        EXPECT_EQ(rows, 3) << c.menu;
        // Closed before the view is destroyed at the end of the round, so that the popup is not
        // left open in a window that goes away.
        QMetaObject::invokeMethod(popup, "close");
    }
}

TEST(SettingsCells, ASwitchCellsFunctionRunsOnlyForUserFlips)
{
    engine();
    auto view = HalvanaTest::show(R"(
        import QtQuick
        import Tessaro.SettingsWindow
        SettingSwitchCell {
            property var calls: []
            width: 400
            title: "Allow JSON Plugin"
            onCallFunction: value => calls = calls.concat([value])
        }
    )", QSize(420, 60));
    ASSERT_TRUE(view);
    // Reads the list anew on each call, since the QML replaces it by a longer one at every flip.
    auto calls = [&] { return view->root->property("calls").toList(); };
    // On and off again from code: two changes that must call nothing. The cell ends up off, so the
    // user's click below has to report true.
    view->root->setProperty("isOn", true);
    view->root->setProperty("isOn", false);
    EXPECT_TRUE(calls().isEmpty()) << "changes from outside call nothing";
    QQuickItem* toggle = view->find("switch");
    ASSERT_NE(toggle, nullptr);
    // Lays the cell out first, because the click is aimed by the switch's geometry.
    view->renderFrame();
    clickItem(view->window.get(), toggle);
    // Asserted and not just expected, because the next line reads the first element, which an
    // empty list does not have.
    ASSERT_EQ(calls().size(), 1);
    EXPECT_EQ(calls()[0].toBool(), true);
}

} // namespace

// About's cards open under the pointer and close when it leaves them, by
// moving away or off the window, also after a click on one of their
// buttons: only focus the keyboard brought keeps a card open.
TEST(SettingsCells, AHoverCardClosesWhenThePointerLeavesAfterAClick)
{
    engine();
    auto view = HalvanaTest::show(R"(
        import QtQuick
        import QtQuick.Layouts
        import Tessaro.SettingsWindow
        ColumnLayout {
            width: 400
            TessaroSettingsSection {
                id: card
                objectName: "card"
                title: "Updates"
                enableHoverToExpand: true
                TessaroSettingsButton { objectName: "always"; text: "Check for Updates" }
                TessaroSettingsButton { objectName: "inner"; visible: card.isExpanded; text: "Release Notes" }
            }
            Item { Layout.fillHeight: true }
        }
    )", QSize(420, 400));
    ASSERT_TRUE(view);
    QQuickItem* card = view->find("card");
    QQuickItem* button = view->find("always");
    ASSERT_TRUE(card && button);
    view->window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window.get()));
    // Two independent facts, whether a button is clicked and whether the pointer leaves the window
    // or only the card, in all four combinations.
    struct Case {
        const char* name;
        bool clicks;
        bool leavesTheWindow;
    } cases[] = {{"pointer only", false, false}, {"a button clicked", true, false}, {"off the window", false, true},
                 {"a button clicked, then off the window", true, true}};
    // The cases share one window, so each must end with the card closed or the next would start
    // from an open one.
    for (const auto& c : cases) {
        // Worked out again in each round, from where the button stands at that time.
        const QPoint on = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mouseMove(view->window.get(), QPoint(200, 380)); // back into the window, off the card
        // Arrives from outside the card, so that it counts as the pointer coming in and opens the
        // card.
        QTest::mouseMove(view->window.get(), on);
        EXPECT_TRUE(QTest::qWaitFor([&] { return card->property("isExpanded").toBool(); }, 2000)) << c.name;
        if (c.clicks)
            QTest::mouseClick(view->window.get(), Qt::LeftButton, {}, on);
        if (c.leavesTheWindow) {
            // As the window system tells it when the pointer goes to the desktop.
            QEvent leave(QEvent::Leave);
            // Sent by hand because mouseMove only places the pointer at points of the window and
            // cannot tell it that the pointer has gone.
            QCoreApplication::sendEvent(view->window.get(), &leave);
        } else {
            // Still inside the window, which is 400 high, but near its lower edge and below the
            // card.
            QTest::mouseMove(view->window.get(), QPoint(200, 390));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !card->property("isExpanded").toBool(); }, 2000)) << c.name << ": still open";
    }
}

namespace {

// Goes into QML source between quotes, so its own quotes are escaped twice: the C++ literal yields
// a backslash and a quote, which QML then reads as a plain quote.
const QByteArray startErrorPath =
    "The plugin executable was not found at /home/someone/Projects/plug-ins/Moon Phase Companion.halvanaplugin/bin/moon-phase "
    "(executable \\\"bin/moon-phase\\\" in plugin.json)."; // quoted as QML reads it

// Source for the header and one plug-in row. The arguments are pasted between quotes and must
// already be escaped for QML. With an empty reason the row has nothing to say about being blocked.
QByteArray pluginRow(const QByteArray& reason, const QByteArray& name = "Moon Phase Companion")
{
    // A raw string, so the \n in the status tip reaches QML as two characters and becomes a line
    // break only there.
    return R"(TessaroSettingsTableHeader { columns: ["Plugin", "Status", ""]; widths: [0, 92, 48] }
        InstalledJSONPluginSettingsElement {
            row: ({name: ")" + name + R"(", version: "1.0", iconSource: "", isEnabled: true, blockedReason: ")" + reason + R"(",
                   sandboxNotice: "", statusTitle: "Blocked", statusSymbol: "", statusColor: "red",
                   statusTooltip: "Could not start.\nSee the log file at ~/.local/share/HalvanaOne/hvta.txt", isLast: true})
        })";
}

// The counterpart of pluginRow for an extension, with the same rule for its argument. All four
// cells have content, so the row is as crowded as it gets.
QByteArray extensionRow(const QByteArray& reason)
{
    return R"(TessaroSettingsTableHeader { columns: ["Extension", "Verified", "Settings", "Support", ""]; widths: [0, 48, 48, 48, 40]; columnSpacing: 4 }
        TessaroExtensionSettingsElement {
            row: ({name: "Clock", subtitle: "Example Developer", description: "Shows the time.", iconSource: "", isEnabled: true,
                   hasTrustStatus: true, isVerified: false, trustDetail: "Not sealed by a key the registry lists.",
                   supportsSettings: true, hasSupport: true, hasWebsite: false, isApproved: true, isLast: true,
                   startBlockedReason: ")" + reason + R"("})
        })";
}

// Puts the source of a row into a column of 380 points in a window of 400 by 200. The free strip
// below the row is where the tool tip test parks the pointer. The caller owns the window, and
// items found in it are valid only as long as it lives.
std::unique_ptr<HalvanaTest::TestWindow> showRow(const QByteArray& row)
{
    return HalvanaTest::show("import QtQuick\nimport QtQuick.Layouts\nimport Tessaro.SettingsWindow\n"
                             "ColumnLayout { width: 380; spacing: 0\n" + row + "\n}\n", QSize(400, 200));
}

} // namespace

// A start error names a path: it takes the row's width beside the icon, not
// the name's narrow column, and so a few lines, not five.
TEST(SettingsCells, AStartErrorTakesTheWidthOfItsRow)
{
    engine();
    // The same error text for both kinds of row, with the name of the item that shows it in each.
    struct Case {
        const char* name;
        QByteArray row;
        const char* reason;
    } cases[] = {
        {"a plug-in's blocked reason", pluginRow(startErrorPath), "blockedReason"},
        {"an extension's start notice", extensionRow(startErrorPath), "startBlockedReason"},
    };
    for (const auto& c : cases) {
        auto view = showRow(c.row);
        ASSERT_TRUE(view) << c.name;
        // The line count and the width are final only after the layout has run.
        view->renderFrame();
        QQuickItem* reason = view->find(c.reason);
        ASSERT_NE(reason, nullptr) << c.name;
        // Width and line count can be read from a hidden text too, so being visible is asked for
        // first.
        ASSERT_TRUE(reason->isVisible()) << c.name;
        if (const QByteArray folder = qgetenv("HALVANA_SCREENSHOT_DIR"); !folder.isEmpty())
            view->grab().save(QString::fromUtf8(folder) + QStringLiteral("/start-error-%1.png").arg(QString::fromUtf8(c.reason)));
        // At least 347 of the row's 380 points; the narrow column of the name would give far less.
        EXPECT_GE(reason->width(), 380 - 32 - 1) << c.name;
        // Stands for the height of the row: the narrower the text, the more lines the same path
        // takes.
        EXPECT_LE(reason->property("lineCount").toInt(), 3) << c.name;
    }
}

// A tool tip over a row's cell shows below the whole row, so it covers none
// of the row's own texts.
TEST(SettingsCells, AToolTipOverARowCoversNoneOfItsTexts)
{
    engine();
    // A row, the cell to point at, and the name of the whole row that the tip has to keep clear
    // of.
    struct Case {
        const char* name;
        QByteArray row;
        const char* cell;
        const char* rowName;
    } cases[] = {
        {"a plug-in's run state", pluginRow(""), "runState", "installedRow"},
        {"a plug-in's switch", pluginRow(""), "pluginSwitch", "installedRow"},
        {"an extension's verified cell", extensionRow(""), "trustCell", "extensionRow"},
        {"an extension's settings button", extensionRow(""), "extensionSettingsButton", "extensionRow"},
    };
    for (const auto& c : cases) {
        auto view = showRow(c.row);
        ASSERT_TRUE(view) << c.name;
        view->window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window.get()));
        QQuickItem* cell = view->find(c.cell);
        QQuickItem* row = view->find(c.rowName);
        ASSERT_TRUE(cell && row) << c.name;
        // Its tool tip: the help label in the cell or beside it (the button's cell).
        QObject* tip = nullptr;
        // The tip is known by its property "clearOf", as the test has no name for it. The first
        // one met is kept: the walk goes on, but the check for a null tip stops a later one from
        // replacing it.
        std::function<void(QQuickItem*)> look = [&](QQuickItem* i) {
            for (QQuickItem* child : i->childItems()) {
                if (!tip && child->metaObject()->indexOfProperty("clearOf") >= 0)
                    tip = child;
                look(child);
            }
        };
        look(cell);
        // For a cell that is itself the button, the tip sits beside it, so the search is repeated
        // among the children of its parent.
        if (!tip && cell->parentItem())
            look(cell->parentItem());
        ASSERT_NE(tip, nullptr) << c.name;
        // The pointer first rests below the row, near the lower left corner of the window, so that
        // the next move is seen as entering the cell.
        QTest::mouseMove(view->window.get(), QPoint(5, 190));
        QTest::mouseMove(view->window.get(), cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2)).toPoint());
        // The tip may come only after a delay, so up to three seconds are allowed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tip->property("showing").toBool(); }, 3000)) << c.name;
        // The tip is a window of its own and its geometry is in screen coordinates. The row is
        // therefore mapped to the screen as well before the two are compared.
        auto* window = tip->property("tipWindow").value<QWindow*>();
        ASSERT_NE(window, nullptr);
        const QRect tipRect = window->geometry();
        const QPointF rowTop = row->mapToGlobal(QPointF(0, 0));
        const QRectF rowRect(rowTop, QSizeF(row->width(), row->height()));
        // Rectangles that only touch do not intersect. With a row from 30 to 80, a tip at 80 or
        // lower passes and one at 79 does not.
        EXPECT_FALSE(rowRect.intersects(QRectF(tipRect))) << c.name << ": the tip at y " << tipRect.y() << " covers the row "
                                                          << rowRect.top() << "-" << rowRect.bottom();
        // Takes the pointer off the cell again before this round's window is destroyed.
        QTest::mouseMove(view->window.get(), QPoint(5, 190));
    }
}

// The plug-in list shows the same kind of name: 20 characters whole, a longer
// name cut, whole in its tool tip.
TEST(SettingsCells, APluginsNameOf20CharactersIsShownWhole)
{
    engine();
    struct Case {
        const char* name;
        bool whole;
    } cases[] = {{"Moon Phase Companion", true}, {"Network Meter Deluxe", true}, {"Moon Phase Companion for Travellers", false}};
    for (const auto& c : cases) {
        // An empty reason, so that only the name is under test.
        auto view = showRow(pluginRow("", c.name));
        ASSERT_TRUE(view) << c.name;
        QQuickItem* text = view->find("pluginName");
        QObject* tip = view->find("pluginNameToolTip");
        ASSERT_TRUE(text && tip) << c.name;
        EXPECT_EQ(text->property("truncated").toBool(), !c.whole) << c.name << " in " << text->width() << " points";
        // This tip holds the name and nothing else, so it is compared whole, unlike the
        // extension's, which goes on after a line break.
        EXPECT_EQ(tip->property("text").toString(), QString::fromUtf8(c.name));
    }
}

// In the settings window itself, the Music page's source menu shows each of
// its titles whole in its open list, the chosen one included.
TEST(SettingsWindow, TheMusicSourceListShowsEveryTitleWhole)
{
    IsolatedEnvironment env;
    SettingsWindowWorld world(env.root.path);
    Platform::MemoryRelease release(engine());
    TessaroSettingsWindow settings(engine(), world.services(), Platform::DefaultsStore::standard(), release);
    settings.show();
    QQuickWindow* window = settings.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->setProperty("selectedSection", "Music");
    QQuickItem* cell = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (cell = findDrawn(window->contentItem(), QStringLiteral("musicSource"))) && cell->isVisible(); }, 3000));
    // Searched from the cell down, as other cells of the page may have a "menu" of their own.
    QQuickItem* menu = findDrawn(cell, QStringLiteral("menu"));
    ASSERT_NE(menu, nullptr);
    auto* popup = QQmlProperty::read(menu, "popup").value<QObject*>();
    ASSERT_NE(popup, nullptr);
    QMetaObject::invokeMethod(popup, "open");
    // "opened" turns true only when the popup has finished opening, so the rows are measured at
    // their final size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 5000)) << "the list did not open";
    auto* list = QQmlProperty::read(popup, "contentItem").value<QQuickItem*>();
    ASSERT_NE(list, nullptr);
    int rows = 0;
    // Here the titles are not known to the test, so each button with a text counts as a row.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
        for (QQuickItem* child : i->childItems()) {
            if (child->inherits("QQuickAbstractButton") && !child->property("text").toString().isEmpty()) {
                ++rows;
                auto* text = QQmlProperty::read(child, "contentItem").value<QQuickItem*>();
                // Inside the lambda a failed assertion ends only this call of walk; the failure is
                // still recorded for the test.
                ASSERT_NE(text, nullptr);
                const double room = child->width() - QQmlProperty::read(child, "leftPadding").toDouble()
                                    - QQmlProperty::read(child, "rightPadding").toDouble();
                // The natural width of the label against the room between the paddings, with half
                // a point for rounding.
                EXPECT_LE(text->implicitWidth(), room + 0.5) << child->property("text").toString().toStdString() << " is cut";
                EXPECT_FALSE(text->property("truncated").toBool()) << child->property("text").toString().toStdString();
            }
            walk(child);
        }
    };
    walk(list);
    // A lower bound and not an exact number, since the entries come from the page itself. It also
    // makes sure that the walk measured something.
    EXPECT_GE(rows, 3);
    if (const QByteArray folder = qgetenv("HALVANA_SCREENSHOT_DIR"); !folder.isEmpty())
        window->grabWindow().save(QString::fromUtf8(folder) + QStringLiteral("/music-source-open.png"));
    // Closed before its window goes: a window deleted under a popup's exit
    // transition takes the transition's items with it.
    QMetaObject::invokeMethod(popup, "close");
    // A popup stays visible until its exit transition is over, so waiting for this is what makes
    // it right to close the window next.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->property("visible").toBool(); }, 5000));
    window->close();
}

namespace {

// The relative luminance as the web accessibility guidelines (WCAG) define it: 0 for black and 1
// for white. Only red, green and blue are read.
double relativeLuminance(const QColor& c)
{
    // Takes the sRGB curve off a channel from 0 to 1: a straight line near black, a power above.
    // The weights below add up to 1, so white comes out as exactly 1.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The contrast of two colours, from 1 for equal ones to 21 for black and white: (1 + 0.05) / (0 +
// 0.05) = 21.
double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // The lighter colour is always put on top, so the order of the arguments does not matter. The
    // added 0.05 keeps the divisor above zero even for black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Install Local's folder chooser: the current folder's row is readable, its
// text at least 4.5:1 against its background, as the colours the row draws
// with give it.
TEST(PluginsSection, TheFolderChoosersCurrentRowIsReadable)
{
    IsolatedEnvironment env;
    // The chooser starts in the home folder: one of the test's own.
    HalvanaTest::ScopedVariable home("HOME", (env.root.path / "home").string());
    // Built after HOME has been changed, so that whatever reads the home folder from here on gets
    // the test's own. The variable is set back when its scope ends, after the world is gone.
    SettingsWindowWorld world(env.root.path);
    Platform::MemoryRelease release(engine());
    TessaroSettingsWindow settings(engine(), world.services(), Platform::DefaultsStore::standard(), release);
    settings.show();
    QQuickWindow* window = settings.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->setProperty("selectedSection", "Extensions");
    // Folders to choose among where the chooser starts.
    for (const char* folder : {"Alpha.halvanaplugin", "Beta.halvanaplugin"})
        fs::create_directories(env.root.path / "home" / folder);
    QQuickItem* install = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (install = findDrawn(window->contentItem(), QStringLiteral("installLocal"))); }, 3000));
    // Sends the button's signal directly, so the button need not be scrolled into view to be
    // clicked.
    QMetaObject::invokeMethod(install, "clicked");
    // A dialog is drawn in the window's overlay, which lies beside the content item and not inside
    // it. The search therefore starts one level higher, if there is one.
    QQuickItem* root = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
    QQuickItem* list = nullptr;
    // The list counts only once it is visible, that is, when the dialog really shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (list = findDrawn(root, QStringLiteral("folderDialogListView"))) && list->isVisible(); }, 3000));
    // The user moves onto a folder (the Down key), as onto the one to install.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("count").toInt() > 0; }, 3000)) << "no folders to choose";
    // Makes the first folder the current one in place of the key press.
    list->setProperty("currentIndex", 0);
    QQuickItem* current = nullptr;
    // The row has to exist and to have its highlighted look, since that is the pair of colours to
    // be measured.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        current = list->property("currentItem").value<QQuickItem*>();
        return current && current->property("highlighted").toBool();
    }, 3000)) << "no current row";
    QTest::qWait(100); // the page adjusts the rows once the dialog shows
    // The icon colour is read as the colour of the row's text. It and the fill are taken from the
    // live items, so a colour changed by the page after the dialog shows is included.
    const QColor text = QQmlProperty::read(current, "icon.color").value<QColor>();
    auto* background = QQmlProperty::read(current, "background").value<QQuickItem*>();
    ASSERT_NE(background, nullptr);
    const QColor fill = background->property("color").value<QColor>();
    if (const QByteArray folder = qgetenv("HALVANA_SCREENSHOT_DIR"); !folder.isEmpty())
        window->grabWindow().save(QString::fromUtf8(folder) + QStringLiteral("/folder-chooser.png"));
    // On failure both colours are printed, as the ratio alone would not tell which of them to
    // change.
    EXPECT_GE(contrastRatio(text, fill), 4.5) << text.name().toStdString() << " on " << fill.name().toStdString();
    window->close();
}
