#include "Halvana_Tessaro/App/TessaroAppDelegate.h"

#include "Halvana_Tessaro/App/TessaroApplication.h"
#include "HalvanaKit/LiveActivity/ScreenMeasurements.h"
#include "Halvana_Tessaro/Documentation/TessaroLiveActivitySizesWindowController.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Log/Logi.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchScrollHandler.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginViewModels.h"
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchController.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchPanel.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchPluginRuntime.h"
#include "Halvana_Tessaro/Onboarding/TessaroOnboardingWindowController.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Halvana_Tessaro/Updates/TessaroUpdateManager.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageManager.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/PanelWindow/PanelWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QQmlEngine>
#include <QScreen>
#include <QSystemTrayIcon>

namespace {

void startJSONPluginRuntime(HalvanaJSONPluginRuntime& plugins)
{
    plugins.broker().start();
    auto& packages = HalvanaJSONPluginPackageManager::shared();
    if (packages.didStart)
        return;
    packages.didStart = true;
    packages.loadInstalledPlugins();
    QPointer<HalvanaJSONPluginPackageManager> weak(&packages);
    Platform::MainQueue::async([weak] {
        if (weak)
            weak->autoStartPluginsAfterDelay();
    });
}

QIcon trayIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawRoundedRect(QRectF(3, 9, 26, 12), 6, 6);
    return QIcon(pixmap);
}

} // namespace

TessaroAppDelegate::TessaroAppDelegate(QQmlEngine& engine, HalvanaJSONPluginRuntime* plugins, QObject* parent)
    : QObject(parent), m_engine(engine), m_plugins(plugins ? *plugins : HalvanaJSONPluginRuntime::process())
{
    m_notchPlugins = std::make_unique<TessaroNotchPluginServicesRuntime>(m_plugins);
    m_model = std::make_unique<TessaroNotchModel>(TessaroNotchModel::Services{
        TessaroMusicModel::shared(), TessaroExtensionsManager::shared(), *m_notchPlugins,
        TessaroNotchScrollHandler::shared(), Platform::DefaultsStore::standard()});
    m_model->setSelectsOncePerFrame(true);
    TessaroNotchController::Hooks hooks;
    hooks.applyScreenToModel = [this](const std::optional<Platform::ScreenInfo>& screen) { m_model->applyScreen(screen); };
    hooks.makePanel = [this](const Platform::ScreenInfo& screen) -> std::unique_ptr<TessaroNotchPanelHost> {
        TessaroNotchPanel::Actions actions;
        actions.openSettings = [this] { openSettings(); };
        actions.openDocumentation = [this] { openDocumentation(); };
        actions.quit = [] { QCoreApplication::quit(); };
        TessaroNotchPanel::Services services{
            {*m_model, TessaroNotchScrollHandler::shared(), HalvanaJSONPluginManager::shared(),
             TessaroExtensionsManager::shared(), TessaroMusicModel::shared(), HalvanaJSONPluginLakeManager::shared()},
            HalvanaJSONPluginAppearance::shared()};
        return std::make_unique<TessaroNotchPanel>(services, screen, m_engine, actions);
    };
    hooks.startExtensionDiscovery = [] { TessaroExtensionsManager::shared().startDiscovery(); };
    hooks.startJSONPluginRuntime = [this] { startJSONPluginRuntime(m_plugins); };
    m_controller = std::make_unique<TessaroNotchController>(hooks);

    TessaroNotchController* controller = m_controller.get();
    m_model->layoutDidChange = [controller] { controller->modelLayoutDidChange(); };
    m_model->targetScreen = [controller] { return controller->targetScreen(); };
    connect(m_model.get(), &TessaroNotchModel::glassStyleChanged, controller, &TessaroNotchController::glassStyleDidChange);
    connect(m_model.get(), &TessaroNotchModel::isPillEnabledOnExternalDisplaysChanged, controller,
            &TessaroNotchController::pillSettingDidChange);

    m_updates = std::make_unique<TessaroUpdateService>();
    m_onboarding = std::make_unique<TessaroOnboardingWindowController>(engine, Platform::DefaultsStore::standard(),
                                                                       [] { return Platform::PanelWindow::hasCompositor(); });
    m_sizesWindow = std::make_unique<TessaroLiveActivitySizesWindowController>(engine, [] {
        return ScreenMeasurements::mainScreen();
    });
}

TessaroAppDelegate::~TessaroAppDelegate()
{
    if (m_model) {
        m_model->layoutDidChange = nullptr;
        m_model->targetScreen = nullptr;
    }
    // The panel refers to the model: the controller (and its panel) go first.
    m_onboarding.reset();
    m_sizesWindow.reset();
    m_controller.reset();
    m_model.reset();
}

void TessaroAppDelegate::applicationDidFinishLaunching()
{
    m_updates->manager().configureBackendIfNeeded();
    m_controller->start();
    followScreens();
    setUpTray();
    // Queued before the update check, so the welcome is decided first.
    Platform::MainQueue::async([this] {
        if (m_onboarding->shouldShow())
            m_onboarding->show();
    });
    m_updates->checkSoonAfterLaunch();
}

void TessaroAppDelegate::followScreens()
{
    auto changed = [this] { m_controller->screenParametersDidChange(); };
    auto watch = [this, changed](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, changed);
        connect(screen, &QScreen::availableGeometryChanged, this, changed);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [watch, changed](QScreen* screen) {
        watch(screen);
        changed();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, changed);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, changed);
}

void TessaroAppDelegate::setUpTray()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(trayIcon(), this);
    m_tray->setToolTip(QStringLiteral("Halvana Tessaro"));
    auto* menu = new QMenu();
    connect(menu->addAction(QStringLiteral("Settings...")), &QAction::triggered, this, &TessaroAppDelegate::openSettings);
    QMenu* documentation = menu->addMenu(QStringLiteral("Documentation"));
    connect(documentation->addAction(QStringLiteral("Live Activity Sizes Preview")), &QAction::triggered, this,
            &TessaroAppDelegate::openDocumentation);
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Quit")), &QAction::triggered, qApp, &QCoreApplication::quit);
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    m_tray->setContextMenu(menu);
    m_tray->show();
}

void TessaroAppDelegate::openSettings()
{
    // The settings window comes with its own issue; showing it would run the
    // controller's start again.
    consoleLine("[Halvana Tessaro] Settings are not available in this build yet");
    m_controller->start();
}

void TessaroAppDelegate::openDocumentation()
{
    m_sizesWindow->show();
}

void TessaroAppDelegate::openFiles(const QStringList& paths)
{
    if (const auto package = firstPluginPackage(paths))
        HalvanaJSONPluginPackageManager::shared().installSelectedPackage(package->toStdString());
}
