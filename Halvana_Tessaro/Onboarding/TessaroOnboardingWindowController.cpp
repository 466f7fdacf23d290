/*
 * Shows the onboarding window, at most one at a time, and stores the flag that keeps it from
 * coming back. show() builds the view state and the QML window and ties the first's lifetime to
 * the second. Both Done and a plain close end in windowWillClose(), which forgets the window and
 * asks for memory to be released, but only Done writes the flag first.
 */
#include "Halvana_Tessaro/Onboarding/TessaroOnboardingWindowController.h"

#include "Platform/PanelWindow/DialogPlacement.h"

#include "Halvana_Tessaro/Log/Logi.h"
#include "Halvana_Tessaro/Onboarding/TessaroOnboardingView.h"
#include "Platform/Defaults/DefaultsStore.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

TessaroOnboardingWindowController::TessaroOnboardingWindowController(QQmlEngine& engine, Platform::DefaultsStore& defaults,
                                                                     Platform::Scheduler& scheduler,
                                                                     std::function<bool()> hasCompositor,
                                                                     Platform::MemoryRelease& release, QObject* parent)
    : QObject(parent), m_engine(engine), m_defaults(defaults), m_scheduler(scheduler), m_hasCompositor(std::move(hasCompositor)),
      m_release(release)
{
}

TessaroOnboardingWindowController::~TessaroOnboardingWindowController()
{
    delete m_window.data();
}

bool TessaroOnboardingWindowController::shouldShow() const
{
    return !m_defaults.boolValue(completedKey).value_or(TessaroStoredSettings::isOnboardingCompleted.defaultValue);
}

void TessaroOnboardingWindowController::show()
{
    if (m_window) {
        Platform::DialogPlacement::open(*m_window, Platform::DialogPlacement::currentOwner());
        return;
    }
    // Without a compositor check the window counts as opaque, which gives it square corners.
    const bool translucent = m_hasCompositor && m_hasCompositor();
    auto* view = new TessaroOnboardingView(translucent, [weak = QPointer(this)] {
        if (weak)
            weak->completeOnboarding();
    }, m_scheduler);
    if (auto* clock = TessaroAnimationClock::installedOn(m_engine)) {
        for (TessaroAnimatedReal* value : {view->presentation(), view->doneHover()})
            value->setClock(*clock);
    }
    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Tessaro/Onboarding/TessaroOnboardingWindow.qml")));
    QObject* object = component.createWithInitialProperties({{QStringLiteral("view"), QVariant::fromValue(view)}});
    auto* window = qobject_cast<QQuickWindow*>(object);
    // The view has no parent yet, so a failure must delete it by hand, after the object that
    // refers to it.
    if (!window) {
        consoleLine("[Halvana Tessaro] onboarding window failed: " + component.errorString().toStdString());
        delete object;
        delete view;
        return;
    }
    view->setParent(window);
    m_view = view;
    m_window = window;
    // Any hiding counts as a close, not just Done.
    connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
        if (!visible)
            windowWillClose(window);
    });
    Platform::DialogPlacement::open(*window, Platform::DialogPlacement::currentOwner());
}

void TessaroOnboardingWindowController::completeOnboarding()
{
    m_defaults.setBool(completedKey, true);
    m_defaults.synchronize();
    // Without the flag on disk the welcome comes back at every launch.
    if (!m_defaults.boolValue(completedKey).value_or(TessaroStoredSettings::isOnboardingCompleted.defaultValue))
        consoleLine("[Halvana Tessaro] could not record that onboarding is complete");
    // Closing a visible window hides it, so the handler above has already run windowWillClose()
    // and cleared m_window; the call below then gets null and returns. If the window was not
    // visible, that call does the cleanup.
    if (m_window)
        m_window->close();
    windowWillClose(m_window);
}

void TessaroOnboardingWindowController::windowWillClose(QObject* closing)
{
    // Besides repeats, this turns away an old window that reports again after show() has built a
    // new one.
    if (!m_window || closing != m_window)
        return;
    QQuickWindow* window = m_window;
    // Cleared first so that the next show() builds a fresh window. Deletion is deferred because
    // this can run inside the window's own signal.
    m_window = nullptr;
    m_view = nullptr;
    window->deleteLater();
    m_release.releaseSoon();
}
