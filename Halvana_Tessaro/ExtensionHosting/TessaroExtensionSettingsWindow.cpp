/*
 * Shows an extension's settings scene in a fixed-size window of its own, at most one per bundle
 * identifier. show() brings back a window that is already open, or builds one around a host view,
 * starts hosting the scene in it and watches it through an event filter. When that filter sees the
 * window close, the window is forgotten and deleted, so the next show() starts afresh. Two maps,
 * from bundle to window and from window to bundle, are filled and emptied together.
 */
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionSettingsWindow.h"

#include "Platform/PanelWindow/DialogPlacement.h"

#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionHostView.h"
#include "Platform/DisplayNames/DisplayNames.h"

#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

namespace {
constexpr int settingsWidth = 420;
constexpr int settingsHeight = 520;
} // namespace

TessaroExtensionSettingsWindow::TessaroExtensionSettingsWindow(TessaroExtensionSceneHost& host,
                                                               Platform::MemoryRelease& release, QObject* parent)
    : QObject(parent), m_host(host), m_release(release)
{
}

TessaroExtensionSettingsWindow::~TessaroExtensionSettingsWindow()
{
    for (auto& [bundle, window] : m_windows) {
        // The windows have no parent, so they are deleted here. The filter comes off first so that
        // events during deletion do not reach this object and change the map being walked.
        window->removeEventFilter(this);
        delete window;
    }
}

std::string TessaroExtensionSettingsWindow::title(const TessaroInstalledExtension& extension)
{
    return Platform::DisplayNames::shownName(extension.name(), extension.bundleIdentifier) + " Settings";
}

QQuickWindow* TessaroExtensionSettingsWindow::window(const std::string& bundleIdentifier) const
{
    auto it = m_windows.find(bundleIdentifier);
    return it == m_windows.end() ? nullptr : it->second;
}

void TessaroExtensionSettingsWindow::show(const TessaroInstalledExtension& extension)
{
    // Opening it asks again whether it may run without the sandbox.
    if (m_host.isAwaitingConsent(extension.bundleIdentifier))
        m_host.requestStart(extension.bundleIdentifier);
    if (QQuickWindow* open = window(extension.bundleIdentifier)) {
        // Blank since its extension went down: opening it starts that again.
        if (m_host.isDown(extension.bundleIdentifier))
            m_host.session(extension.bundleIdentifier);
        Platform::DialogPlacement::open(*open, Platform::DialogPlacement::currentOwner());
        return;
    }
    auto* window = new QQuickWindow;
    window->setTitle(QString::fromStdString(title(extension)));
    window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                     Qt::WindowStaysOnTopHint);
    // Equal minimum and maximum sizes keep the user from resizing the window, so the view's size,
    // set once below, goes on filling it.
    window->setMinimumSize(QSize(settingsWidth, settingsHeight));
    window->setMaximumSize(QSize(settingsWidth, settingsHeight));
    window->resize(settingsWidth, settingsHeight);
    // Centred on the screen.
    if (QScreen* screen = window->screen())
        window->setPosition(screen->availableGeometry().center() - QPoint(settingsWidth / 2, settingsHeight / 2));
    window->setColor(QColor(0x20, 0x20, 0x24));
    auto* view = new TessaroExtensionHostView(window->contentItem());
    view->setObjectName(QStringLiteral("extensionSettingsHostView"));
    view->setSize(QSizeF(settingsWidth, settingsHeight));
    view->setInteractive(true);
    view->setScene(TessaroHostedExtensionScene::settings);
    view->setBundleIdentifier(QString::fromStdString(extension.bundleIdentifier));
    // The scene, the bundle identifier and the host are all set before hosting starts.
    view->setHost(&m_host);
    view->startHosting();
    view->forceActiveFocus();
    window->installEventFilter(this);
    // Both entries exist before the window is opened, so a close can be traced back to its bundle
    // from the start.
    m_windows[extension.bundleIdentifier] = window;
    m_windowBundleIdentifiers[window] = extension.bundleIdentifier;
    Platform::DialogPlacement::open(*window, Platform::DialogPlacement::currentOwner());
}

bool TessaroExtensionSettingsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close)
        windowWillClose(watched);
    // The event is passed on rather than swallowed, so the window still closes.
    return QObject::eventFilter(watched, event);
}

void TessaroExtensionSettingsWindow::windowWillClose(QObject* window)
{
    auto it = m_windowBundleIdentifiers.find(window);
    // A window already forgotten is not found, so a second close event does nothing.
    if (it == m_windowBundleIdentifiers.end())
        return;
    // The bundle entry goes first because its key is read through the iterator that the next line
    // invalidates.
    m_windows.erase(it->second);
    m_windowBundleIdentifiers.erase(it);
    window->removeEventFilter(this);
    // Reopening builds a new window and a new hosting of the scene.
    window->deleteLater();
    m_release.releaseSoon();
}
