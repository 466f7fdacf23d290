// The installer on its own: the record it builds, its guard, the binding of
// the confirmation to the approved content, what a failure leaves behind,
// the main thread staying free, the text the confirmation shows, and the
// settings file written through its folder descriptor.
#include "PackageTestSupport.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginFolders.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallConfirmationWindow.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstaller.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginLauncher.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRules.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginRollback.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginRuntimeFiles.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/Sandbox/BubblewrapProfile.h"
#include "tests/support/LogRecording.h"

#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <map>
#include <chrono>
#include <future>
#include <thread>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PackageTest;

namespace {

// Counts the direct children of a folder without descending into them. A folder that does not
// exist counts as 0, so a test can expect 0 whether the installer emptied the folder or removed it
// altogether. A path that exists but is not a directory makes the iterator's constructor throw.
std::size_t entries(const fs::path& folder)
{
    std::error_code ec;
    if (!fs::exists(folder, ec))
        return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Builds a validation result by hand, with no package on disk, so the record tests depend on the
// decoded manifest and these fields alone. The two hashes differ on purpose: a record that swapped
// them would fail the checks. The JSON has to be a manifest that decode accepts, because its
// result is unwrapped without a test.
HalvanaJSONPluginPackageValidation validationOf(const std::string& manifestJSON)
{
    HalvanaJSONPluginPackageValidation v;
    v.packageURL = "/plugins/com.example.clock.halvanaplugin";
    v.manifest = HalvanaJSONPluginManifest::decode(manifestJSON).value();
    v.executableURL = v.packageURL / "bin/run";
    v.packageSHA256 = "aa";
    v.executableSHA256 = "bb";
    return v;
}

// gtest builds a new fixture for each test, so every TEST_F below starts with its own environment
// and its own work folder. User packages are made under work, apart from the plug-ins folder, so
// that counting what the installer left behind does not count the source package too.
class Installer : public ::testing::Test {
protected:
    IsolatedEnvironment env;
    TempDir work;
    // Only computes the path. The folder may not exist yet, which entries() reads as 0.
    fs::path staging() const { return env.root.path / "tmp" / "HalvanaPluginInstallConfirmations"; }
    // Counts the folders an install makes next to the installed package: the new version being
    // copied in and the old version set aside. Both should be gone once an install has ended,
    // whichever way it ended.
    std::size_t workingCopies() const
    {
        std::size_t n = 0;
        std::error_code ec;
        // With the error code overload a missing plug-ins folder yields an end iterator, so the
        // count stays 0 instead of the test throwing.
        for (const auto& e : fs::directory_iterator(env.plugins(), ec)) {
            const std::string name = e.path().filename().string();
            // The whole condition is evaluated before the addition, so each matching name adds
            // exactly 1. The number 11 is the length of ".installing", which keeps a name made of
            // nothing but that suffix out of the count.
            n += name.size() > 11 && (name.ends_with(".installing") || name.ends_with(".previous"));
        }
        return n;
    }
    // The hook is static state that outlives a test, and the tests below give it lambdas that
    // refer to their own locals. Those locals are gone when the body returns, so the hook is
    // cleared here, which gtest also runs after a failed ASSERT has left the body early.
    void TearDown() override { HalvanaJSONPluginPackageManager::setCopyEntryHookForTesting({}); }
};

} // namespace

TEST(InstalledRecord, FromValidationTable)
{
    // A fixed time lets installedAt be compared exactly; a value read from the system clock could
    // not be.
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    // Both switches are off, the opposite of what a first install without "autoStart" gets, so the
    // update row can tell carried-over switches from fresh defaults.
    HalvanaInstalledJSONPlugin previous;
    previous.isEnabled = false;
    previous.autoStart = false;
    // One manifest variation. The text in extra is spliced in just before the manifest's closing
    // brace, so it has to begin with a comma or be empty. The check looks only at what that
    // variation changes; the fields common to all rows are compared in the loop.
    struct Row {
        const char* what;
        std::string extra;
        std::optional<HalvanaInstalledJSONPlugin> previous;
        std::function<void(const HalvanaInstalledJSONPlugin&)> check;
    };
    const std::vector<Row> rows = {
        {"first install: enabled, auto-start absent means on", "", std::nullopt, [](const auto& r) {
             EXPECT_TRUE(r.isEnabled);
             EXPECT_TRUE(r.autoStart);
             EXPECT_FALSE(r.developerName);
             EXPECT_FALSE(r.iconRelativePath);
             EXPECT_FALSE(r.permissions);
             EXPECT_FALSE(r.lakeSize);
             EXPECT_TRUE(r.arguments.empty());
         }},
        {"first install keeps auto-start off", R"(,"autoStart":false)", std::nullopt, [](const auto& r) {
             EXPECT_TRUE(r.isEnabled);
             EXPECT_FALSE(r.autoStart);
         }},
        {"an update keeps the user's switches", R"(,"autoStart":true)", previous, [](const auto& r) {
             // The manifest asks for auto-start and the earlier record has it off: the earlier
             // record wins, so a new version cannot turn back on what the user turned off.
             EXPECT_FALSE(r.isEnabled);
             EXPECT_FALSE(r.autoStart);
         }},
        {"texts trimmed, relative paths as written", R"(,"developerName":"  Dev \n","icon":"img/i.png","arguments":["-v"])",
         std::nullopt, [](const auto& r) {
             // The \n inside the raw string is two characters for C++ and becomes a line break
             // only when the JSON is decoded, so this row covers trimming of a real line break as
             // well as spaces.
             EXPECT_EQ(r.developerName, "Dev");
             EXPECT_EQ(r.iconRelativePath, "img/i.png");
             EXPECT_EQ(r.arguments, std::vector<std::string>{"-v"});
         }},
        {"permissions once each, in order", R"(,"permissions":["camera","microphone","camera"])", std::nullopt,
         [](const auto& r) {
             // The second "camera" is dropped and the first keeps its place: camera, microphone,
             // camera becomes camera, microphone. Sorting or keeping the last occurrence would
             // also remove the duplicate, but only the latter would change this result.
             EXPECT_EQ(r.permissions, (std::vector<HalvanaJSONPluginPermission>{HalvanaJSONPluginPermission::camera,
                                                                                 HalvanaJSONPluginPermission::microphone}));
         }},
        {"lake with glance", R"(,"lake":{"size":"big","clickLake":false,"glance":{"systemImage":"star","temporary":true}})",
         std::nullopt, [](const auto& r) {
             EXPECT_EQ(r.lakeSize, HalvanaJSONPluginLakeSize::big);
             EXPECT_EQ(r.lakeAllowsClick, false);
             EXPECT_EQ(r.glanceSymbol, "star");
             EXPECT_EQ(r.glanceIsTemporary, true);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The spaces around the name and the version are deliberate: every row thereby also checks
        // that both are trimmed, " Clock " to "Clock" and " 2.0 " to "2.0".
        const auto v = validationOf(R"({"schemaVersion":1,"identifier":"com.example.clock","name":" Clock ","version":" 2.0 ","executable":"bin/run")" +
                                    row.extra + "}");
        const auto r = HalvanaInstalledJSONPlugin::from(v, row.previous, now);
        EXPECT_EQ(r.identifier, "com.example.clock");
        EXPECT_EQ(r.name, "Clock");
        EXPECT_EQ(r.version, "2.0");
        EXPECT_EQ(r.packagePath, "/plugins/com.example.clock.halvanaplugin");
        // The record keeps the path relative to the package, not the absolute executableURL the
        // validation carries.
        EXPECT_EQ(r.executableRelativePath, "bin/run");
        EXPECT_EQ(r.packageSHA256, "aa");
        EXPECT_EQ(r.executableSHA256, "bb");
        EXPECT_EQ(r.installedAt, now);
        row.check(r);
    }
}

TEST(Rollback, UndoesInReverseOrderUnlessCommitted)
{
    // Declared outside the block because the undo steps run in the rollback's destructor, at the
    // closing brace, and their results are read after it.
    std::vector<int> undone;
    {
        HalvanaJSONPluginRollback rollback;
        rollback.onFailure([&] { undone.push_back(1); });
        // The step in the middle throws. The destructor has to swallow that and go on, since an
        // exception leaving a destructor ends the program by default. Step 3 runs before it and
        // step 1 after it, hence the expected {3, 1}.
        rollback.onFailure([&] { throw std::runtime_error("undo failed"); });
        rollback.onFailure([&] { undone.push_back(3); });
    }
    EXPECT_EQ(undone, (std::vector<int>{3, 1}));
    undone.clear();
    {
        HalvanaJSONPluginRollback rollback;
        rollback.onFailure([&] { undone.push_back(1); });
        // After a commit the destructor must run none of the registered steps, or a finished
        // install would be undone.
        rollback.commit();
    }
    EXPECT_TRUE(undone.empty());
}

TEST_F(Installer, TheApprovedContentIsTheInstalledContent)
{
    RecordingManager manager;
    manager->installSelectedPackage(makePackage(work.path, "Clock.halvanaplugin", manifestJSON("com.example.clock", R"(,"version":"2.0")")));
    manager.settle();
    ASSERT_EQ(manager.confirmations.size(), 1u);
    // Guards the next line, which takes the first entry it meets: with exactly one entry that is
    // the staged copy, and with none, dereferencing the iterator would be undefined.
    ASSERT_EQ(entries(staging()), 1u);
    // Something edits the staged copy while the confirmation is shown.
    const fs::path staged = fs::directory_iterator(staging())->path();
    // The replaced manifest is still well formed and has the same identifier, so the refusal
    // expected below has to come from comparing the content with what was approved, not from a
    // manifest that no longer decodes.
    writeFile(staged / "plugin.json", manifestJSON("com.example.clock", R"(,"version":"6.6.6")"));

    manager.confirmations[0].confirmAction();
    manager.settle();
    ASSERT_EQ(manager.alerts.size(), 1u);
    EXPECT_EQ(manager.alerts[0], "The plugin package changed after you confirmed it. Open it again to install it.");
    EXPECT_TRUE(manager->installedPlugins().empty());
    // A refused install has to clean up the staged copy as well, although it is the very thing
    // that was found changed.
    EXPECT_EQ(entries(staging()), 0u);
    EXPECT_EQ(workingCopies(), 0u);
}

TEST_F(Installer, FailedInstallsLeaveNoStagedOrWorkingCopies)
{
    RecordingManager manager;
    const fs::path source = makePackage(work.path);
    // The hook below picks this file out by name. It sits in a subfolder and so belongs to a
    // package that also has other entries to copy, which is what makes a partly made copy
    // possible.
    writeFile(source / "data" / "a.txt", "a");
    struct Row {
        const char* what;
        std::function<void()> act;
    };
    // Says which copy of a.txt fails, counting from 1. It is set again before each install, after
    // settle() has let the previous one end.
    int calls = 0;
    // The copy fails half-way: while staging, then while copying the staged copy in.
    HalvanaJSONPluginPackageManager::setCopyEntryHookForTesting([&](const fs::path& p) {
        // The name is tested first, so the counter goes down only for a.txt. Starting at 1, the
        // first copy finds 1 and throws. Starting at 2, the first copy finds 2, leaves 1 and
        // passes, and the second copy throws. Afterwards the counter is 0 or lower and no further
        // copy fails.
        if (p.filename() == "a.txt" && calls-- == 1)
            throw fs::filesystem_error("disk full", p, std::error_code(ENOSPC, std::generic_category()));
    });
    calls = 1; // the first copy (staging) fails
    manager->installSelectedPackage(source);
    manager.settle();
    EXPECT_EQ(manager.alerts.size(), 1u);
    // When staging fails there is nothing to ask about, so the user gets an alert and no
    // confirmation.
    EXPECT_TRUE(manager.confirmations.empty());
    EXPECT_EQ(entries(staging()), 0u);

    calls = 2; // staging works, the working copy fails
    manager->installSelectedPackage(source);
    manager.settle();
    ASSERT_EQ(manager.confirmations.size(), 1u);
    manager.confirmations[0].confirmAction();
    manager.settle();
    // The manager is the same for both halves and its alerts add up: one from the failed staging
    // and one from the failed working copy.
    EXPECT_EQ(manager.alerts.size(), 2u);
    EXPECT_TRUE(manager->installedPlugins().empty());
    EXPECT_EQ(entries(staging()), 0u);
    EXPECT_EQ(workingCopies(), 0u);
}

TEST_F(Installer, ValidationAndCopyingLeaveTheMainThreadFree)
{
    RecordingManager manager;
    const fs::path source = makePackage(work.path);
    // Holds the copy back until the test lets it go. Once the value is set the shared future stays
    // ready, so the hook blocks up to that moment and later calls pass straight through.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Atomic because the hook sets it on the thread that copies while the loop below reads it on
    // the main thread.
    std::atomic<bool> copying{false};
    // Were the copy made on the main thread, this wait would never end, because the line that
    // releases it comes later on that same thread. A regression of that kind therefore shows as a
    // hanging test, not as a failed check.
    HalvanaJSONPluginPackageManager::setCopyEntryHookForTesting([&, released](const fs::path&) {
        copying = true;
        released.wait();
    });
    manager->installSelectedPackage(source);
    // The call came back while the copy waits; the event loop still runs.
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    // Waits for both facts, in whichever order they come: a copy has reached the hook, and the
    // event loop has served a timer. Each round handles events for at most about 10 ms and then
    // looks at the flags again.
    while (!copying || !timerRan)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // At this moment the copy is known to be held in the hook, so busy without a question is a
    // stable state and not a lucky reading.
    EXPECT_TRUE(manager->isInstalling());
    EXPECT_TRUE(manager.confirmations.empty());
    release.set_value();
    manager.settle();
    EXPECT_EQ(manager.confirmations.size(), 1u);
    manager.confirmations[0].cancelAction();
}

TEST_F(Installer, ConfirmationShowsPlainTextAndTheMissingSandbox)
{
    RecordingManager manager;
    // Name and developer with a right-to-left override, an isolate, a line break and an escape.
    const std::string name = "Clock\xE2\x80\xAE" "gpj.exe\n\x1B[31m";
    const std::string developer = "Dev\xE2\x81\xA6" "X\xE2\x81\xA9";
    // The setting has three states: false and true force an answer, and nullopt takes the forced
    // answer away. The test goes through all three so that it does not depend on whether
    // bubblewrap works on the machine that runs it.
    Platform::Sandbox::setBubblewrapUsableForTesting(false);
    manager->installSelectedPackage(makePackage(work.path, "Clock.halvanaplugin",
                                                manifestJSON("com.example.clock", "")));
    manager.settle();
    ASSERT_EQ(manager.confirmations.size(), 1u);
    EXPECT_EQ(manager.confirmations[0].sandboxNotice, "Runs without the sandbox: bubblewrap cannot run on this system.");
    EXPECT_EQ(manager->sandboxNotice(), manager.confirmations[0].sandboxNotice);
    Platform::Sandbox::setBubblewrapUsableForTesting(true);
    // The manager works the notice out anew when asked, so it disappears as soon as the sandbox
    // counts as usable. The confirmation already shown keeps the text it was given.
    EXPECT_FALSE(manager->sandboxNotice());
    Platform::Sandbox::setBubblewrapUsableForTesting(std::nullopt);

    // A copy of a real request with its texts exchanged, so the view's own filtering is tested
    // whatever the manifest rules would have let through. It was copied with the notice in it,
    // which is why the detail text below still ends with that notice.
    HalvanaJSONPluginInstallConfirmationRequest request = manager.confirmations[0];
    request.pluginName = name;
    request.developerName = developer;
    request.prompt = "Are you sure you want to install \"" + name + "\"?";
    HalvanaJSONPluginInstallConfirmationView view(request, {}, {});
    // Only the invisible characters go. Of the escape sequence \x1B[31m the escape itself is
    // dropped and the printable "[31m" stays, and the line break disappears without leaving a
    // space.
    EXPECT_EQ(view.pluginName().toStdString(), "Clockgpj.exe[31m");
    EXPECT_EQ(view.prompt().toStdString(), "Are you sure you want to install \"Clockgpj.exe[31m\"?");
    EXPECT_EQ(view.developerLine().toStdString(), "DevX - 1.0");
    EXPECT_TRUE(view.detail().endsWith("\n\nRuns without the sandbox: bubblewrap cannot run on this system."));
    manager.confirmations[0].cancelAction();
}

// The installer made from its parts, as the manager makes it: its steps on
// the main thread wait for the scheduler it was given, the record takes
// that scheduler's time, and the first start asks the presenter.
TEST_F(Installer, OnItsOwnPartsTheMainThreadStepsRunOnTheGivenScheduler)
{
    // Without a usable sandbox the first start needs the user's approval, which is the path this
    // test follows to its end.
    Platform::Sandbox::setBubblewrapUsableForTesting(false);
    const auto installedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    // Holds the steps handed to it until runReady() is called, so the test can look at the state
    // between "posted" and "done". The time it is given is unlike the real one, which shows whose
    // clock the record takes.
    Platform::ManualScheduler clock(installedAt);
    DetachedRuntime runtime;
    RecordingPresenter presenter;
    // A refusal in case the presenter is asked: if the plug-in runs anyway, the approval must have
    // come from the confirmation.
    presenter.allowsUnsandboxedStarts = false;
    auto& defaults = Platform::DefaultsStore::standard();
    HalvanaJSONPluginInstalledList list(defaults);
    HalvanaJSONPluginRuntimeStatuses statuses;
    HalvanaJSONPluginRuntimeSettings settings(defaults, runtime);
    HalvanaJSONPluginUnsandboxedApprovals approvals(defaults);
    // The launcher and the installer are given the same list, statuses, settings, approvals,
    // presenter and clock, so what one changes the other sees. They are declared after those parts
    // and so are destroyed before them.
    HalvanaJSONPluginLauncher launcher({list, statuses, settings, approvals, runtime, presenter, clock});
    HalvanaJSONPluginInstaller installer({list, statuses, launcher, settings, approvals, presenter, clock});
    // Until the work off the main thread has handed its step to the clock;
    // false when it went elsewhere.
    auto posted = [&] {
        // The test sleeps instead of running the Qt event loop, so a step sent to that loop by
        // mistake would not run and the count would stay 0. The ten seconds bound such a failure;
        // normally the loop ends as soon as something is pending.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (clock.pendingCount() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return clock.pendingCount() > 0;
    };

    const fs::path package = makePackage(work.path);
    // Still running when its status is read: the usual test program ends at
    // once, and its end could be handled first.
    writeFile(package / "bin" / "run", "#!/bin/sh\nexec sleep 30\n", 0755);
    installer.installSelectedPackage(package);
    ASSERT_TRUE(posted());
    // The package has been staged and checked, but the question is a main thread step and waits
    // for the clock.
    EXPECT_TRUE(presenter.confirmations.empty());
    clock.runReady();
    ASSERT_EQ(presenter.confirmations.size(), 1u);
    EXPECT_FALSE(installer.isBusy());

    presenter.confirmations[0].confirmAction();
    ASSERT_TRUE(posted());
    // The same order after the confirmation: the copying is over, yet the list changes only inside
    // runReady(), so nothing off the main thread has touched it.
    EXPECT_TRUE(list.plugins().empty());
    clock.runReady();
    // gtest evaluates the streamed text only when the check fails, so at(0) is not reached while
    // the alerts are empty.
    EXPECT_TRUE(presenter.alerts.empty()) << presenter.alerts.at(0);
    ASSERT_EQ(list.plugins().size(), 1u);
    EXPECT_EQ(list.plugins()[0].installedAt, installedAt);
    // Told about the missing sandbox in the confirmation, so no second question.
    EXPECT_TRUE(presenter.unsandboxedAsks.empty());
    EXPECT_TRUE(launcher.isUnsandboxedStartApproved(list.plugins()[0]));
    EXPECT_TRUE(statuses.status("com.example.clock").isRunning());
    // The program would go on sleeping for up to 30 seconds after the test, so it is stopped here.
    launcher.stop("com.example.clock");
    Platform::Sandbox::setBubblewrapUsableForTesting(std::nullopt);
}

TEST(DisplayText, DropsControlAndBidirectionalCharacters)
{
    // The literals are split because a hex escape takes in every hex digit that follows: unsplit,
    // "\x7F" before "del" would swallow the d and the e. The rows separate two treatments: control
    // and direction characters vanish without a space, while a byte that is not valid UTF-8
    // becomes U+FFFD, the bytes EF BF BD. Some of the dropped characters take two or three bytes,
    // and the last rows but one keep accents and emoji, so filtering by single bytes would not
    // pass.
    const std::pair<std::string, std::string> rows[] = {
        {"Plain name", "Plain name"},
        {"Tab\tand\nbreaks\r", "Tabandbreaks"},
        {"\x7F" "del\xC2\x85" "nel", "delnel"},
        {"\xE2\x80\x8E" "lrm\xE2\x80\x8F" "rlm\xD8\x9C" "alm", "lrmrlmalm"},
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE" "x", "x"},
        {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9" "y", "y"},
        {"Caf\xC3\xA9 \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC", "Caf\xC3\xA9 \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC"},
        {"bad\xFF" "byte", "bad\xEF\xBF\xBD" "byte"},
    };
    for (const auto& [input, expected] : rows)
        EXPECT_EQ(HalvanaJSONPluginPackageRules::displayText(input), expected) << input;
}

TEST_F(Installer, SettingsFileNeverFollowsAPlantedLink)
{
    const fs::path plugins = env.plugins();
    const fs::path outside = work.path / "outside";
    fs::create_directories(outside);
    writeFile(outside / "authorized_keys", "KEEP");
    fs::create_directories(plugins / ".settings");
    // The link sits under exactly the name the settings file will get. An ordinary open for
    // writing would follow it and overwrite the file outside.
    fs::create_symlink(outside / "authorized_keys", plugins / ".settings" / "com.example.clock.json");
    HalvanaJSONPluginRuntimeFiles::writeSettingsFile(plugins, "com.example.clock", "{}");
    EXPECT_EQ(readFile(outside / "authorized_keys"), "KEEP");
    // The link has to be replaced, not merely left alone: the settings must end up in a regular
    // file under this name.
    EXPECT_FALSE(fs::is_symlink(plugins / ".settings" / "com.example.clock.json"));
    EXPECT_EQ(readFile(plugins / ".settings" / "com.example.clock.json"), "{}");
    // status() follows links, which is harmless after the check above that this is no link. The
    // mask leaves the permission bits, and these must be exactly 0600, so the file is readable and
    // writable by its owner and nobody else.
    EXPECT_EQ(fs::status(plugins / ".settings" / "com.example.clock.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // The folder itself replaced by a link: the write fails and nothing lands there.
    fs::remove_all(plugins / ".settings");
    // Checking the last part of the path is not enough: here .settings itself is the link, and a
    // write by plain path would create com.example.clock.json in the folder outside.
    fs::create_directory_symlink(outside, plugins / ".settings");
    EXPECT_THROW(HalvanaJSONPluginRuntimeFiles::writeSettingsFile(plugins, "com.example.clock", "{}"), fs::filesystem_error);
    // The count catches more than a changed file: a settings file or a temporary one created in
    // the outside folder would make it 2.
    EXPECT_EQ(entries(outside), 1u);
    EXPECT_EQ(readFile(outside / "authorized_keys"), "KEEP");
}

TEST_F(Installer, ProcessEnvironmentPointsAtNoAgentBusOrDisplay)
{
    RecordingManager manager;
    const std::pair<const char*, const char*> planted[] = {
        {"SSH_AUTH_SOCK", "/run/user/1000/ssh-agent"}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"},
        {"DISPLAY", ":7"}, {"XAUTHORITY", "/run/user/1000/xauth"}, {"WAYLAND_DISPLAY", "wayland-0"},
        {"GPG_AGENT_INFO", "/run/user/1000/gnupg/S.gpg-agent"}};
    // An empty optional means the variable was not set, which differs from set to an empty string.
    // The two are put back differently, by unsetenv and by setenv.
    std::map<std::string, std::optional<std::string>> saved;
    for (const auto& [name, value] : planted) {
        const char* old = std::getenv(name);
        // The value is copied before setenv replaces it, because the pointer from getenv may no
        // longer be valid after that.
        saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv(name, value, 1);
    }
    ::setenv("HALVANA_TEST_KEPT", "yes", 1);
    // No package is made for this test: the environment is worked out from the record's identifier
    // and path.
    HalvanaInstalledJSONPlugin record;
    record.identifier = "com.example.clock";
    record.packagePath = (env.plugins() / "com.example.clock.halvanaplugin").string();
    const auto e = manager->processEnvironment(record);
    for (const auto& [name, value] : planted)
        EXPECT_FALSE(e.count(name)) << name;
    // An ordinary variable of the program still reaches the plug-in. Without this check an empty
    // environment would pass the loop above.
    EXPECT_EQ(e.at("HALVANA_TEST_KEPT"), "yes");
    EXPECT_EQ(e.at("HALVANA_PLUGIN_DATA"), HalvanaJSONPluginPackageManager::dataDirectoryURL("com.example.clock").string());
    // The environment belongs to the whole test process, so later tests would see the planted
    // values if they were not undone.
    for (const auto& [name, value] : saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    ::unsetenv("HALVANA_TEST_KEPT");
}

namespace {

// What the plug-ins folder holds besides the installed package and the
// folders of settings, decisions and data.
std::vector<std::string> leftovers(const fs::path& plugins, const std::string& identifier)
{
    std::vector<std::string> found;
    std::error_code ec;
    // A missing plug-ins folder gives an empty result through the error code. The names are
    // returned rather than counted so that a failing comparison prints what was left.
    for (const auto& e : fs::directory_iterator(plugins, ec)) {
        const std::string name = e.path().filename().string();
        if (name != identifier + ".halvanaplugin" && name != ".settings" && name != ".permissions" && name != ".data")
            found.push_back(name);
    }
    return found;
}

// The recovery says what it found and did, in one line, or nothing when there was nothing to do.
void expectTold(const LogRecording& log, const std::string& told)
{
    // Each recovery message in the tables below contains the word "interrupted", so filtering on
    // it leaves out the unrelated lines of a start. Comparing whole vectors then demands exactly
    // one such line, or none; a new message without that word would go unnoticed here.
    std::vector<std::string> recovery;
    for (const auto& line : log.lines())
        if (line.find("interrupted") != std::string::npos)
            recovery.push_back(line);
    if (told.empty())
        EXPECT_EQ(recovery, std::vector<std::string>{});
    else
        EXPECT_EQ(recovery, std::vector<std::string>{"[HalvanaJSONPlugin] " + told});
}

} // namespace

// An install killed (SIGKILL, in a child process of the test) at each point
// between its steps, and the program started again: the plug-in is the old
// version or the new one and it starts, a first install is there whole or
// not at all, and no working copy, set-aside folder, marker or staged copy
// is left.
TEST(InstallCrash, AnInstallKilledAtAnyStepLeavesAPluginThatRunsAndNothingElse)
{
    using Step = HalvanaJSONPluginInstaller::Step;
    // The saved record is the dividing line. A kill before recordSaved must lead back to 1.0, or
    // to nothing for a first install; from recordSaved on the result is 2.0. The recovery speaks
    // only where a marker was on disk: before markerWritten and after done there is none, so those
    // rows expect silence, though copies left behind must still be cleared. A first install has no
    // old version, hence no rows for setting one aside or removing it.
    struct Row {
        const char* name;
        bool update;
        Step step;
        const char* version; // what the next start runs; empty: nothing installed
        const char* told;    // the recovery's log line (after "[HalvanaJSONPlugin] "); empty: none
    } rows[] = {
        {"update, staged", true, Step::staged, "1.0", ""},
        {"update, working copy made", true, Step::workingCopyMade, "1.0", ""},
        {"update, marker written", true, Step::markerWritten, "1.0", "an install of plugin=com.example.clock was interrupted; the recorded version 1.0 is whole and stays installed"},
        {"update, old version set aside", true, Step::previousSetAside, "1.0", "an update of plugin=com.example.clock was interrupted before its record was saved; put back the installed "
         "version 1.0"},
        {"update, new version moved in", true, Step::movedIn, "1.0", "an update of plugin=com.example.clock was interrupted before its record was saved; put back the installed "
         "version 1.0"},
        {"update, record saved", true, Step::recordSaved, "2.0",
         "finished the interrupted install of plugin=com.example.clock: version 2.0 was already recorded; removed the folder of the "
         "version it replaced"},
        {"update, old version removed", true, Step::previousRemoved, "2.0", "an install of plugin=com.example.clock was interrupted; the recorded version 2.0 is whole and stays installed"},
        {"update, done", true, Step::done, "2.0", ""},
        {"first install, staged", false, Step::staged, "", ""},
        {"first install, working copy made", false, Step::workingCopyMade, "", ""},
        {"first install, marker written", false, Step::markerWritten, "",
         "a first install of plugin=com.example.clock was interrupted before it moved anything in; there was nothing to undo"},
        {"first install, moved in", false, Step::movedIn, "",
         "a first install of plugin=com.example.clock was interrupted before its record was saved; removed its copied files"},
        {"first install, record saved", false, Step::recordSaved, "2.0", "an install of plugin=com.example.clock was interrupted; the recorded version 2.0 is whole and stays installed"},
        {"first install, done", false, Step::done, "2.0", ""},
    };
    const std::string id = "com.example.clock";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Made inside the loop so that each row gets its own folders and settings. What one killed
        // install leaves must not reach the next row.
        IsolatedEnvironment env;
        TempDir work;
        const fs::path v1 = makePackage(work.path, "Clock.halvanaplugin");
        const fs::path v2 = makePackage(work.path, "Clock2.halvanaplugin", manifestJSON(id, R"(,"version":"2.0")"));
        writeFile(v2 / "bin" / "run", "#!/bin/sh\n# the new version\nexit 0\n", 0755);
        if (row.update) {
            RecordingManager installed;
            installed->installPackage(v1);
            ASSERT_TRUE(installed.alerts.empty()) << installed.alerts.front();
            // The new plug-in is stopped and its manager destroyed before the fork, so the child
            // begins with an installed plug-in and no running one.
            installed->stopAllPlugins();
        }
        // The child and the later restart both rely on the settings file, so the installed version
        // has to be on disk before the fork.
        env.defaults->synchronize();

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set after the fork, in the child's own copy of the memory, so the parent's hook
            // stays unset. SIGKILL cannot be caught and runs no destructors: the folders and the
            // settings file stay as they were at that step, which is the state the parent goes on
            // to examine.
            HalvanaJSONPluginInstaller::setStepHookForTesting([&](Step step) {
                if (step == row.step)
                    ::kill(::getpid(), SIGKILL);
            });
            // Nothing is started: a plug-in of a killed program would outlive it.
            Platform::Sandbox::setBubblewrapUsableForTesting(false);
            RecordingManager updating;
            updating.allowsUnsandboxedStarts = false;
            updating->installSelectedPackage(v2);
            updating.settle();
            // The child leaves through _exit on each path and never returns into gtest, which
            // would otherwise run the remaining rows twice. The two codes tell the failures apart.
            // The message below prints the raw wait status, in which Linux shifts the code by 8
            // bits: 2 appears as 512 (no confirmation came) and 3 as 768 (the step never came).
            if (updating.confirmations.size() != 1)
                ::_exit(2);
            updating.confirmations[0].confirmAction();
            updating.settle();
            ::_exit(3); // the step never came
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Ending by itself is a failure too: the row proves something only if the child really
        // died at the chosen step.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

        // The next start reads what the killed one left on disk.
        Platform::DefaultsStore restarted(QString::fromStdString((env.root.path / "defaults.conf").string()));
        // A new store over the same file stands for the next start. The one in env still holds
        // what the parent knew before the fork and would hide what the child saved.
        Platform::DefaultsStore::setStandardForTesting(&restarted);
        {
            // Has to exist before the manager, because the recovery runs while the manager is
            // constructed and its lines are compared straight afterwards.
            LogRecording log;
            RecordingManager started;
            expectTold(log, row.told);
            const fs::path package = env.plugins() / (id + ".halvanaplugin");
            if (std::string(row.version).empty()) {
                EXPECT_TRUE(started->installedPlugins().empty());
                EXPECT_FALSE(fs::exists(package));
            } else {
                ASSERT_EQ(started->installedPlugins().size(), 1u);
                const auto record = started->installedPlugins().front();
                EXPECT_EQ(record.version, row.version);
                // The version in the record alone is not enough: the folder on disk must also pass
                // validation against that record, which a mix of the old files and the new record
                // would not.
                EXPECT_NO_THROW(started->revalidateInstalledPackage(record));
                started->startPlugin(id);
                EXPECT_TRUE(started->runtimeStatus(id).isRunning()) << started->runtimeStatus(id).detailText();
                started->stopAllPlugins();
            }
            EXPECT_EQ(leftovers(env.plugins(), id), std::vector<std::string>{});
            // The staged copies lie in the temporary folder, outside the plug-ins folder, so
            // leftovers() does not see them.
            EXPECT_EQ(entries(env.root.path / "tmp" / "HalvanaPluginInstallConfirmations"), 0u);
        }
        // The next statement out of this row destroys the restarted store, so the standard one
        // must point elsewhere first. The manager that used it is already gone with the inner
        // block.
        Platform::DefaultsStore::setStandardForTesting(env.defaults.get());
    }
    HalvanaJSONPluginInstaller::setStepHookForTesting({});
}

// An uninstall killed (SIGKILL, in a child process) at each point between its
// steps, the removal of its files included, and the program started again:
// the plug-in is installed whole and starts, or it is gone with its settings
// file, data and known client, and nothing it had is left in the folder.
TEST(InstallCrash, AnUninstallKilledAtAnyStepLeavesThePluginWholeOrGone)
{
    using Step = HalvanaJSONPluginPackageManager::UninstallStep;
    // Again the saved record decides. Killed at markerWritten, the uninstall is dropped and the
    // plug-in stays whole; from recordSaved on, the next start completes it. At filesRemoved only
    // the marker is left to clear, so the message differs, and at done there is nothing to report.
    struct Row {
        const char* name;
        Step step;
        bool installed;   // what the next start finds
        const char* told; // the recovery's log line; empty: none
    } rows[] = {
        {"marker written", Step::markerWritten, true,
         "an uninstall of plugin=com.example.clock was interrupted before its record was removed; nothing was removed and "
         "version 1.0 stays installed"},
        {"record's removal saved", Step::recordSaved, false, "finished the interrupted uninstall of plugin=com.example.clock: " "removed the files it had left"},
        {"folders set aside", Step::setAside, false, "finished the interrupted uninstall of plugin=com.example.clock: " "removed the files it had left"},
        {"files removed", Step::filesRemoved, false, "finished the interrupted uninstall of plugin=com.example.clock: " "its files were already gone"},
        {"done", Step::done, false, ""},
    };
    const std::string id = "com.example.clock";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        IsolatedEnvironment env;
        TempDir work;
        {
            RecordingManager installed;
            installed->installPackage(makePackage(work.path));
            ASSERT_TRUE(installed.alerts.empty()) << installed.alerts.front();
            installed->stopAllPlugins();
        }
        // Data and a known client are planted so that the checks after the restart have something
        // to miss: without them "gone" would also be true of things that never existed.
        writeFile(HalvanaJSONPluginPackageManager::dataDirectoryURL(id) / "state.json", "{}");
        auto known = loadJSONPluginKnownClients(*env.defaults);
        known["plugin." + id].stableID = "plugin." + id;
        known["plugin." + id].displayName = "Clock";
        saveJSONPluginKnownClients(*env.defaults, known);
        env.defaults->synchronize();

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            HalvanaJSONPluginPackageManager::setUninstallStepHookForTesting([&](Step step) {
                if (step == row.step)
                    ::kill(::getpid(), SIGKILL);
            });
            Platform::Sandbox::setBubblewrapUsableForTesting(false);
            RecordingManager uninstalling;
            uninstalling->uninstallPlugin(id);
            uninstalling.settle();
            ::_exit(3); // the step never came
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

        Platform::DefaultsStore restarted(QString::fromStdString((env.root.path / "defaults.conf").string()));
        Platform::DefaultsStore::setStandardForTesting(&restarted);
        {
            LogRecording log;
            RecordingManager started;
            expectTold(log, row.told);
            const fs::path package = env.plugins() / (id + ".halvanaplugin");
            if (row.installed) {
                ASSERT_EQ(started->installedPlugins().size(), 1u);
                const auto record = started->installedPlugins().front();
                EXPECT_NO_THROW(started->revalidateInstalledPackage(record));
                // The plug-in counts as whole only if its data survived too, not just its package
                // and record.
                EXPECT_TRUE(fs::exists(HalvanaJSONPluginPackageManager::dataDirectoryURL(id) / "state.json"));
                started->startPlugin(id);
                EXPECT_TRUE(started->runtimeStatus(id).isRunning()) << started->runtimeStatus(id).detailText();
                started->stopAllPlugins();
            } else {
                EXPECT_TRUE(started->installedPlugins().empty());
                EXPECT_FALSE(fs::exists(package));
                EXPECT_FALSE(fs::exists(HalvanaJSONPluginPackageManager::dataDirectoryURL(id)));
                EXPECT_FALSE(fs::exists(HalvanaJSONPluginPackageManager::settingsFileURL(id)));
                // Read from the restarted store, so it shows what reached the settings file and
                // not what the parent planted in memory.
                EXPECT_FALSE(loadJSONPluginKnownClients(restarted).count("plugin." + id));
            }
            EXPECT_EQ(leftovers(env.plugins(), id), std::vector<std::string>{});
        }
        Platform::DefaultsStore::setStandardForTesting(env.defaults.get());
    }
    HalvanaJSONPluginPackageManager::setUninstallStepHookForTesting({});
}

// An uninstall that cannot save the record's removal, or cannot change the
// plug-ins folder, says so in its alert, in the user's words and with the
// plug-in's own folder apart, and removes nothing: after a start with room
// the plug-in is there as it was.
TEST(Uninstall, AnUninstallThatCannotBeRecordedSaysSoAndRemovesNothing)
{
    // The two amounts make the uninstall fail at different steps. With 16 not even the marker
    // fits, so the folder is reported; with 70 the marker fits and saving the settings fails. If
    // the marker ever grew beyond 70, the second row would get the first row's alert and its
    // number would have to rise.
    struct Row {
        const char* name;
        rlim_t room; // what a file may still take
        std::string alert; // {folder} stands for the plug-in's folder
    } rows[] = {
        {"a full disk", 16,
         "\"Clock\" could not be uninstalled. The folder Halvana Tessaro keeps plugins in could not be changed. A file is too large for "
         "the disk. Nothing was removed.\n{folder}"},
        {"room for a marker, none for the settings", 70,
         "\"Clock\" could not be uninstalled. Its removal could not be saved in the settings: the disk may be full or the "
         "settings folder read-only. Nothing was removed."},
    };
    const std::string id = "com.example.clock";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        IsolatedEnvironment env;
        TempDir work;
        Platform::Sandbox::setBubblewrapUsableForTesting(false);
        RecordingManager manager;
        manager->installPackage(makePackage(work.path));
        ASSERT_TRUE(manager.alerts.empty()) << manager.alerts.front();
        writeFile(HalvanaJSONPluginPackageManager::dataDirectoryURL(id) / "state.json", "{}");
        const fs::path package = env.plugins() / (id + ".halvanaplugin");
        {
            // The limit ends with this block, so it covers the uninstall alone and neither the
            // checks nor the restart below run under it.
            FullDisk full(row.room);
            manager->uninstallPlugin(id);
            manager.settle();
        }
        std::string expected = row.alert;
        // The folder is known only at run time, so the placeholder, 8 characters with its braces,
        // is replaced here. The second row's text has none and stays as it is.
        if (const auto at = expected.find("{folder}"); at != std::string::npos)
            expected.replace(at, 8, package.string());
        ASSERT_EQ(manager.alerts.size(), 1u);
        EXPECT_EQ(manager.alerts[0], expected);
        // The list in memory must still have the plug-in as well. The restart further down asks
        // the same of what is on disk.
        EXPECT_EQ(manager->installedPlugins().size(), 1u);
        EXPECT_TRUE(fs::exists(package / "plugin.json"));
        EXPECT_TRUE(fs::exists(HalvanaJSONPluginPackageManager::settingsFileURL(id)));
        EXPECT_TRUE(fs::exists(HalvanaJSONPluginPackageManager::dataDirectoryURL(id) / "state.json"));
        manager->stopAllPlugins();

        Platform::DefaultsStore restarted(QString::fromStdString((env.root.path / "defaults.conf").string()));
        Platform::DefaultsStore::setStandardForTesting(&restarted);
        {
            RecordingManager started;
            ASSERT_EQ(started->installedPlugins().size(), 1u);
            EXPECT_NO_THROW(started->revalidateInstalledPackage(started->installedPlugins().front()));
            // In the second row a marker had been written before the failure; it must not remain
            // either.
            EXPECT_EQ(leftovers(env.plugins(), id), std::vector<std::string>{});
        }
        Platform::DefaultsStore::setStandardForTesting(env.defaults.get());
    }
    Platform::Sandbox::setBubblewrapUsableForTesting(std::nullopt);
}

// A marker that is not a regular file is never opened by the start's
// recovery: a FIFO does not hang it, a link is not followed (here to a marker
// that would have the folder removed), and the marker's name goes.
TEST(InstallCrash, AMarkerThatIsNotARegularFileIsNeverOpened)
{
    const char* rows[] = {"a FIFO", "a link to a marker"};
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        IsolatedEnvironment env;
        TempDir work;
        HalvanaJSONPluginFolders::ensurePlugins();
        // Put straight into the plug-ins folder without an install, so no record speaks for it.
        // That makes it the kind of folder a marker of an unfinished first install would have
        // removed.
        const fs::path folder = makePackage(env.plugins(), "com.example.clock.halvanaplugin");
        const fs::path marker = env.plugins() / ".0F6E2C1A-1111-4222-8333-944455556666.pending";
        // Compares pointers, not text: row is a copy of the array's element, so it equals rows[0]
        // in the first round and not in the second.
        if (row == rows[0]) {
            // Opening a FIFO for reading waits until someone opens it for writing, and nobody does
            // here. A recovery that opened it would hang the test.
            ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0);
        } else {
            writeFile(work.path / "marker", R"({"identifier":"com.example.clock","previous":""})");
            fs::create_symlink(work.path / "marker", marker);
        }
        RecordingManager started;
        EXPECT_TRUE(fs::exists(folder / "plugin.json"));
        // Looks at the name itself. fs::exists would follow a link and so could not tell a removed
        // link from one whose target is missing.
        EXPECT_FALSE(HalvanaJSONPluginFolders::existsNoFollow(marker));
        // Removing the marker must take away the link and not the file it points to. The FIFO has
        // no such target, so that row is let through.
        EXPECT_TRUE(fs::exists(work.path / "marker") || row == rows[0]);
    }
}

// What an install that fails tells names the package the user chose, never
// the copies the install makes of it (the staged copy, the working copy).
TEST_F(Installer, AnInstallsAlertNamesTheUsersPackageNotItsCopies)
{
    struct Row {
        const char* name;
        bool atConfirmation; // the disk fills after the question, while the confirmed copy is made
    } rows[] = {
        {"the disk full while the package is staged", false},
        {"the disk full while the confirmed package is copied in", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows share the fixture's folders, so each gets a package name of its own, "Clock A"
        // or "Clock B". The space also shows that the path appears in the alert unaltered.
        const fs::path package = makePackage(work.path, std::string("Clock ") + (row.atConfirmation ? "B" : "A") + ".halvanaplugin");
        writeFile(package / "bin" / "data.bin", std::string(4096, 'x'));
        RecordingManager manager;
        {
            // An optional, so that the limit can start in one row only and still last until the
            // end of this block. In the other row the package is staged with room to spare.
            std::optional<FullDisk> full;
            if (!row.atConfirmation)
                full.emplace();
            manager->installSelectedPackage(package);
            manager.settle();
        }
        if (row.atConfirmation) {
            ASSERT_EQ(manager.confirmations.size(), 1u);
            // Starts after the question has been shown and before it is answered, so only the copy
            // made from the confirmed package runs out of room.
            FullDisk full;
            manager.confirmations[0].confirmAction();
            manager.settle();
        }
        ASSERT_EQ(manager.alerts.size(), 1u);
        const std::string& alert = manager.alerts[0];
        EXPECT_EQ(alert.find(".installing"), std::string::npos) << alert;
        EXPECT_EQ(alert.find("HalvanaPluginInstallConfirmations"), std::string::npos) << alert;
        // rfind with position 0 tries that position alone, so a result of 0 means the alert starts
        // with this text: the reason on the first line, then the path the user chose.
        EXPECT_EQ(alert.rfind("A file is too large for the disk.\n" + package.string(), 0), 0u) << alert;
        EXPECT_TRUE(manager->installedPlugins().empty());
    }
}

// An uninstall's removal of the files runs off the main thread: the call
// returns with the plug-in gone from the list, the files follow.
TEST(Uninstall, TheFilesAreRemovedOffTheMainThread)
{
    IsolatedEnvironment env;
    TempDir work;
    RecordingManager manager;
    manager->installPackage(makePackage(work.path));
    manager->stopAllPlugins();
    // A default-constructed id stands for no thread. If it is still unchanged at the end, the step
    // never came, which would otherwise pass as "not the main thread".
    std::thread::id removedOn;
    HalvanaJSONPluginPackageManager::setUninstallStepHookForTesting([&](HalvanaJSONPluginPackageManager::UninstallStep step) {
        if (step == HalvanaJSONPluginPackageManager::UninstallStep::filesRemoved)
            removedOn = std::this_thread::get_id();
    });
    manager->uninstallPlugin("com.example.clock");
    // Checked before settle(): the list is already updated when the call returns, while the files
    // may still be there.
    EXPECT_TRUE(manager->installedPlugins().empty());
    manager.settle();
    // The hook refers to removedOn, a local of this test, and no fixture clears it here.
    HalvanaJSONPluginPackageManager::setUninstallStepHookForTesting({});
    EXPECT_NE(removedOn, std::thread::id());
    EXPECT_NE(removedOn, std::this_thread::get_id());
    EXPECT_FALSE(fs::exists(env.plugins() / "com.example.clock.halvanaplugin"));
    EXPECT_EQ(leftovers(env.plugins(), "com.example.clock"), std::vector<std::string>{});
}

// A confirmed update removes the replaced version's folder off the main
// thread: the new version is recorded and in place first.
TEST_F(Installer, AnUpdateRemovesTheReplacedVersionOffTheMainThread)
{
    RecordingManager manager;
    manager->installPackage(makePackage(work.path));
    manager->stopAllPlugins();
    std::thread::id removedOn;
    // Only previousRemoved is noted, because the claim is about removing the old folder; the
    // install's other steps may run on other threads.
    HalvanaJSONPluginInstaller::setStepHookForTesting([&](HalvanaJSONPluginInstaller::Step step) {
        if (step == HalvanaJSONPluginInstaller::Step::previousRemoved)
            removedOn = std::this_thread::get_id();
    });
    manager->installSelectedPackage(makePackage(work.path, "Clock2.halvanaplugin", manifestJSON("com.example.clock", R"(,"version":"2.0")")));
    manager.settle();
    ASSERT_EQ(manager.confirmations.size(), 1u);
    manager.confirmations[0].confirmAction();
    manager.settle();
    // The fixture's TearDown clears the copy hook but not this one, which refers to a local
    // variable.
    HalvanaJSONPluginInstaller::setStepHookForTesting({});
    ASSERT_TRUE(manager.alerts.empty()) << manager.alerts.front();
    EXPECT_EQ(manager->installedPlugins().front().version, "2.0");
    // First that the step came at all, then that it came on another thread, as in the uninstall
    // test above.
    EXPECT_NE(removedOn, std::thread::id());
    EXPECT_NE(removedOn, std::this_thread::get_id());
    EXPECT_EQ(workingCopies(), 0u);
    EXPECT_EQ(leftovers(env.plugins(), "com.example.clock"), std::vector<std::string>{});
}
