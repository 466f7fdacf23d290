#pragma once

#include "Halvana_Tessaro/Preferences/TessaroStoredSettings.h"
#include "Halvana_Tessaro/Screens/TessaroScreens.h"
#include "Platform/Dispatch/OwnedTask.h"
#include "Platform/Interfaces/ScreenInfo.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Platform {
class DefaultsStore;
}

// What the controller asks of the window that carries the notch.
class TessaroNotchPanelHost {
public:
    virtual ~TessaroNotchPanelHost() = default;
    // The design's panel frame centred on the screen's horizontal middle, top 6 above its top edge.
    virtual void place(const Platform::ScreenInfo& screen, bool animated) = 0;
    virtual bool isVisible() const = 0;
    virtual void orderFront() = 0;
};

// Decides on which screen the notch lives and keeps the panel there. Main
// thread only; every delay runs on the main scheduler.
class TessaroNotchController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString selectedScreenID READ selectedScreenIDText WRITE setSelectedScreenIDText NOTIFY
                   selectedScreenIDChanged)

public:
    static constexpr const char* selectedScreenKey = TessaroStoredSettings::selectedScreenID.key;

    // What the controller calls in its neighbours.
    struct Hooks {
        // The model takes its idle geometry and panel sizes from the screen.
        std::function<void(const std::optional<Platform::ScreenInfo>&)> applyScreenToModel;
        // Creates the panel on first placement (it places itself and comes to the front).
        std::function<std::unique_ptr<TessaroNotchPanelHost>(const Platform::ScreenInfo&)> makePanel;
        // Brought up on every start.
        std::function<void()> startExtensionDiscovery;
        std::function<void()> startJSONPluginRuntime;
    };

    // `defaults` keeps the chosen screen; it outlives the controller.
    // Its retries and deferred work run on `scheduler` (the main thread's); it and `defaults` outlive it.
    TessaroNotchController(Hooks hooks, Platform::DefaultsStore& defaults, Platform::Scheduler& scheduler,
                           QObject* parent = nullptr);
    ~TessaroNotchController() override;

    void start();

    const std::vector<TessaroScreenDescriptor>& screens() const { return m_screens; }
    const std::string& selectedScreenID() const { return m_selectedScreenID; }
    void setSelectedScreenID(const std::string& id);
    QString selectedScreenIDText() const { return QString::fromStdString(m_selectedScreenID); }
    void setSelectedScreenIDText(const QString& id) { setSelectedScreenID(id.toStdString()); }

    TessaroNotchPanelHost* panel() const { return m_panel.get(); }
    bool isRetryRunning() const { return m_screenRefreshTask.isActive(); }

    // The screen the panel goes to: the chosen one when connected, else the fallback.
    std::optional<Platform::ScreenInfo> targetScreen() const;
    // Main screen, else the first built-in one, else the first one.
    std::optional<Platform::ScreenInfo> fallbackScreen() const;

    // Inputs from the platform and the model (each defers its work to a main-thread task).
    void screenParametersDidChange();
    void modelLayoutDidChange();
    void glassStyleDidChange();
    void pillSettingDidChange();

signals:
    void screensChanged();
    void selectedScreenIDChanged();

private:
    void refreshScreens();
    // forceFallbackMetrics: place even when the screen cannot be measured
    // (its numbers then come from the built-in fallbacks).
    void applyScreen(bool animated, bool reshow, bool forceFallbackMetrics = false);
    void showPanel();
    void observeScreenParameters();
    void scheduleScreenRefresh();
    void retryAttempt(int index);
    bool panelVisible() const { return m_panel && m_panel->isVisible(); }
    void deferred(std::function<void(TessaroNotchController&)> work);

    Hooks m_hooks;
    Platform::DefaultsStore& m_defaults;
    Platform::Scheduler& m_scheduler;
    std::vector<TessaroScreenDescriptor> m_screens;
    std::string m_selectedScreenID;
    std::unique_ptr<TessaroNotchPanelHost> m_panel;
    bool m_isStarted = false;
    bool m_isRefreshingScreens = false;
    bool m_didRegisterScreenObserver = false;
    Platform::OwnedTask m_screenRefreshTask{m_scheduler};
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
