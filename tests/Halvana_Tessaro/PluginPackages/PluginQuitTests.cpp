// The real program with an installed plug-in: whichever way the program
// ends (quit by signal or killed), no plug-in process is left 3 s later.
#include "PackageTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <set>

namespace {

using namespace PackageTest;

// Every process whose command line names the plug-in's executable (with
// `asProgram`, only those running it, not bubblewrap on its way there).
std::set<pid_t> processesRunning(const fs::path& executable, bool asProgram = false)
{
    std::set<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process may end while it is read: read it without exceptions.
        std::string cmdline;
        const int fd = ::open((entry.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            cmdline.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        // bubblewrap's own command line names it too.
        const auto at = cmdline.find(executable.string());
        if (at != std::string::npos && (!asProgram || at == 0))
            found.insert(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

// A home of the real program's own: its folders under one scratch root.
struct ProgramHome {
    TempDir root;
    ProgramHome()
    {
        for (const char* folder : {"home", "config/Halvana", "data", "run"})
            fs::create_directories(root.path / folder);
        ::chmod((root.path / "run").c_str(), 0700);
    }
    // Starts the program on an X display with this home as its own.
    void start(QProcess& app) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString((root.path / "home").string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((root.path / "config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((root.path / "data").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((root.path / "run").string()));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("QT_QUICK_BACKEND");
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(HALVANA_APP_PATH), {});
    }
};

// While it lives, the package manager installs where the program started in
// `home` finds its plug-ins: its data folder and its defaults.
struct InstallingIntoHome {
    Platform::DefaultsStore defaults;
    explicit InstallingIntoHome(const ProgramHome& home)
        : defaults(QString::fromStdString((home.root.path / "config/Halvana/Halvana Tessaro.ini").string()))
    {
        Platform::Paths::setApplicationSupportForTesting(home.root.path / "data");
        Platform::Paths::setUserTemporaryDirectoryForTesting(home.root.path / "run");
        Platform::DefaultsStore::setStandardForTesting(&defaults);
    }
    ~InstallingIntoHome()
    {
        defaults.synchronize();
        Platform::DefaultsStore::setStandardForTesting(nullptr);
        Platform::Paths::setApplicationSupportForTesting(std::nullopt);
        Platform::Paths::setUserTemporaryDirectoryForTesting(std::nullopt);
    }
};

// The sample as a package at `package` that starts with the program; its manifest.
void copyAutoStartingSample(const fs::path& package, std::string& manifest)
{
    fs::copy(HALVANA_SAMPLE_PACKAGE, package, fs::copy_options::recursive);
    manifest = readFile(package / "plugin.json");
    const std::string off = "\"autoStart\": false";
    ASSERT_NE(manifest.find(off), std::string::npos);
    manifest.replace(manifest.find(off), off.size(), "\"autoStart\": true");
    writeFile(package / "plugin.json", manifest);
}

class PluginQuit : public ::testing::TestWithParam<int> {};

TEST_P(PluginQuit, NoPluginProcessOutlivesTheApplication)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    const ProgramHome home;
    const fs::path& root = home.root.path;

    // Installed the way the program finds it: its package in the data folder,
    // its record in the program's defaults.
    fs::path executable;
    {
        const InstallingIntoHome installing(home);
        const fs::path package = root / "Sample.halvanaplugin";
        std::string manifest;
        ASSERT_NO_FATAL_FAILURE(copyAutoStartingSample(package, manifest));
        {
            RecordingManager packages;
            packages->installPackage(package);
            ASSERT_TRUE(packages.alerts.empty()) << packages.alerts.front();
            ASSERT_EQ(packages->installedPlugins().size(), 1u);
            const auto& record = packages->installedPlugins().front();
            executable = fs::path(record.packagePath) / record.executableRelativePath;
            packages->stopAllPlugins();
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return processesRunning(executable).empty(); }, 5000));

    QProcess app;
    home.start(app);
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !processesRunning(executable, true).empty(); }, 15000)) << "the plug-in never started";

    ::kill(static_cast<pid_t>(app.processId()), GetParam());
    QTest::qWait(3000);
    EXPECT_EQ(processesRunning(executable), std::set<pid_t>{});
    EXPECT_TRUE(app.state() == QProcess::NotRunning || app.waitForFinished(5000));
    if (app.state() != QProcess::NotRunning)
        app.kill();
}

INSTANTIATE_TEST_SUITE_P(Signals, PluginQuit, ::testing::Values(SIGTERM, SIGINT, SIGKILL), [](const auto& info) {
    return info.param == SIGTERM ? "Terminate" : info.param == SIGINT ? "Interrupt" : "Killed";
});

// The state an update killed between its two renames left before the fix:
// the new files in the installed folder under the old record, the old
// version set aside as ".UUID.previous", a working copy and a staged copy.
// The real program started on it runs the recorded version, and the
// leftovers are gone.
TEST(InterruptedUpdate, TheProgramStartedAfterItRunsTheRecordedVersionAndLeavesNothing)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    const ProgramHome home;
    const fs::path& root = home.root.path;
    fs::path executable, installed, plugins;
    {
        InstallingIntoHome installing(home);
        const fs::path package = root / "Sample.halvanaplugin";
        std::string manifest;
        ASSERT_NO_FATAL_FAILURE(copyAutoStartingSample(package, manifest));
        {
            RecordingManager packages;
            packages->installPackage(package);
            ASSERT_TRUE(packages.alerts.empty()) << packages.alerts.front();
            const auto& record = packages->installedPlugins().front();
            installed = record.packagePath;
            executable = installed / record.executableRelativePath;
            packages->stopAllPlugins();
        }
        installing.defaults.synchronize();
        plugins = installed.parent_path();
        // The killed update: old version aside, new files in its place.
        fs::rename(installed, plugins / ".0D5E2C3A-1111-4A4A-9B9B-123456789ABC.previous");
        fs::copy(package, installed, fs::copy_options::recursive);
        writeFile(installed / "plugin.json", manifest + "\n");
        fs::create_directories(plugins / ".0D5E2C3A-2222-4A4A-9B9B-123456789ABC.installing" / "bin");
        // Where the program stages (its runtime folder's own private folder).
        fs::create_directories(root / "run/halvana-tessaro/HalvanaPluginInstallConfirmations/0D5E2C3A-3333-4A4A-9B9B-123456789ABC.halvanaplugin");
        ::chmod((root / "run/halvana-tessaro").c_str(), 0700);
    }
    const std::string recordedManifest = readFile(plugins / ".0D5E2C3A-1111-4A4A-9B9B-123456789ABC.previous" / "plugin.json");

    QProcess app;
    home.start(app);
    ASSERT_TRUE(app.waitForStarted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processesRunning(executable, true).empty(); }, 15000))
        << "the recorded plug-in never started";
    EXPECT_EQ(readFile(installed / "plugin.json"), recordedManifest);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(plugins))
        if (e.path().filename().string().front() == '.' && e.path().filename() != ".settings" && e.path().filename() != ".data"
            && e.path().filename() != ".permissions")
            left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(root / "run/halvana-tessaro/HalvanaPluginInstallConfirmations")) << "the staged copy stays";
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    EXPECT_TRUE(app.waitForFinished(8000));
    if (app.state() != QProcess::NotRunning)
        app.kill();
    EXPECT_TRUE(QTest::qWaitFor([&] { return processesRunning(executable).empty(); }, 5000));
}

} // namespace
