/*
 * Checks the choice of a package among start paths, the question asked before an extension runs
 * without the sandbox, the panel's menu title, and the end of the process on SIGTERM. The first
 * three call a function and compare its result, the question with a small bundle written to a
 * temporary folder. The signal test needs a process it can lose, so it forks a child, waits for
 * its ready byte, sends the signal and judges the time taken and the exit status.
 */
#include "Halvana_Tessaro/App/TessaroAppDelegate.h"
#include "Halvana_Tessaro/App/TessaroApplication.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchPanel.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallConfirmationWindow.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(TessaroApplication, OnlyTheFirstPluginPackageIsOpenedAndWithoutOneTheFirstFileIsRefused)
{
    struct Case {
        QStringList paths;
        // Holds no value only for an empty list; any other list yields one of its own entries
        // unchanged.
        std::optional<QString> expected;
    };
    const QString a = QStringLiteral("/home/u/A.halvanaplugin");
    const QString b = QStringLiteral("/home/u/B.halvanaplugin");
    // With readme.txt, B, A the text file is passed over and B wins by its place in the list. The
    // suffix matches in capitals and before a trailing slash, and the slash stays in the result. A
    // name without the dot, or with .zip after the suffix, is no package.
    for (const Case& c : {Case{{a, b}, a},
                          Case{{QStringLiteral("/x/readme.txt"), b, a}, b},
                          Case{{QStringLiteral("/x/TIMER.HALVANAPLUGIN")}, QStringLiteral("/x/TIMER.HALVANAPLUGIN")},
                          Case{{QStringLiteral("/x/Timer.halvanaplugin/")}, QStringLiteral("/x/Timer.halvanaplugin/")},
                          // No package: the first file goes to the install, which says why it is refused.
                          Case{{QStringLiteral("/x/halvanaplugin"), QStringLiteral("/x/a.halvanaplugin.zip")}, QStringLiteral("/x/halvanaplugin")},
                          Case{{QStringLiteral("/x/Timer")}, QStringLiteral("/x/Timer")},
                          Case{{}, std::nullopt}}) {
        // The cases share this line, so the joined paths tell which one failed.
        EXPECT_EQ(pluginPackageToOpen(c.paths), c.expected) << c.paths.join(QLatin1Char(',')).toStdString();
    }
}

// An extension's start without the sandbox asks what a plug-in's does: the
// name once (the title and its own line), the developer below it, the
// bundle identifier and folder, and the icon file the bundle names.
TEST(ExtensionUnsandboxedStart, TheQuestionShowsWhatThePluginsQuestionShows)
{
    QTemporaryDir dir;
    const std::filesystem::path bundle = dir.filePath(QStringLiteral("Weather.appex")).toStdString();
    // Creates the parents too; an ofstream makes a file but no folders.
    std::filesystem::create_directories(bundle / "Contents" / "Resources");
    // The stream is a temporary: it is flushed and closed at the end of the statement, before the
    // request reads the file. The icon is named without its extension, so "weather" has to lead to
    // weather.png.
    std::ofstream(bundle / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIconFile</key><string>weather</string></dict></plist>";
    // Three letters instead of an image are enough, as only the path is compared.
    std::ofstream(bundle / "Contents" / "Resources" / "weather.png") << "png";
    TessaroInstalledExtension extension;
    extension.bundleIdentifier = "com.example.weather";
    extension.localizedName = "Weather";
    extension.metadata.developerName = "Example Developer";
    extension.bundlePath = bundle.string();
    // The source given is the bundle itself; the question must carry the icon file found inside
    // it.
    extension.iconSourcePath = bundle.string();
    const auto question = extensionUnsandboxedStartRequest(extension, "Runs without the sandbox.");
    EXPECT_EQ(question.pluginName, "Weather");
    EXPECT_EQ(question.developerName, std::optional<std::string>("Example Developer"));
    EXPECT_EQ(question.identifier, "com.example.weather");
    EXPECT_EQ(question.folder, bundle.string());
    // canonical() resolves links, so the comparison also holds where the temporary folder lies
    // behind one.
    EXPECT_EQ(question.iconSourcePath,
              std::optional(std::filesystem::canonical(bundle / "Contents" / "Resources" / "weather.png").string()));
    EXPECT_EQ(question.prompt, "Start this extension without the sandbox?");
    EXPECT_TRUE(question.cancelIsDefault);
    // What the window's developer line reads: the developer, not the name again.
    EXPECT_EQ(HalvanaJSONPluginInstallConfirmationView::developerLineFor(question.developerName, question.version,
                                                                         question.identifier),
              "Example Developer");
}

TEST(TessaroNotchPanel, ContextMenuTitleCarriesTheVersionWhenThereIsOne)
{
    // Without a version no space may trail the name.
    EXPECT_EQ(TessaroNotchPanel::contextMenuTitle(QString()), QStringLiteral("Halvana Tessaro"));
    EXPECT_EQ(TessaroNotchPanel::contextMenuTitle(QStringLiteral("1.0.0")), QStringLiteral("Halvana Tessaro 1.0.0"));
}

// SIGTERM to a child that runs the application's signal handling, with its
// main thread in the event loop or busy for good: the first quits cleanly,
// the second is ended by the deadline.
TEST(TessaroApplication, ATerminationSignalEndsTheProcessWithinTwoSecondsEvenWhileBusy)
{
    using namespace std::chrono;
    for (const bool busy : {false, true}) {
        int ready[2];
        // The child reports over this pipe that its loop runs; a signal sent earlier could meet it
        // before its handling is installed.
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // QCoreApplication keeps a reference to argc and uses argv, so both must outlive it.
            int argc = 1;
            char name[] = "tessaro-signal-test";
            char* argv[] = {name, nullptr};
            QCoreApplication app(argc, argv);
            tessaroQuitOnTerminationSignals(app, tessaroTerminationDeadline);
            // Fires once exec() runs. In the busy case the callback then never returns, so the
            // loop cannot process a quit; volatile keeps the empty loop from being optimised away.
            QTimer::singleShot(0, &app, [&] {
                [[maybe_unused]] const ssize_t n = ::write(ready[1], "r", 1);
                for (volatile bool spin = busy; spin;) {
                }
            });
            ::_exit(app.exec());
        }
        ::close(ready[1]);
        char byte = 0;
        // Blocks until the child is ready. With the parent's write end closed, a child that dies
        // first gives 0 here instead of a hang.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        const auto sent = steady_clock::now();
        ::kill(child, SIGTERM);
        int status = 0;
        pid_t done = 0;
        // WNOHANG returns 0 while the child runs. Polling for 5 s, beyond the 2 s allowed, lets a
        // late end be reported with its time.
        while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && steady_clock::now() - sent < seconds(5))
            ::usleep(10'000);
        const auto took = duration_cast<milliseconds>(steady_clock::now() - sent);
        // A child still running is killed and reaped before the assertion below can leave the
        // test.
        if (done == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        ASSERT_EQ(done, child) << "busy=" << busy << ": still running 5 s after SIGTERM";
        EXPECT_LT(took, milliseconds(2000)) << "busy=" << busy;
        ASSERT_TRUE(WIFEXITED(status)) << "busy=" << busy;
        // A clean quit returns 0 from exec(); the deadline gives 128 + 15 = 143. Both are ordinary
        // exits, not deaths by the signal itself, as WIFEXITED has shown.
        EXPECT_EQ(WEXITSTATUS(status), busy ? 128 + SIGTERM : 0) << "busy=" << busy;
    }
}

} // namespace
