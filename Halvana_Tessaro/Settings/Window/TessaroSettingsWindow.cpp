/*
 * Builds three QML windows on demand: the settings, a plug-in client's settings and the extension
 * browser. Each owner object keeps at most one window and makes the view model first, hands it to
 * the QML root as an initial property, then parents it to the window so both go together. When a
 * window hides, its visibleChanged handler calls windowWillClose, which forgets the window, queues
 * its deletion and asks for a memory release. The settings view model receives two callbacks
 * through which its pages open the other two windows.
 */
#include "Platform/Imaging/PackageIconProvider.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsWindow.h"

#include "Platform/PanelWindow/DialogPlacement.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageManager.h"

#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchController.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Settings/Window/HalvanaJSONPluginSettingsViewModel.h"
#include "Halvana_Tessaro/Settings/Window/TessaroExtensionBrowserModel.h"
#include "Halvana_Tessaro/Settings/Window/TessaroExtensionsSettingsViewModel.h"
#include "Halvana_Tessaro/Settings/Window/TessaroPluginsSectionModel.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsValues.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsAlerts.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsPages.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>

#include <algorithm>

namespace {

// Creates a window from a document of this module; null (with a warning) on errors.
QQuickWindow* makeWindow(QQmlEngine& engine, const char* file, const QVariantMap& properties)
{
    // The rows' package and bundle icons come through it.
    Platform::PackageIconProvider::install(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tessaro/SettingsWindow/qml/") + QLatin1String(file)));
    if (!component.isReady()) {
        qWarning("settings window: %s", qPrintable(component.errorString()));
        return nullptr;
    }
    // Initial properties are set before the root's bindings first run, so the document finds its
    // view model from the start. The result has no owner yet; it belongs to the caller.
    QObject* object = component.createWithInitialProperties(properties);
    auto* window = qobject_cast<QQuickWindow*>(object);
    // Also reached when the document loads but its root is not a window; that object is deleted
    // here. The view model inside the properties is not, so a caller that gets null must delete
    // its own.
    if (!window) {
        qWarning("settings window: %s", qPrintable(component.errorString()));
        delete object;
    }
    return window;
}

// Fixes the size by making minimum and maximum equal, then centres on the primary screen's area
// without task bars. With an area of 1920 x 1040 at (0, 0), the centre is (959, 519), so a 520 x
// 620 window starts at (699, 209). Without a screen the position is left alone.
void centre(QQuickWindow& window, QSize size)
{
    window.setMinimumSize(size);
    window.setMaximumSize(size);
    window.resize(size);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        window.setPosition(available.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

} // namespace

// The page models are children of this object, which is itself parented to the window later, so
// deleting the window deletes them too. Each callback is moved into the one model that uses it:
// the browser's into the extensions page, the plug-in settings' into the plug-ins page.
TessaroSettingsViewModel::TessaroSettingsViewModel(const TessaroSettingsServices& services, TessaroSettingsAlerts& alerts,
                                                   Platform::DefaultsStore& defaults,
                                                   std::function<void(const std::string& stableID)> showPluginSettings,
                                                   std::function<void()> showExtensionBrowser, QObject* parent)
    : QObject(parent),
      m_navigation(new TessaroSettingsNavigationViewModel(this)),
      m_general(new TessaroGeneralSettingsViewModel(services.notchModel.preferences(), services.notchController, this)),
      m_music(new TessaroMusicSettingsViewModel(services.notchModel.preferences(), services.music, this)),
      m_about(new TessaroAboutSettingsViewModel({services.desktop, alerts, services.packageManager, defaults, services.updates}, this)),
      m_extensions(new TessaroExtensionsSettingsViewModel({services.extensionsManager, services.extensionTrust,
                                                           services.extensionHosting, services.desktop,
                                                           std::move(showExtensionBrowser)},
                                                          this)),
      m_plugins(new TessaroPluginsSectionModel(
          {services.packageManager, services.pluginManager, services.desktop, alerts, std::move(showPluginSettings)},
          defaults, this))
{
}

// ---- Plug-in settings window -----------------------------------------------------------

HalvanaJSONPluginSettingsWindow::HalvanaJSONPluginSettingsWindow(QQmlEngine& engine,
                                                                 const HalvanaJSONPluginSettingsViewModel::Services& services,
                                                                 Platform::DefaultsStore& defaults,
                                                                 Platform::MemoryRelease& release, QObject* parent)
    : QObject(parent), m_engine(engine), m_services(services), m_defaults(defaults), m_release(release)
{
    // Having this object as the receiver ends the connection when it is destroyed.
    connect(&m_services.packages, &HalvanaJSONPluginPackageManager::installedPluginsChanged, this,
            &HalvanaJSONPluginSettingsWindow::installedPluginsDidChange);
}

// Goes through close() so that an open page still flushes its pending values while the services
// are referenced.
HalvanaJSONPluginSettingsWindow::~HalvanaJSONPluginSettingsWindow() { close(); }

// Compares stable IDs, which for installed plug-ins are the package identifier behind "plugin.":
// the identifier "weather" matches the stable ID "plugin.weather". False when no client is shown,
// since the ID is then empty.
bool HalvanaJSONPluginSettingsWindow::showsInstalledPlugin() const
{
    const auto& plugins = m_services.packages.installedPlugins();
    return std::any_of(plugins.begin(), plugins.end(), [this](const auto& p) { return "plugin." + p.identifier == m_stableID; });
}

// The flag only goes from false to true while a page is open. A client that was not installed
// keeps its window through list changes; once it has been seen as installed, the first list
// without it closes the window.
void HalvanaJSONPluginSettingsWindow::installedPluginsDidChange()
{
    if (!m_window)
        return;
    // Its plug-in is gone: the page would turn into an unknown client's.
    if (showsInstalledPlugin())
        m_isInstalledPluginPage = true;
    else if (m_isInstalledPluginPage)
        close();
}

HalvanaJSONPluginSettingsViewModel* HalvanaJSONPluginSettingsWindow::page() const { return m_page; }

void HalvanaJSONPluginSettingsWindow::show(const std::string& stableID)
{
    // An open page for the same client is raised as it is, with its state kept, instead of being
    // built again.
    if (m_window && m_stableID == stableID) {
        Platform::DialogPlacement::open(*m_window, Platform::DialogPlacement::currentOwner());
        return;
    }
    // The former page must be flushed and forgotten before the new ID is stored, because closing
    // clears m_stableID.
    close();
    m_stableID = stableID;
    // Reads m_stableID, so it has to follow the assignment above.
    m_isInstalledPluginPage = showsInstalledPlugin();
    auto* page = new HalvanaJSONPluginSettingsViewModel(m_services, m_defaults, stableID);
    QQuickWindow* window = makeWindow(m_engine, "HalvanaJSONPluginSettingsView.qml", {{QStringLiteral("page"), QVariant::fromValue(page)}});
    // The page has no parent yet, so it is deleted by hand. Clearing the ID keeps stableID() from
    // naming a client that has no window.
    if (!window) {
        delete page;
        m_stableID.clear();
        return;
    }
    page->setParent(window);
    m_page = page;
    m_window = window;
    const std::string name = jsonPluginDisplayName(stableID, m_services.packages, m_services.plugins);
    window->setTitle(tessaroPluginText(name) + QStringLiteral(" Settings"));
    centre(*window, windowSize);
    // Catches the user closing the window. The comparison ignores a window that has already been
    // given up, such as the one being hidden by windowWillClose itself or replaced by another
    // client's.
    connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
        if (!visible && m_window == window)
            windowWillClose();
    });
    Platform::DialogPlacement::open(*window, Platform::DialogPlacement::currentOwner());
}

// Does nothing without an open window, so the destructor and show() can call it unconditionally.
void HalvanaJSONPluginSettingsWindow::close()
{
    if (m_window)
        windowWillClose();
}

// Shared by the user's closing and by close(). The page is flushed first, while m_page still
// points to it.
void HalvanaJSONPluginSettingsWindow::windowWillClose()
{
    QQuickWindow* window = m_window;
    if (m_page)
        m_page->flush();
    // Cleared before hide(), which emits visibleChanged at once: the handler then finds another
    // m_window and does not enter here a second time.
    m_window = nullptr;
    m_page = nullptr;
    m_stableID.clear();
    m_isInstalledPluginPage = false;
    if (window) {
        // Needed when close() is called on a visible window; after the user's own closing it is
        // already hidden.
        window->hide();
        // Not inside its own close handling: later.
        window->deleteLater();
        m_release.releaseSoon();
    }
}

// ---- Extension browser -------------------------------------------------------------------

TessaroExtensionBrowserWindow::TessaroExtensionBrowserWindow(QQmlEngine& engine, TessaroExtensionsManager& extensions,
                                                             TessaroExtensionHosting& hosting, TessaroSettingsDesktop& desktop,
                                                             Platform::MemoryRelease& release, QObject* parent)
    : QObject(parent), m_engine(engine), m_extensions(extensions), m_hosting(hosting), m_desktop(desktop), m_release(release)
{
}

TessaroExtensionBrowserWindow::~TessaroExtensionBrowserWindow()
{
    if (m_window)
        delete m_window.data();
}

TessaroExtensionBrowserModel* TessaroExtensionBrowserWindow::model() const { return m_model; }

// Builds the window and its model only when none is open; the steps after that run on every call,
// so a second call just raises it, perhaps over another window.
void TessaroExtensionBrowserWindow::show(QWindow* over)
{
    if (!m_window) {
        auto* model = new TessaroExtensionBrowserModel(m_hosting, m_desktop);
        QQuickWindow* window = makeWindow(m_engine, "TessaroExtensionBrowserWindow.qml", {{QStringLiteral("browser"), QVariant::fromValue(model)}});
        if (!window) {
            delete model;
            return;
        }
        model->setParent(window);
        m_model = model;
        m_window = window;
        // Only a minimum is set, so unlike the other two windows this one can be resized.
        window->setMinimumSize(minimumSize);
        window->resize(windowSize);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            window->setPosition(available.center() - QPoint(windowSize.width() / 2, windowSize.height() / 2));
        }
        connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
            if (!visible && m_window == window)
                windowWillClose();
        });
        // Runs only for a newly built window; raising an open browser does not refresh its list
        // here.
        model->refresh();
    }
    // Without a given window, a transient parent set by an earlier call stays.
    if (over)
        m_window->setTransientParent(over);
    Platform::DialogPlacement::open(*m_window, over ? over : Platform::DialogPlacement::currentOwner());
}

// Called only from the visibility handler, so the window is already hidden here.
void TessaroExtensionBrowserWindow::windowWillClose()
{
    QQuickWindow* window = m_window;
    // Forgotten now although deletion comes later: a show() in between builds a new window instead
    // of raising the one about to go.
    m_window = nullptr;
    m_model = nullptr;
    if (window) {
        window->deleteLater();
        m_release.releaseSoon();
    }
    m_extensions.refreshDiscoveredExtensions();
}

// ---- Settings window ----------------------------------------------------------------------

TessaroSettingsWindow::TessaroSettingsWindow(QQmlEngine& engine, const TessaroSettingsServices& services,
                                             Platform::DefaultsStore& defaults, Platform::MemoryRelease& release,
                                             QObject* parent)
    : QObject(parent),
      m_engine(engine),
      m_services(services),
      m_defaults(defaults),
      m_release(release),
      m_alerts(std::make_unique<TessaroSettingsAlerts>(engine, release)),
      m_pluginSettings(std::make_unique<HalvanaJSONPluginSettingsWindow>(
          engine, HalvanaJSONPluginSettingsViewModel::Services{services.packageManager, services.pluginManager,
                                                               services.permissionManager, services.desktop},
          defaults, m_release)),
      m_extensionBrowser(std::make_unique<TessaroExtensionBrowserWindow>(engine, services.extensionsManager,
                                                                         services.extensionHosting, services.desktop, m_release))
{
}

TessaroSettingsWindow::~TessaroSettingsWindow()
{
    // The browser's window may have the settings window as its transient parent, so it goes first.
    // Resetting the plug-in settings closes its window, which flushes that page.
    m_extensionBrowser.reset();
    m_pluginSettings.reset();
    if (m_window)
        delete m_window.data();
}

// If the QML document fails to load there is no window, and the notch is not started either.
void TessaroSettingsWindow::show()
{
    buildWindowIfNeeded();
    if (!m_window)
        return;
    Platform::DialogPlacement::open(*m_window, Platform::DialogPlacement::currentOwner());
    // Showing the settings brings the notch (and the plug-in runtime) up again.
    m_services.notchController.start();
}

void TessaroSettingsWindow::buildWindowIfNeeded()
{
    if (m_window)
        return;
    // The callbacks capture this object rather than the window, and m_window is read when the
    // browser is opened, so it is placed over the settings window of that moment.
    auto* settings = new TessaroSettingsViewModel(
        m_services, *m_alerts, m_defaults, [this](const std::string& stableID) { m_pluginSettings->show(stableID); },
        [this] { m_extensionBrowser->show(m_window); });
    QQuickWindow* window = makeWindow(m_engine, "TessaroSettingsWindow.qml", {{QStringLiteral("settings"), QVariant::fromValue(settings)}});
    if (!window) {
        delete settings;
        return;
    }
    // From here the window owns the view model and, through it, the page models.
    settings->setParent(window);
    m_window = window;
    centre(*window, windowSize);
    connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
        if (!visible && m_window == window)
            windowWillClose();
    });
}

// Discards only the window and its view models. The alerts, the plug-in settings object and the
// browser object stay for the next window.
void TessaroSettingsWindow::windowWillClose()
{
    QQuickWindow* window = m_window;
    m_window = nullptr;
    if (window) {
        window->deleteLater();
        m_release.releaseSoon();
    }
}
