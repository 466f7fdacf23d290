/*
 * Shows one install confirmation at a time in a QML panel and turns whatever happens to that panel
 * into a single answer. show() cancels the confirmation before it, builds a view holding the texts
 * and two guarded callbacks, and hands it to the window. The view's buttons lead back to confirm()
 * or cancel(), and a panel that is merely hidden ends in windowWillClose(). All three share
 * m_didResolve, which has to be set before the window closes. Alerts take a separate path that
 * blocks in a local event loop.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallConfirmationWindow.h"

#include "Platform/Memory/MemoryRelease.h"

#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRules.h"
#include "Platform/DisplayNames/DisplayNames.h"
#include "Platform/Imaging/ImageDecoding.h"
#include "Platform/Imaging/PackageIconProvider.h"
#include "Platform/PanelWindow/DialogPlacement.h"
#include "Platform/SessionBus/SessionBus.h"
#include "Platform/Workspace/Workspace.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <mutex>

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
// Settles the outcome as a cancel, once: the cancel action runs at most one time.
void resolveAsCancel(bool& didResolve, std::function<void()>& cancelAction)
{
    if (didResolve)
        return;
    // The flag is set and the action moved out before the call, because the action may lead back
    // here, for instance by closing the window; the second pass then finds the outcome settled.
    didResolve = true;
    auto action = std::move(cancelAction);
    cancelAction = nullptr;
    if (action)
        action();
}

} // namespace

// The detail is the one text that keeps its line breaks, since the sandbox notice is joined to it
// after an empty line. The icon is test-read at int(88 * 2) = 176, twice the size it is shown at,
// and the QML gets a URL only when that read succeeds.
HalvanaJSONPluginInstallConfirmationView::HalvanaJSONPluginInstallConfirmationView(
    const HalvanaJSONPluginInstallConfirmationRequest& request, std::function<void()> confirmAction,
    std::function<void()> cancelAction, QObject* parent)
    : QObject(parent),
      // What the package says about itself shows as plain text of one line,
      // with its identifier when the name could pass for another's.
      m_pluginName(q(Platform::DisplayNames::shownName(HalvanaJSONPluginPackageRules::displayText(request.pluginName),
                                                       request.identifier))),
      m_developerLine(q(HalvanaJSONPluginPackageRules::displayText(
          developerLineFor(request.developerName, request.version, request.identifier)))),
      m_identifier(q(HalvanaJSONPluginPackageRules::displayText(request.identifier))),
      m_folder(q(HalvanaJSONPluginPackageRules::displayText(request.folder))),
      m_prompt(q(HalvanaJSONPluginPackageRules::displayText(request.prompt))),
      m_detail(q(request.sandboxNotice ? request.detail + "\n\n" + *request.sandboxNotice : request.detail)),
      m_actionTitle(q(HalvanaJSONPluginPackageRules::displayText(request.actionTitle))),
      m_cancelIsDefault(request.cancelIsDefault),
      m_confirmAction(std::move(confirmAction)),
      m_cancelAction(std::move(cancelAction))
{
    // The package is not trusted yet: its icon is read only as its name
    // declares and only from a regular file; anything else shows the
    // placeholder tile.
    if (request.iconSourcePath && Platform::Imaging::readIconFile(*request.iconSourcePath, int(iconSize() * 2)))
        m_iconImageSource = QUrl(Platform::PackageIconProvider::url(*request.iconSourcePath));
}

std::string HalvanaJSONPluginInstallConfirmationView::developerLineFor(const std::optional<std::string>& developer,
                                                                       const std::string& version,
                                                                       const std::string& identifier)
{
    // Trimmed before the emptiness tests, so a version made of blanks counts as missing and leaves
    // no dangling " - ".
    const std::string v = HalvanaJSONPluginPackageRules::trimmed(version);
    // Capped and with its blanks collapsed, so that padding cannot push the
    // version (or a real author's name before it) out of sight.
    std::string d = developer ? HalvanaJSONPluginPackageRules::cappedDisplayText(*developer, maxDeveloperNameCharacters)
                              : std::string();
    if (!d.empty())
        d = Platform::DisplayNames::shownName(d, identifier);
    if (!d.empty() && !v.empty())
        return d + " - " + v;
    // With no developer, version " 1.2 " gives "1.2"; with neither, the line is empty.
    return d.empty() ? v : d;
}

void HalvanaJSONPluginInstallConfirmationView::confirm()
{
    // The flag changes before the action runs, so the icon's scale goes from 1.0 to 0.95 while the
    // window still exists. It changes and signals once, but the action is called on each tap; the
    // window's confirm() ignores the repeats.
    if (!m_didTapInstall) {
        m_didTapInstall = true;
        emit didTapInstallChanged();
    }
    if (m_confirmAction)
        m_confirmAction();
}

void HalvanaJSONPluginInstallConfirmationView::cancel()
{
    if (m_cancelAction)
        m_cancelAction();
}


void HalvanaJSONPluginInstallConfirmationWindow::setEngine(QQmlEngine* engine) { m_engine = engine; }

QQmlEngine* HalvanaJSONPluginInstallConfirmationWindow::engine()
{
    // The private engine is a child of this object and goes with it; an engine handed to
    // setEngine() is not owned here.
    if (!m_engine)
        m_engine = new QQmlEngine(this);
    // Done on each call, so that an engine set from outside gets the icon provider as well.
    Platform::PackageIconProvider::install(*m_engine);
    return m_engine;
}

QPoint HalvanaJSONPluginInstallConfirmationWindow::centeredOrigin(const QRect& available, const QSize& size)
{
    // Halves are kept as doubles until the final rounding. A 1920 by 1080 area at 0,0 and a 380 by
    // 300 panel give 960 - 190 = 770 and 540 - 150 = 390. The area's own x and y are added in,
    // which matters on a second screen.
    const double midX = available.x() + available.width() / 2.0;
    const double midY = available.y() + available.height() / 2.0;
    return QPoint(static_cast<int>(std::round(midX - size.width() / 2.0)), static_cast<int>(std::round(midY - size.height() / 2.0)));
}

void HalvanaJSONPluginInstallConfirmationWindow::show(HalvanaJSONPluginInstallConfirmationRequest request)
{
    // The earlier confirmation must get its cancel before m_didResolve and m_cancelAction are
    // overwritten, or its caller would never hear an answer.
    cancel();
    m_didResolve = false;
    m_cancelAction = request.cancelAction;

    // The view belongs to the QML window, which is deleted later and can outlive this object, so
    // its callbacks check the pointer before using it.
    QPointer<HalvanaJSONPluginInstallConfirmationWindow> self(this);
    auto confirmAction = request.confirmAction;
    auto* view = new HalvanaJSONPluginInstallConfirmationView(
        request, [self, confirmAction] { if (self) self->confirm(confirmAction); },
        [self] { if (self) self->cancel(); });

    QQmlComponent component(engine(), QUrl("qrc:/qt/qml/Tessaro/PluginPackages/InstallConfirmationWindow.qml"));
    // The view has no parent until a window exists, so the failure branch has to delete it by
    // hand. The component may also produce an object that is not a window, which is deleted there
    // too.
    QObject* object = component.createWithInitialProperties({{"view", QVariant::fromValue(view)}});
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        qWarning("install confirmation: %s", qPrintable(component.errorString()));
        delete object;
        delete view;
        // Without a panel nobody can answer: the confirmation is cancelled.
        windowWillClose();
        return;
    }
    view->setParent(window);
    m_view = view;
    m_window = window;
    // Each way of closing the panel passes through here, the title bar included. After confirm()
    // or cancel() the outcome is already settled and windowWillClose() only clears the pointers;
    // otherwise hiding counts as a cancel.
    connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
        if (visible)
            return;
        // A late hide of a replaced panel must not cancel the confirmation that took its place.
        if (window == m_window)
            windowWillClose();
        // Deletion waits for the event loop because this runs inside the window's own signal; the
        // view goes along as its child.
        window->deleteLater();
        if (m_release)
            m_release->releaseSoon();
    });

    // In front of the window it was asked from (the settings), on that
    // window's screen.
    QWindow* owner = Platform::DialogPlacement::currentOwner();
    window->setTransientParent(owner);
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().first();
    // Uses the fixed panelSize, so the position is known before the window is first shown. With no
    // screen at all the position is left alone.
    if (screen)
        window->setPosition(centeredOrigin(screen->availableGeometry(), panelSize));
    Platform::DialogPlacement::open(*window, owner);
}

void HalvanaJSONPluginInstallConfirmationWindow::cancel()
{
    // Settled before the close, which comes back through windowWillClose() and then finds nothing
    // left to cancel.
    resolveAsCancel(m_didResolve, m_cancelAction);
    if (m_window)
        m_window->close();
}

void HalvanaJSONPluginInstallConfirmationWindow::confirm(const std::function<void()>& action)
{
    // A second tap, or a tap after a cancel, does nothing.
    if (m_didResolve)
        return;
    // Both are set before the action and the close; otherwise hiding the window would run the
    // cancel action after a confirmation.
    m_didResolve = true;
    m_cancelAction = nullptr;
    if (action)
        action();
    if (m_window)
        m_window->close();
}

void HalvanaJSONPluginInstallConfirmationWindow::windowWillClose()
{
    resolveAsCancel(m_didResolve, m_cancelAction);
    m_window = nullptr;
    m_view = nullptr;
    m_cancelAction = nullptr;
}

void HalvanaJSONPluginInstallConfirmationWindow::beep() { Platform::Workspace::beep(); }

void HalvanaJSONPluginInstallConfirmationWindow::revealFolder(const std::filesystem::path& folder)
{
    Platform::Workspace::revealFolder(m_bus ? m_bus->connection() : QDBusConnection(QString()), folder);
}

void HalvanaJSONPluginInstallConfirmationWindow::presentAlert(const std::string& message,
                                                             const std::optional<std::string>& informative)
{
    // Blocks until the alert is closed, unlike show(), which returns at once.
    presentPackageAlert(*engine(), message, informative, m_release);
}

void presentPackageAlert(QQmlEngine& engine, const std::string& message, const std::optional<std::string>& informative,
                         Platform::MemoryRelease* release)
{
    QQmlComponent component(&engine, QUrl("qrc:/qt/qml/Tessaro/PluginPackages/PackageAlertWindow.qml"));
    QObject* object = component.createWithInitialProperties(
        {{"message", q(message)}, {"informativeText", informative ? q(*informative) : QString()}});
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        // Returns before the event loop starts, since without a window nothing would ever quit it.
        delete object;
        return;
    }
    // In front of the window it is about (the install panel, the settings),
    // else in the middle of the screen.
    QWindow* over = Platform::DialogPlacement::currentOwner();
    // The call waits here while other events are still handled, so callers must expect their own
    // slots and timers to run in the meantime. The engine has to stay alive until the loop ends.
    QEventLoop loop;
    QObject::connect(window, &QWindow::visibleChanged, &loop, [&loop](bool visible) {
        if (!visible)
            loop.quit();
    });
    Platform::DialogPlacement::open(*window, over, Platform::DialogPlacement::Role::dialog);
    loop.exec();
    window->deleteLater();
    if (release)
        release->releaseSoon();
}
