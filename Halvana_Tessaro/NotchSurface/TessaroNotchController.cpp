/*
 * Keeps the notch panel on the chosen screen, or on a fallback while that one is away. Platform
 * and model changes are posted to the scheduler, and most paths end in applyScreen, which finds
 * the target screen, updates the model, makes the panel if there is none and places it. A screen
 * that cannot be measured yet starts a chain of timed retries, the last of which places the panel
 * regardless. Work still waiting when the controller is destroyed is dropped through a weak
 * pointer to m_alive.
 */
#include "Halvana_Tessaro/NotchSurface/TessaroNotchController.h"

#include "Halvana_Tessaro/NotchSurface/TessaroSurfaceLog.h"
#include "Platform/Defaults/DefaultsStore.h"

#include <algorithm>

namespace {
// Waits of the retry after a screen change or an unmeasurable screen.
constexpr double kRetryWaits[] = {0.12, 0.35, 0.9};
} // namespace

TessaroNotchController::TessaroNotchController(Hooks hooks, Platform::DefaultsStore& defaults, Platform::Scheduler& scheduler,
                                               QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_defaults(defaults), m_scheduler(scheduler)
{
    // Nothing is placed from here, as m_isStarted is still false; a stored choice only becomes the
    // current one.
    const std::string stored = m_defaults.stringValue(selectedScreenKey).value_or(std::string(TessaroStoredSettings::selectedScreenID.defaultValue));
    setSelectedScreenID(stored);
}

TessaroNotchController::~TessaroNotchController()
{
    *m_alive = false;
}

void TessaroNotchController::setSelectedScreenID(const std::string& id)
{
    // Also ends the constructor's call when the stored id is empty, so nothing is written or
    // signalled then.
    if (id == m_selectedScreenID)
        return;
    m_selectedScreenID = id;
    m_defaults.setString(selectedScreenKey, id);
    emit selectedScreenIDChanged();
    // During refreshScreens the panel is left alone: each caller of it runs applyScreen right
    // afterwards, and the panel would otherwise be placed twice.
    if (m_isStarted && !m_isRefreshingScreens)
        applyScreen(true, panelVisible());
}

void TessaroNotchController::start()
{
    if (m_isStarted) {
        applyScreen(false, panelVisible());
    } else {
        m_isStarted = true;
        refreshScreens();
        // Reshow is true here because no panel exists yet, so panelVisible() would say false and
        // the panel would not be brought to the front.
        applyScreen(false, true);
        observeScreenParameters();
    }
    if (m_hooks.startExtensionDiscovery)
        m_hooks.startExtensionDiscovery();
    if (m_hooks.startJSONPluginRuntime)
        m_hooks.startJSONPluginRuntime();
}

void TessaroNotchController::refreshScreens()
{
    m_isRefreshingScreens = true;
    std::vector<TessaroScreenDescriptor> list;
    for (const auto& screen : Platform::ScreenProvider::current().screens())
        list.push_back(TessaroScreenDescriptor::from(screen));
    // Listeners hear of a new list only when it differs from the old one, so the repeated
    // refreshes of a retry chain stay quiet.
    const bool changed = list != m_screens;
    m_screens = std::move(list);
    if (changed)
        emit screensChanged();
    // A chosen screen that is away for the moment stays chosen: the panel
    // uses the fallback until it is back. Only no choice at all is replaced.
    if (m_selectedScreenID.empty()) {
        std::string replacement;
        if (auto fallback = fallbackScreen())
            replacement = TessaroScreen::stableScreenID(*fallback);
        else if (!m_screens.empty())
            replacement = m_screens.front().id;
        setSelectedScreenID(replacement);
    }
    m_isRefreshingScreens = false;
}

std::optional<Platform::ScreenInfo> TessaroNotchController::targetScreen() const
{
    for (const auto& screen : Platform::ScreenProvider::current().screens()) {
        if (TessaroScreen::stableScreenID(screen) == m_selectedScreenID)
            return screen;
    }
    return fallbackScreen();
}

std::optional<Platform::ScreenInfo> TessaroNotchController::fallbackScreen() const
{
    const auto& provider = Platform::ScreenProvider::current();
    if (auto main = provider.mainScreen())
        return main;
    const auto list = provider.screens();
    for (const auto& screen : list) {
        if (TessaroScreen::isBuiltIn(screen))
            return screen;
    }
    if (!list.empty())
        return list.front();
    return std::nullopt;
}

void TessaroNotchController::applyScreen(bool animated, bool reshow, bool forceFallbackMetrics)
{
    const auto screen = targetScreen();
    if (!screen)
        return;
    if (!TessaroScreen::hasUsableNotchMetrics(screen)) {
        if (!forceFallbackMetrics) {
            surfaceConsoleLine("[Halvana Tessaro][Display] screen metrics not ready; skipping notch resize");
            // A chain already running is left to go on; scheduling again would cancel it and
            // return to the first wait.
            if (!m_screenRefreshTask.isActive())
                scheduleScreenRefresh();
            return;
        }
        surfaceConsoleLine("[Halvana Tessaro][Display] screen metrics still not ready; using fallback notch metrics");
    }
    // The model takes the screen's geometry before the panel is made or placed for that screen.
    if (m_hooks.applyScreenToModel)
        m_hooks.applyScreenToModel(screen);
    if (!m_panel && m_hooks.makePanel)
        m_panel = m_hooks.makePanel(*screen);
    if (m_panel)
        m_panel->place(*screen, animated);
    if (reshow)
        showPanel();
}

void TessaroNotchController::showPanel()
{
    if (!m_panel)
        return;
    // The panel is checked again inside, since the work runs later than the check above.
    deferred([](TessaroNotchController& self) {
        if (self.m_panel)
            self.m_panel->orderFront();
    });
}

void TessaroNotchController::observeScreenParameters()
{
    // The platform wiring calls screenParametersDidChange; this only marks
    // that the controller follows them from now on.
    m_didRegisterScreenObserver = true;
}

void TessaroNotchController::screenParametersDidChange()
{
    // Changes before the first start are ignored; start reads the screens itself.
    if (!m_didRegisterScreenObserver)
        return;
    deferred([](TessaroNotchController& self) {
        self.refreshScreens();
        self.applyScreen(false, self.panelVisible());
        // Runs even when the screen could be measured just now, so the list and the placement are
        // checked again as the change settles.
        self.scheduleScreenRefresh();
    });
}

void TessaroNotchController::modelLayoutDidChange()
{
    deferred([](TessaroNotchController& self) { self.applyScreen(true, self.panelVisible()); });
}

void TessaroNotchController::glassStyleDidChange()
{
    deferred([](TessaroNotchController& self) { self.applyScreen(false, self.panelVisible()); });
}

void TessaroNotchController::pillSettingDidChange()
{
    deferred([](TessaroNotchController& self) { self.applyScreen(true, self.panelVisible()); });
}

void TessaroNotchController::scheduleScreenRefresh()
{
    // One chain at a time: a new screen change begins again at the first wait.
    m_screenRefreshTask.cancel();
    retryAttempt(0);
}

void TessaroNotchController::retryAttempt(int index)
{
    std::weak_ptr<bool> alive = m_alive;
    // Each wait counts from the attempt before it, so the attempts come about 0.12, 0.47 and 1.37
    // s after scheduling.
    m_screenRefreshTask.start(Platform::seconds(kRetryWaits[index]), [this, alive, index] {
        if (alive.expired())
            return;
        const bool last = index == int(std::size(kRetryWaits)) - 1;
        // Started before this attempt's own work, so that applyScreen below finds the task active
        // and does not begin a new chain when the screen is still not measurable.
        if (!last)
            retryAttempt(index + 1); // the next wait belongs to the same task
        refreshScreens();
        // After the last wait a screen that still cannot be measured gets the
        // built-in numbers rather than no panel at all.
        applyScreen(false, panelVisible(), last);
    });
}

void TessaroNotchController::deferred(std::function<void(TessaroNotchController&)> work)
{
    // The only lasting owner of the flag is the controller, so the weak pointer expires with it
    // and `this` is not touched afterwards. That holds without a lock because the work and the
    // destruction share the main thread.
    std::weak_ptr<bool> alive = m_alive;
    m_scheduler.post([this, alive, work = std::move(work)] {
        if (!alive.expired())
            work(*this);
    });
}
