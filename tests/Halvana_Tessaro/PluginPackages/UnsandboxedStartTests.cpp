// Where bubblewrap cannot run, what starts is what the user agreed to, on
// both launch paths (an extension's bundle, the installed plug-in's package):
// an executable swapped after it was hashed does not run, and a changed file
// of the bundle is a new question before anything runs.
#include "PackageTestSupport.h"

#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionSceneHost.h"
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionUnsandboxedStarts.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Platform/Sandbox/BubblewrapProfile.h"
#include "Platform/Sandbox/ProcessLauncher.h"
#include "tests/support/MainSchedulerStandIn.h"
#include "tests/support/ScratchDefaults.h"
#include "tests/support/SpinUntil.h"

#include <memory>

using namespace PackageTest;

namespace {

const std::string clockIdentifier = "com.example.clock";

// The files of one started bundle: a launcher script that hands over to a
// payload beside it, and a marker outside the bundle where each writes its name.
struct Bundle {
    fs::path executable;
    fs::path payload;
    fs::path marker;
};

std::string launcherScript(const std::string& payloadFromWorkingFolder, const fs::path& marker)
{
    return "#!/bin/sh\necho launcher >> '" + marker.string() + "'\nexec /bin/sh " + payloadFromWorkingFolder + "\n";
}

std::string payloadScript(const std::string& tag, const fs::path& marker)
{
    return "echo " + tag + " >> '" + marker.string() + "'\nexec sleep 30\n";
}

bool markerHas(const Bundle& bundle, const std::string& line)
{
    return readFile(bundle.marker).find(line + "\n") != std::string::npos;
}

// One way an approved bundle starts without the sandbox.
class LaunchPath {
public:
    virtual ~LaunchPath() = default;
    // Made, allowed by the user and run once (then stopped).
    virtual Bundle prepare(const fs::path& work) = 0;
    // Asked to start again; whether it runs now.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual std::size_t questions() const = 0;
    virtual void allowLastQuestion() = 0;
    // Nothing was asked, and the start was refused with this reason.
    virtual std::string blockedReason() const = 0;
};

class ExtensionPath final : public LaunchPath {
public:
    Bundle prepare(const fs::path& work) override
    {
        const fs::path bundle = work / "Clock.appex";
        Bundle files{bundle / "Contents/bin/clock", bundle / "Contents/bin/payload.sh", work / "marker"};
        writeFile(bundle / "Contents/Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>CFBundleIdentifier</key><string>com.example.clock</string>"
                  "<key>CFBundleExecutable</key><string>bin/clock</string></dict></plist>\n");
        // Its working folder is the bundle.
        writeFile(files.executable, launcherScript("Contents/bin/payload.sh", files.marker), 0755);
        writeFile(files.payload, payloadScript("payload-1", files.marker));
        TessaroInstalledExtension extension;
        extension.bundleIdentifier = clockIdentifier;
        extension.localizedName = "Clock";
        extension.bundlePath = bundle.string();
        m_manager.setExtensions({extension});
        m_manager.handleActivityMessage({{"command", "setActive"}, {"extensionBundleIdentifier", clockIdentifier}});
        TessaroExtensionSceneHost::LaunchOptions options;
        options.sandboxUsable = [] { return false; };
        options.isAllowed = [this](const std::string& b, const std::string& d) { return m_starts.isAllowed(b, d); };
        m_host = std::make_unique<TessaroExtensionSceneHost>(m_manager, TessaroExtensionSceneHost::processLauncher(options),
                                                             HalvanaTest::installedMainScheduler(), [](const std::string&) {});
        m_host->setUnsandboxedStarts(
            [this](TessaroExtensionSceneHost::UnsandboxedStartQuestion q) { m_questions.push_back(std::move(q)); },
            [this](const std::string& b, const std::string& d) { m_starts.allow(b, d); });
        EXPECT_FALSE(start());
        EXPECT_EQ(questions(), 1u);
        allowLastQuestion();
        EXPECT_TRUE(m_host->isRunning(clockIdentifier));
        EXPECT_TRUE(HalvanaTest::spinUntil([&] { return markerHas(files, "payload-1"); }));
        stop();
        return files;
    }
    bool start() override
    {
        m_host->requestStart(clockIdentifier);
        return m_host->isRunning(clockIdentifier);
    }
    void stop() override { m_host->stopAll(); }
    std::size_t questions() const override { return m_questions.size(); }
    void allowLastQuestion() override { m_questions.back().allow(); }
    std::string blockedReason() const override { return m_manager.startBlockedReason(clockIdentifier).value_or(""); }

private:
    HalvanaTest::ScratchDefaults m_scratch;
    TessaroExtensionUnsandboxedStarts m_starts{m_scratch.store};
    TessaroExtensionsManager m_manager{m_scratch.store, HalvanaTest::installedMainScheduler()};
    std::unique_ptr<TessaroExtensionSceneHost> m_host;
    std::vector<TessaroExtensionSceneHost::UnsandboxedStartQuestion> m_questions;
};

class PluginPath final : public LaunchPath {
public:
    // A record stored without its package digest (older stored data) is
    // checked on its executable alone when it is launched.
    explicit PluginPath(bool keepsPackageDigest) : m_keepsPackageDigest(keepsPackageDigest) {}
    ~PluginPath() override { stop(); }

    Bundle prepare(const fs::path& work) override
    {
        m_manager.allowsUnsandboxedStarts = false;
        const fs::path source = makePackage(work);
        // Its working folder is the package.
        writeFile(source / "bin/run", launcherScript("bin/payload.sh", work / "marker"), 0755);
        writeFile(source / "bin/payload.sh", payloadScript("payload-1", work / "marker"));
        m_manager->installPackage(source);
        EXPECT_EQ(questions(), 1u);
        allowLastQuestion();
        const fs::path package = m_manager->installedPlugins().at(0).packagePath;
        Bundle files{package / "bin/run", package / "bin/payload.sh", work / "marker"};
        EXPECT_TRUE(m_manager->runtimeStatus(clockIdentifier).isRunning());
        EXPECT_TRUE(HalvanaTest::spinUntil([&] { return markerHas(files, "payload-1"); }));
        stop();
        if (!m_keepsPackageDigest) {
            auto record = m_manager->installedPlugins().at(0);
            record.packageSHA256.reset();
            m_manager->upsertInstalledPlugin(record);
        }
        return files;
    }
    bool start() override
    {
        m_manager->startPlugin(clockIdentifier);
        return m_manager->runtimeStatus(clockIdentifier).isRunning();
    }
    void stop() override { m_manager->stopPlugin(clockIdentifier); }
    std::size_t questions() const override { return m_manager.unsandboxedAsks.size(); }
    void allowLastQuestion() override { m_manager.unsandboxedAsks.back().confirmAction(); }
    std::string blockedReason() const override
    {
        const auto status = m_manager->runtimeStatus(clockIdentifier);
        return status.kind == HalvanaJSONPluginRuntimeStatus::Kind::blocked ? status.reason : std::string();
    }

private:
    bool m_keepsPackageDigest;
    mutable RecordingManager m_manager;
};

struct PathCase {
    const char* name;
    std::function<std::unique_ptr<LaunchPath>()> make;
    // A changed package is refused outright: its record's package digest no longer matches.
    bool refusesChangedPackage;
    // Checked as a package before every start.
    bool validatesPackage;
};

const std::vector<PathCase>& launchPaths()
{
    static const std::vector<PathCase> paths = {
        {"extension", [] { return std::make_unique<ExtensionPath>(); }, false, false},
        {"plug-in", [] { return std::make_unique<PluginPath>(true); }, true, true},
        {"plug-in stored without its package digest", [] { return std::make_unique<PluginPath>(false); }, false, true},
    };
    return paths;
}

class UnsandboxedStart : public ::testing::Test {
protected:
    void SetUp() override { Platform::Sandbox::setBubblewrapUsableForTesting(false); }
    void TearDown() override
    {
        Platform::Sandbox::setLaunchHookForTesting(nullptr);
        Platform::Sandbox::setBubblewrapUsableForTesting(std::nullopt);
    }
};

} // namespace

// The file is replaced after the application hashed it and before the
// process starts: the bytes that were hashed run, the new ones never do.
TEST_F(UnsandboxedStart, AnExecutableSwappedAfterItWasHashedDoesNotRun)
{
    for (const auto& path : launchPaths()) {
        SCOPED_TRACE(path.name);
        IsolatedEnvironment env;
        const fs::path work = env.root.path / "work";
        auto launch = path.make();
        const Bundle bundle = launch->prepare(work);
        fs::remove(bundle.marker);
        const std::size_t asked = launch->questions();
        int swaps = 0;
        Platform::Sandbox::setLaunchHookForTesting([&](const Platform::Sandbox::LaunchRequest&) {
            writeFile(bundle.executable.string() + ".new", "#!/bin/sh\necho swapped >> '" + bundle.marker.string() +
                                                               "'\nexec sleep 30\n", 0755);
            fs::rename(bundle.executable.string() + ".new", bundle.executable);
            ++swaps;
        });
        EXPECT_TRUE(launch->start());
        Platform::Sandbox::setLaunchHookForTesting(nullptr);
        EXPECT_EQ(swaps, 1);
        EXPECT_EQ(launch->questions(), asked);
        EXPECT_TRUE(HalvanaTest::spinUntil([&] { return markerHas(bundle, "payload-1"); }));
        EXPECT_EQ(readFile(bundle.marker), "launcher\npayload-1\n");
        launch->stop();
    }
}

// After a yes, any change to the bundle's files is asked about again before
// anything of it runs (or, where the install's digest no longer matches,
// refused); an untouched bundle starts without a question.
TEST_F(UnsandboxedStart, AChangedFileOfTheBundleIsANewQuestion)
{
    struct Change {
        const char* name;
        std::function<void(const Bundle&)> apply;
        bool changes;
        // A package with a link out of it fails its validation: refused, not asked about.
        bool invalidPackage = false;
    };
    const std::vector<Change> changes = {
        {"nothing changed", [](const Bundle&) {}, false},
        {"payload rewritten, same length",
         [](const Bundle& b) { writeFile(b.payload, payloadScript("payload-2", b.marker)); }, true},
        {"file added beside the script",
         [](const Bundle& b) { writeFile(b.payload.parent_path() / "extra.sh", "echo extra\n"); }, true},
        {"payload moved to another name",
         [](const Bundle& b) { fs::rename(b.payload, b.payload.parent_path() / "payload.sh.old"); }, true},
        {"payload replaced by a link",
         [](const Bundle& b) {
             writeFile(b.marker.parent_path() / "elsewhere.sh", payloadScript("payload-2", b.marker));
             fs::remove(b.payload);
             fs::create_symlink(b.marker.parent_path() / "elsewhere.sh", b.payload);
         },
         true, true},
    };
    for (const auto& path : launchPaths()) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(path.name) + ": " + change.name);
            IsolatedEnvironment env;
            const fs::path work = env.root.path / "work";
            auto launch = path.make();
            const Bundle bundle = launch->prepare(work);
            change.apply(bundle);
            fs::remove(bundle.marker);
            const std::size_t before = launch->questions();
            if (!change.changes) {
                EXPECT_TRUE(launch->start());
                EXPECT_EQ(launch->questions(), before);
                launch->stop();
                continue;
            }
            EXPECT_FALSE(launch->start());
            EXPECT_FALSE(fs::exists(bundle.marker)); // nothing of it ran
            if (path.refusesChangedPackage || (change.invalidPackage && path.validatesPackage)) {
                EXPECT_EQ(launch->questions(), before);
                const std::string expected = change.invalidPackage ? "outside" : "changed";
                EXPECT_NE(launch->blockedReason().find(expected), std::string::npos) << launch->blockedReason();
                continue;
            }
            ASSERT_EQ(launch->questions(), before + 1);
            EXPECT_NE(launch->blockedReason().find("Not started until you allow it."), std::string::npos);
            // Allowed as it is now, it starts.
            launch->allowLastQuestion();
            EXPECT_TRUE(HalvanaTest::spinUntil([&] { return fs::exists(bundle.marker); }));
            launch->stop();
        }
    }
}
