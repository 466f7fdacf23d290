#pragma once

// What the screenshot programs share: the QML modules they load statically,
// the application's services with one engine wired as the application wires
// the plug-in views, the stand-in installed plug-in whose records they feed
// in, and the timed steps they take.

#include "Halvana_Tessaro/App/TessaroProcessServices.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
#include "Platform/Screens/QtScreenProvider.h"
#include "Platform/Symbols/SymbolImageProvider.h"
#include "Platform/Text/QtTextMeasurer.h"
#include "tests/support/InstalledPluginStandIn.h"
#include "tests/support/SurfaceQmlModules.h"
#include "Platform/Dispatch/QtMainScheduler.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QQmlEngine>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <unistd.h>

#include <functional>
#include <iostream>
#include <utility>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tessaro_PluginPackagesPlugin)

namespace ShotSupport {

// The installed "Tea Timer" the screenshots show.
struct DemoPlugins final : HalvanaTest::OneInstalledPlugin {
    DemoPlugins() : OneInstalledPlugin("dev.halvana.teatimer", "Tea Timer") {}
};

// This process as the Tea Timer's trusted client.
inline HalvanaJSONPluginClientContext demoClient()
{
    return HalvanaTest::trustedPluginClient("dev.halvana.teatimer", getpid(), "Tea Timer");
}

// The Qt screens and text measurer installed, then the services the
// application builds and an engine whose plug-in views read their records.
class Stage {
    static int installQtProviders()
    {
        Platform::installQtScreenProvider();
        Platform::installQtTextMeasurer();
        return 0;
    }
    int m_providers = installQtProviders();

public:
    Platform::DefaultsStore& defaults = Platform::DefaultsStore::standard();
    Platform::QtMainScheduler scheduler;
    TessaroProcessRuntime runtime{defaults, scheduler};
    TessaroProcessServices services{runtime, defaults};
    HalvanaJSONPluginRendererServices rendererServices{scheduler};
    QQmlEngine engine;

    explicit Stage(const char* qmlBuildFolder)
    {
        rendererServices.attach(services.plugins.manager());
        rendererServices.setAssets(&services.plugins.assets());
        rendererServices.setNotch(&services.plugins.notch());
        rendererServices.followAppearance(services.appearance);
        HalvanaJSONPluginRendererServices::install(engine, rendererServices);
        services.install(engine);
        engine.addImportPath(QString::fromLocal8Bit(qmlBuildFolder));
        engine.addImageProvider(QLatin1String(Platform::SymbolImageProvider::providerName), new Platform::SymbolImageProvider);
    }
};

// Shows `backdrop` as large as the primary screen, without a frame.
inline void coverScreen(QWindow& backdrop)
{
    backdrop.setFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    backdrop.show();
}

// Saves the w × h rectangle at the top centre of the primary screen as `path`.
inline void saveTopCentre(const QString& path, int w, int h)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0, (screen->geometry().width() - w) / 2, 0, w, h).save(path);
}

// Runs each step its delay (ms) after the one before it, in the event loop.
using Steps = std::vector<std::pair<int, std::function<void()>>>;
inline int runSteps(QCoreApplication& app, Steps& steps)
{
    int at = 0;
    for (auto& [delay, work] : steps) {
        at += delay;
        QTimer::singleShot(at, &app, work);
    }
    return app.exec();
}

} // namespace ShotSupport
