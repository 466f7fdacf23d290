// The sandbox probe run as an extension: the bundle's executable, started by
// the real launcher under bubblewrap, asks every agent the user's
// configuration names to sign, and none answers.
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionSceneHost.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Platform/Paths/Paths.h"
#include "Platform/Sandbox/BubblewrapProfile.h"
#include "Platform/Sandbox/SshAgentConfiguration.h"
#include "tests/support/SandboxAgentProbe.h"
#include "tests/support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace fs = std::filesystem;

using HalvanaTest::ScopedVariable;

TEST(TessaroExtensionSandbox, TheProbeRunAsAnExtensionReachesNoAgentOfTheUser)
{
    if (!Platform::Sandbox::bubblewrapUsable())
        GTEST_SKIP() << "bubblewrap cannot run here";
    const HalvanaTest::ShortFolderOutsideTmp folder("/var/tmp/hvxp-XXXXXX");
    ASSERT_FALSE(folder.path.empty());
    const fs::path base = folder.path;
    // Back to the real support folder before the folder goes.
    struct RealSupportFolder {
        ~RealSupportFolder() { Platform::Paths::setApplicationSupportForTesting(std::nullopt); }
    } realSupportFolder;
    const fs::path home = base / "home";
    HalvanaTest::AgentProbe agents(home);
    ASSERT_TRUE(agents.allListening());
    // The user's session as the application sees it.
    ScopedVariable homeVariable("HOME", home.string());
    ScopedVariable authSock("SSH_AUTH_SOCK", agents.environment().at("SSH_AUTH_SOCK"));
    // The probe's system configuration in place of the machine's.
    Platform::Sandbox::SshConfiguration::setSystemConfigurationForTesting(agents.systemConfig());
    struct RealSystemConfiguration {
        ~RealSystemConfiguration() { Platform::Sandbox::SshConfiguration::setSystemConfigurationForTesting(std::nullopt); }
    } realSystemConfiguration;
    Platform::Paths::setApplicationSupportForTesting(base / "support");

    const std::string identifier = "com.example.probe";
    const auto data = TessaroExtensionSceneHost::dataFolder(identifier);
    ASSERT_TRUE(std::holds_alternative<fs::path>(data));
    const fs::path out = std::get<fs::path>(data); // the one place it may write

    const fs::path bundle = base / "Probe.appex";
    fs::create_directories(bundle / "Contents");
    std::ofstream(bundle / "Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.example.probe</string>"
           "<key>CFBundleExecutable</key><string>probe</string></dict></plist>\n";
    std::ofstream(bundle / "Contents/probe") << "#!/bin/sh\n" << agents.reportingScript(out);
    ::chmod((bundle / "Contents/probe").c_str(), 0755);

    TessaroInstalledExtension extension;
    extension.bundleIdentifier = identifier;
    extension.bundlePath = bundle.string();
    auto launched = TessaroExtensionSceneHost::processLauncher(TessaroExtensionSceneHost::LaunchOptions{})(extension);
    ASSERT_TRUE(std::holds_alternative<TessaroExtensionSceneHost::Launched>(launched)) << std::get<std::string>(launched);
    // ctest's timeout bounds a hang.
    while (!fs::exists(out / "done"))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    std::size_t asked = 0;
    const auto reached = HalvanaTest::AgentProbe::reached(out, &asked);
    EXPECT_EQ(asked, agents.agents().size());
    for (const auto& agent : reached)
        ADD_FAILURE() << "the extension reached " << agent;
}
