#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include "Halvana_Tessaro/Onboarding/TessaroOnboardingView.h"
#include "Halvana_Tessaro/Preferences/TessaroStoredSettings.h"
#include "Platform/Memory/MemoryRelease.h"

#include <functional>

class QQmlEngine;
class QQuickWindow;

namespace Platform {
class DefaultsStore;
}

// The welcome window of the first launch. Done records that onboarding is
// complete; any other close does not, so the window comes back next launch.
class TessaroOnboardingWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* completedKey = TessaroStoredSettings::isOnboardingCompleted.key;

    // The view's timers run on `scheduler`; it, `engine`, `defaults` and
    // `release` (the process's one, asked when the window closes) outlive the controller.
    TessaroOnboardingWindowController(QQmlEngine& engine, Platform::DefaultsStore& defaults, Platform::Scheduler& scheduler,
                                      std::function<bool()> hasCompositor, Platform::MemoryRelease& release,
                                      QObject* parent = nullptr);
    ~TessaroOnboardingWindowController() override;

    // Whether start-up should show the window (the key is false or absent).
    bool shouldShow() const;
    // Builds the window once; later calls only bring it forward.
    void show();
    void completeOnboarding();

    QQuickWindow* window() const { return m_window; }
    TessaroOnboardingView* view() const { return m_view; }

private:
    void windowWillClose(QObject* closing);

    QQmlEngine& m_engine;
    Platform::DefaultsStore& m_defaults;
    Platform::Scheduler& m_scheduler;
    std::function<bool()> m_hasCompositor;
    Platform::MemoryRelease& m_release;
    QPointer<QQuickWindow> m_window;
    QPointer<TessaroOnboardingView> m_view;
};
