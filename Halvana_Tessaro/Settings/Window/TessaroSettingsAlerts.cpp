/*
 * Shows one confirmation window at a time and runs the stored action when the answer is yes. An
 * answer, a closed window, a new question and destruction all end in dismiss, which forgets the
 * action and schedules the window for deletion.
 */
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsAlerts.h"

#include "Platform/Memory/MemoryRelease.h"
#include "Platform/PanelWindow/DialogPlacement.h"

#include <QQmlComponent>
#include <QQmlEngine>

TessaroSettingsAlerts::TessaroSettingsAlerts(QQmlEngine& engine, Platform::MemoryRelease& release, QObject* parent)
    : QObject(parent), m_engine(engine), m_release(release)
{
}

// A question still open is closed without running its action.
TessaroSettingsAlerts::~TessaroSettingsAlerts() { dismiss(); }

void TessaroSettingsAlerts::confirm(const TessaroConfirmation& confirmation, QWindow* transientParent,
                                    std::function<void()> onConfirm)
{
    dismiss();
    auto* view = new TessaroConfirmationView(confirmation);
    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Tessaro/SettingsWindow/qml/TessaroConfirmationAlert.qml")));
    if (!component.isReady()) {
        qWarning("settings alert: %s", qPrintable(component.errorString()));
        delete view;
        return;
    }
    QObject* object = component.createWithInitialProperties({{QStringLiteral("alert"), QVariant::fromValue(view)}});
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        qWarning("settings alert: %s", qPrintable(component.errorString()));
        delete object;
        delete view;
        return;
    }
    // From here the window owns the view; the failure paths above had to delete it themselves.
    view->setParent(window);
    m_alert = window;
    m_onConfirm = std::move(onConfirm);
    QWindow* over = transientParent ? transientParent : Platform::DialogPlacement::currentOwner();
    connect(view, &TessaroConfirmationView::answered, this, [this, window](bool confirmed) {
        // A late answer from a replaced alert must not trigger the new alert's action.
        if (m_alert != window)
            return;
        // Taken out first because dismiss clears the member. Running it after dismiss lets the
        // action open another alert.
        auto action = std::move(m_onConfirm);
        dismiss();
        if (confirmed && action)
            action();
    });
    // Closed by the window manager: cancelled.
    connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
        if (!visible && m_alert == window)
            dismiss();
    });
    Platform::DialogPlacement::open(*window, over, Platform::DialogPlacement::Role::dialog);
}

void TessaroSettingsAlerts::dismiss()
{
    m_onConfirm = nullptr;
    if (QQuickWindow* window = m_alert) {
        // Cleared before hiding, so the visibleChanged handler sees no match and does not dismiss
        // again.
        m_alert = nullptr;
        window->hide();
        window->deleteLater();
        m_release.releaseSoon();
    }
}
