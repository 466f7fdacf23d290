/*
 * Builds the application's long-lived objects over the shared process services, wires them
 * together and takes them down in order. The constructor makes the model, the extension host and
 * the notch controller, joined by hooks and callbacks so that the controller can ask for panels
 * and the model can report layout changes. applicationDidFinishLaunching then starts the
 * controller, follows screen changes and sets up the tray. The settings window is built on first
 * request. Many of these objects hold references or raw pointers to one another, so the orders of
 * construction and destruction are part of the design.
 */
#include "Halvana_Tessaro/App/TessaroAppDelegate.h"

#include "Halvana_Tessaro/App/TessaroApplication.h"
#include "Halvana_Tessaro/App/TessaroExtensionTrust.h"
#include "Halvana_Tessaro/App/TessaroProcessServices.h"
#include "HalvanaKit/LiveActivity/ScreenMeasurements.h"
#include "Halvana_Tessaro/Documentation/TessaroLiveActivitySizesWindowController.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionRegistry.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionSceneHost.h"
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionSettingsWindow.h"
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionUnsandboxedStarts.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallConfirmationWindow.h"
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
#include "Halvana_Tessaro/Settings/Window/TessaroExtensionIconLookup.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsWindow.h"
#include "Halvana_Tessaro/ShaderCache/TessaroShaderCacheFill.h"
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

// Reached from the controller's hook and from the settings window's extension hosting, so it may
// run more than once. The broker is asked to start on each call, while the installed plug-ins are
// loaded on the first call alone.
void startJSONPluginRuntime(HalvanaJSONPluginRuntime& plugins, HalvanaJSONPluginPackageManager& packages)
{
    plugins.broker().start();
    if (packages.didStart)
        return;
    // Set before loading, so a call that arrives while the plug-ins load returns early instead of
    // loading them twice.
    packages.didStart = true;
    packages.loadInstalledPlugins();
    // The posted job may run after the package manager is gone; the QPointer is null by then and
    // the job does nothing.
    QPointer<HalvanaJSONPluginPackageManager> weak(&packages);
    plugins.scheduler().post([weak] {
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
    // A radius of 6 is half the height of 12, which makes the ends full half circles. The white
    // outline keeps the black pill visible on a dark tray.
    painter.drawRoundedRect(QRectF(3, 9, 26, 12), 6, 6);
    return QIcon(pixmap);
}

// The About page's check: the application's update service with its alerts.
class ServiceUpdateChecking final : public TessaroUpdateChecking {
public:
    // The service is kept by reference and must outlive this object.
    explicit ServiceUpdateChecking(TessaroUpdateService& service) : m_service(service) {}
    void checkShowingTheAlert(QWindow* owner, std::function<void(Outcome)> done) override
    {
        m_service.checkShowingTheAlert(owner, [done = std::move(done)](const TessaroUpdateResult& result) {
            // A result that is neither Available nor UpToDate is reported as failed, so done hears
            // one of three outcomes for each result.
            done(std::holds_alternative<TessaroUpdateResult::Available>(result.value) ? Outcome::available
                 : std::holds_alternative<TessaroUpdateResult::UpToDate>(result.value) ? Outcome::upToDate
                                                                                       : Outcome::failed);
        });
    }

private:
    TessaroUpdateService& m_service;
};

} // namespace

// Describes an extension in the form the plug-ins' confirmation window takes. An extension without
// an icon path goes on with no icon, and the caller still has to add the confirm and cancel
// actions.
HalvanaJSONPluginInstallConfirmationRequest extensionUnsandboxedStartRequest(const TessaroInstalledExtension& extension,
                                                                             const std::string& notice)
{
    // The icon file the bundle names, not its folder.
    const auto icon = extension.iconSourcePath ? TessaroExtensionIconLookup::readIconFile(*extension.iconSourcePath)
                                               : std::nullopt;
    return unsandboxedStartRequest("extension", extension.name(), extension.bundleIdentifier, extension.bundlePath,
                                   extension.metadata.developerName, "", icon, notice);
}

// Adapters handed to the settings window. They are kept by the delegate because the window is used
// long after openSettings, which creates them, has returned.
struct TessaroAppDelegate::SettingsParts {
    TessaroPlatformSettingsDesktop desktop;
    TessaroBundleExtensionHosting extensionHosting;
    ServiceUpdateChecking updates;
};

TessaroAppDelegate::TessaroAppDelegate(QQmlEngine& engine, TessaroProcessServices& services, QObject* parent)
    : QObject(parent), m_engine(engine), m_services(services)
{
    // Lends the services a pointer to a member of this object; the destructor takes it back with
    // nullptr.
    m_services.giveBackThrough(&m_release);
    m_notchPlugins = std::make_unique<TessaroNotchPluginServicesRuntime>(m_services.plugins);
    // Built after m_notchPlugins, which it is given by reference, and before the hooks below that
    // dereference m_model.
    m_model = std::make_unique<TessaroNotchModel>(TessaroNotchModel::Services{
        m_services.music, m_services.extensions, *m_notchPlugins, m_services.scrollHandler, m_services.defaults,
        m_services.animationClock, m_services.scheduler});
    m_model->sources().setSelectsOncePerFrame(true);
    // Where the sandbox cannot run, an extension asks the plug-ins' question
    // and runs so only once its executable is allowed.
    m_unsandboxedStarts = std::make_unique<TessaroExtensionUnsandboxedStarts>(m_services.defaults);
    TessaroExtensionSceneHost::LaunchOptions launch;
    // The raw pointer holds for as long as the host does: the destructor resets the host in its
    // body, while m_unsandboxedStarts goes later, with the members.
    launch.isAllowed = [starts = m_unsandboxedStarts.get()](const std::string& bundle, const std::string& digest) {
        return starts->isAllowed(bundle, digest);
    };
    m_extensionHost = std::make_unique<TessaroExtensionSceneHost>(
        m_services.extensions, TessaroExtensionSceneHost::processLauncher(std::move(launch)), m_services.scheduler);
    // Two callbacks: the first puts the question to the user, the second records the allowed
    // bundle together with its digest. The launcher's isAllowed asks the same store with the same
    // pair, so a recorded answer counts for that digest and not for the bundle alone.
    m_extensionHost->setUnsandboxedStarts(
        [&confirmation = m_services.confirmation](TessaroExtensionSceneHost::UnsandboxedStartQuestion question) {
            auto request = extensionUnsandboxedStartRequest(question.extension, question.notice);
            // The question's own callbacks become the window's two buttons, so the answer goes
            // straight back to the host. They are moved, since the question is not used again.
            request.confirmAction = std::move(question.allow);
            request.cancelAction = std::move(question.cancel);
            confirmation.askUnsandboxedStart(std::move(request));
        },
        [starts = m_unsandboxedStarts.get()](const std::string& bundle, const std::string& digest) {
            starts->allow(bundle, digest);
        });
    m_extensionSettings = std::make_unique<TessaroExtensionSettingsWindow>(*m_extensionHost, m_release);
    // The presenter keeps a raw pointer to the window, so whoever destroys the window must clear
    // the presenter too, as stopExtensions and the destructor do.
    m_services.extensions.setSettingsWindowPresenter(
        [settings = m_extensionSettings.get()](const TessaroInstalledExtension& extension) { settings->show(extension); });
    m_shaderCacheLauncher = std::make_unique<TessaroShaderCacheProcessLauncher>();
    m_shaderCacheFill = std::make_unique<TessaroShaderCacheFill>(TessaroShaderCacheFill::Services{
        *m_shaderCacheLauncher, m_services.scheduler, tessaroShaderCacheProgram(), tessaroShaderCacheStamp(),
        QCoreApplication::applicationVersion().toStdString()});
    TessaroNotchController::Hooks hooks;
    hooks.applyScreenToModel = [this](const std::optional<Platform::ScreenInfo>& screen) { m_model->applyScreen(screen); };
    // Called with a screen whenever the controller wants a panel. The references it passes on
    // belong to the delegate or the process services, so the panel has to go before them.
    hooks.makePanel = [this](const Platform::ScreenInfo& screen) -> std::unique_ptr<TessaroNotchPanelHost> {
        TessaroNotchPanel::Actions actions;
        actions.openSettings = [this] { openSettings(); };
        actions.openDocumentation = [this] { openDocumentation(); };
        actions.quit = [] { QCoreApplication::quit(); };
        TessaroNotchPanel::Services panel{{*m_model, m_services.scrollHandler, m_services.plugins.manager(),
                                           m_services.extensions, m_services.music, m_services.plugins.lakes(),
                                           m_services.plugins.notch(), m_extensionHost.get()},
                                          m_services.appearance, m_services.scheduler, m_release};
        auto made = std::make_unique<TessaroNotchPanel>(panel, screen, m_engine, actions);
        // The cache fill starts following the panel here, before ownership passes to the
        // controller.
        m_shaderCacheFill->follow(*made);
        return made;
    };
    hooks.startExtensionDiscovery = [this] { m_services.extensions.startDiscovery(); };
    // packages() is called when the hook runs, not while the delegate is being built.
    hooks.startJSONPluginRuntime = [this] { startJSONPluginRuntime(m_services.plugins, m_services.packages()); };
    m_controller = std::make_unique<TessaroNotchController>(hooks, m_services.defaults, m_services.scheduler);

    // The controller reaches the model through its hooks, and the model reaches the controller
    // through these two callbacks. They hold a plain pointer, which is why the destructor clears
    // them before the controller goes.
    TessaroNotchController* controller = m_controller.get();
    m_model->layoutDidChange = [controller] { controller->modelLayoutDidChange(); };
    m_model->targetScreen = [controller] { return controller->targetScreen(); };
    // With the controller as receiver, Qt drops these connections when it is destroyed, so they
    // need no clearing by hand.
    connect(&m_model->preferences().glassStyle, &TessaroSetting::valueChanged, controller,
            &TessaroNotchController::glassStyleDidChange);
    connect(&m_model->preferences().isPillEnabledOnExternalDisplays, &TessaroSetting::valueChanged, controller,
            &TessaroNotchController::pillSettingDidChange);

    m_extensionTrust = std::make_unique<TessaroExtensionTrust>(m_services.defaults, m_services.scheduler);
    m_updates = std::make_unique<TessaroUpdateService>();
    // The compositor question is passed as a function, so it is answered when the controller asks
    // and not fixed at construction.
    m_onboarding = std::make_unique<TessaroOnboardingWindowController>(engine, m_services.defaults, m_services.scheduler,
                                                                       [] { return Platform::PanelWindow::hasCompositor(); },
                                                                       m_release);
    m_sizesWindow = std::make_unique<TessaroLiveActivitySizesWindowController>(
        engine, [] { return ScreenMeasurements::mainScreen(); }, m_release);
}

TessaroAppDelegate::~TessaroAppDelegate()
{
    if (m_model) {
        // Cleared first: the controller is destroyed before the model, and a layout change in
        // between would call through a dangling pointer.
        m_model->layoutDidChange = nullptr;
        m_model->targetScreen = nullptr;
    }
    // The settings window refers to both; the panel refers to the model: the
    // settings go first, then the controller (and its panel).
    m_settingsWindow.reset();
    m_onboarding.reset();
    m_sizesWindow.reset();
    // Takes the panels with it while the model and the extension host they were given still exist.
    m_controller.reset();
    m_model.reset();
    // The extensions service outlives the delegate, so it must not keep a presenter that points to
    // the window destroyed next.
    m_services.extensions.setSettingsWindowPresenter({});
    // The window holds a reference to the host, so it goes before the host. After stopExtensions
    // it is already null and this does nothing.
    m_extensionSettings.reset();
    m_extensionHost.reset();
    // Last, once the windows and panels are gone: m_release is about to be destroyed with the
    // other members, and the services must not keep its address.
    m_services.giveBackThrough(nullptr);
}

// Stops the running extensions without destroying the host, because panels still hold a pointer to
// it. The settings window goes first, since it works on the host being stopped.
void TessaroAppDelegate::stopExtensions()
{
    m_extensionSettings.reset();
    m_services.extensions.setSettingsWindowPresenter({});
    if (m_extensionHost)
        m_extensionHost->stopAll();
}

void TessaroAppDelegate::applicationDidFinishLaunching()
{
    m_updates->manager().configureBackendIfNeeded();
    // Started before followScreens, so a screen signal always finds a controller that has been
    // started.
    m_controller->start();
    followScreens();
    setUpTray();
    // Queued before the update check, so the welcome is decided first.
    m_services.scheduler.post([this] {
        if (m_onboarding->shouldShow())
            m_onboarding->show();
    });
    // Relies on the backend configured at the top of this method.
    m_updates->checkSoonAfterLaunch();
    // Start-up frees much (QML compilation, first frames) that the allocator
    // would keep: hand it back once the first frames are out (not under a lake).
    m_release.releaseSoon();
}

void TessaroAppDelegate::followScreens()
{
    // One reaction for all screen signals: the controller and the sizes window both look at the
    // screens again. It is copied into each connection, so it may outlive this call.
    auto changed = [this] {
        m_controller->screenParametersDidChange();
        m_sizesWindow->screenParametersDidChange();
    };
    // Watches one screen's size and usable area. Qt removes these connections when the screen
    // object or the delegate is destroyed, so an unplugged screen needs no clean-up.
    auto watch = [this, changed](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, changed);
        connect(screen, &QScreen::availableGeometryChanged, this, changed);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [watch, changed](QScreen* screen) {
        // A screen plugged in later is watched as well; without this its later size changes would
        // go unnoticed.
        watch(screen);
        changed();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, changed);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, changed);
}

void TessaroAppDelegate::setUpTray()
{
    // Without a tray no icon or menu is made. Settings, documentation and quit can still be
    // reached through the actions given to the notch panel.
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
    // QSystemTrayIcon does not take ownership of its context menu, and a QMenu can only have a
    // widget as parent. Tying its deletion to the delegate's destroyed signal keeps it from
    // leaking.
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    m_tray->setContextMenu(menu);
    m_tray->show();
}

void TessaroAppDelegate::openSettings()
{
    // Built on the first request and kept, so later calls just show the same window with the same
    // parts.
    if (!m_settingsWindow) {
        m_settingsParts.reset(new SettingsParts{
            TessaroPlatformSettingsDesktop(m_services.sessionBus),
            TessaroBundleExtensionHosting(
                m_services.extensions,
                std::make_shared<TessaroExtensionApprovalStore>(TessaroExtensionApprovalStore::defaultPath()),
                TessaroExtensionMetadataResolver::extensionRoots(),
                [this] { startJSONPluginRuntime(m_services.plugins, m_services.packages()); }),
            ServiceUpdateChecking(*m_updates),
        });
        // Gathered only after m_settingsParts is filled, because three of the entries come from
        // it.
        const TessaroSettingsServices services{*m_model,
                                               *m_controller,
                                               m_services.extensions,
                                               m_services.plugins.manager(),
                                               m_services.packages(),
                                               m_services.plugins.permissions(),
                                               m_settingsParts->desktop,
                                               m_services.music,
                                               m_settingsParts->updates,
                                               m_settingsParts->extensionHosting,
                                               m_extensionTrust->source()};
        m_settingsWindow = std::make_unique<TessaroSettingsWindow>(m_engine, services, m_services.defaults, m_release);
    }
    m_settingsWindow->show();
}

void TessaroAppDelegate::openDocumentation()
{
    m_sizesWindow->show();
}

// Handles either a settings request or a plug-in package. Requests are looked for across the whole
// list first, so one wins over a package that stands before it.
void TessaroAppDelegate::openFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (path.startsWith(QLatin1String(extensionSettingsRequestPrefix))) {
            // What follows the prefix is passed on as the extension's name for the registry. The
            // first match ends the call, and the remaining paths are ignored.
            m_services.extensions.openSettings(path.mid(int(qstrlen(extensionSettingsRequestPrefix))).toStdString());
            return;
        }
    }
    // Reached only when no path carried the prefix. If the list yields no package, the call does
    // nothing; otherwise a single package is handed on for installation.
    if (const auto package = pluginPackageToOpen(paths))
        m_services.packages().installSelectedPackage(package->toStdString());
}
