#pragma once

// Everything the whole settings window works with, as the start-up wires
// it, over the test's own defaults: a notch model and a controller that makes
// no panel, an extensions manager that looks nowhere, the test program's
// plug-in runtime, a package manager, and the recording stand-ins.

#include "tests/Halvana_Tessaro/Notch/ProcessNotchModel.h"
#include "tests/Halvana_Tessaro/PluginPackages/PackageTestSupport.h"
#include "tests/Halvana_Tessaro/Settings/SettingsTestServices.h"

#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchController.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "tests/support/MainSchedulerStandIn.h"

namespace SettingsTest {

// Make it after the test's IsolatedEnvironment; `root`: the test's folder.
struct SettingsWindowWorld {
    explicit SettingsWindowWorld(const std::filesystem::path& root) : hosting(*extensions, root / "approvals.json") {}

    std::unique_ptr<TessaroNotchModel> model = makeNotchModelOverTestRuntime();
    TessaroNotchController controller{TessaroNotchController::Hooks{}, Platform::DefaultsStore::standard(),
                                      HalvanaTest::installedMainScheduler()};
    std::unique_ptr<TessaroExtensionsManager> extensions = quietExtensionsManager();
    PackageTest::RecordingManager packages;
    RecordingDesktop desktop;
    // Follows no player: the page only sets its preference.
    TessaroMusicModel music{HalvanaTest::installedMainScheduler()};
    PendingUpdateChecking updates;
    TessaroNoExtensionTrust trust;
    ExtensionHosting hosting;

    TessaroSettingsServices services()
    {
        return {*model,
                controller,
                *extensions,
                notchTestRuntime().manager(),
                *packages.manager,
                notchTestRuntime().permissions(),
                desktop,
                music,
                updates,
                hosting.hosting,
                trust};
    }
};

} // namespace SettingsTest
