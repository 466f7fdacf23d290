// The start as the application makes it (services, delegate, notch panel) while
// the recovery of an interrupted install is held on its thread: the notch is
// up first, and the recovery's work is done once it is let go.
#include "Halvana_Tessaro/App/TessaroAppDelegate.h"
#include "Halvana_Tessaro/App/TessaroProcessServices.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallConfirmationWindow.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallRecovery.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageManager.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginImage.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Paths/Paths.h"
#include "Platform/Screens/QtScreenProvider.h"
#include "Platform/Text/QtTextMeasurer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

// Builds the application's objects inside the test process, on a temporary home and defaults
// store, and drives them by pumping the main event loop. A promise shared with the recovery's hook
// splits the test in two: checks before its value is set see the recovery still pending, later
// ones see its result. The path, defaults and hook overrides are process-wide, so they are set
// before the services exist and cleared after the inner scope has destroyed them.
Q_IMPORT_QML_PLUGIN(Tessaro_NotchSurfacePlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_NotchPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_RendererPlugin)
Q_IMPORT_QML_PLUGIN(HalvanaPlatformPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_PluginPackagesPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MotionPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MusicPlugin)

namespace {

namespace fs = std::filesystem;

// Runs the event loop until `done` holds; ctest's timeout is the bound.
void spinUntil(const std::function<bool()>& done)
{
    // The condition is tested first, so one that already holds returns without handling an event.
    // Sleeping here instead would keep window events from being delivered.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool notchIsUp()
{
    // Visible alone only means the window was asked to show; exposed means the window system has
    // put it on screen.
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (qobject_cast<QQuickWindow*>(window) && window->isVisible() && window->isExposed()
            && window->title() == QStringLiteral("Halvana Tessaro"))
            return true;
    return false;
}

TEST(TessaroStart, TheNotchIsUpBeforeTheRecoveryOfAnInterruptedInstallEnds)
{
    QTemporaryDir home;
    Platform::Paths::setApplicationSupportForTesting(fs::path(home.path().toStdString()) / "support");
    Platform::DefaultsStore defaults(home.filePath(QStringLiteral("defaults.conf")));
    // The welcome window has the same title as the notch, so on a first launch it could satisfy
    // notchIsUp in the notch's place.
    defaults.setBool("tessaroOnboardingCompletedKey", true);
    Platform::DefaultsStore::setStandardForTesting(&defaults);
    // What an install killed while it copied leaves: a working copy.
    const fs::path plugins = HalvanaJSONPluginPackageManager::pluginsDirectoryURL();
    const fs::path working = plugins / ".5D0C3E8A-2B4F-4C1D-9E7A-6B5C4D3E2F10.installing";
    fs::create_directories(working / "bin");
    // The temporary stream closes at the end of the statement, so the file is written before the
    // start looks at it.
    std::ofstream(working / "plugin.json") << "{}";

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Atomic because the recovery's thread writes it while this one reads it.
    std::atomic<bool> held{false};
    // A safety bound only: a start that waited for the recovery ends the wait itself.
    HalvanaJSONPluginInstallRecovery::setHoldForTesting([released, &held] {
        held = true;
        // If the start blocked on the recovery, the release below would not be reached; after 20
        // seconds the start goes on and the isRecovered check fails instead of the test hanging.
        released.wait_for(std::chrono::seconds(20));
    });
    {
        Platform::installQtScreenProvider();
        Platform::installQtTextMeasurer();
        QQmlEngine engine;
        TessaroProcessRuntime runtime(defaults, Platform::Scheduler::main());
        TessaroProcessServices services(runtime, defaults);
        services.confirmation.setEngine(&engine);
        HalvanaJSONPluginRendererServices renderer;
        renderer.attach(services.plugins.manager());
        renderer.setAssets(&services.plugins.assets());
        renderer.setLakes(&services.plugins.lakes());
        renderer.setNotch(&services.plugins.notch());
        renderer.followAppearance(services.appearance);
        HalvanaJSONPluginRendererServices::install(engine, renderer);
        services.install(engine);
        installHalvanaJSONPluginImageProviders(engine);
        auto delegate = std::make_unique<TessaroAppDelegate>(engine, services);
        delegate->applicationDidFinishLaunching();

        spinUntil(notchIsUp);
        // Shows the recovery had really reached the hook; without this the next two checks would
        // also pass if it had not begun.
        EXPECT_TRUE(held.load());
        EXPECT_FALSE(services.packages().isRecovered()) << "the notch waited for the recovery";
        EXPECT_TRUE(fs::exists(working));

        release.set_value();
        spinUntil([&] { return services.packages().isRecovered(); });
        EXPECT_FALSE(fs::exists(working));
        // The leftover has a plugin.json, yet it must not end up as an installed plugin.
        EXPECT_TRUE(services.packages().installedPlugins().empty());
        delegate.reset();
    }
    // The hook refers to a local flag and the standard store is a local object, so both are
    // cleared before they go out of scope.
    HalvanaJSONPluginInstallRecovery::setHoldForTesting({});
    Platform::DefaultsStore::setStandardForTesting(nullptr);
    Platform::Paths::setApplicationSupportForTesting(std::nullopt);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this comes first; a value
    // set by the caller is kept.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvana Tessaro"));
    QApplication::setOrganizationName(QStringLiteral("Halvana"));
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
