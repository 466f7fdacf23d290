/*
 * Lets the plug-in runtime drive the notch by forwarding its requests to the notch model. Sneak
 * peeks, lakes and closing go straight to the model, while panel measures are worked out for the
 * model's target screen. That screen is asked for on each call, so a changed target shows in the
 * next answer.
 */
#include "Halvana_Tessaro/Notch/TessaroNotchPluginNotchHost.h"

#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "Halvana_Tessaro/Screens/TessaroScreens.h"

namespace {

std::optional<Platform::ScreenInfo> targetOf(const TessaroNotchModel& model)
{
    // An unset targetScreen counts as no screen, since calling an empty std::function would throw.
    return model.targetScreen ? model.targetScreen() : std::nullopt;
}

} // namespace

bool TessaroNotchPluginNotchHost::presentJSONPluginSneakPeek(const HalvanaJSONPluginActivityKey& key, double seconds)
{
    return m_model.presentJSONPluginSneakPeek(key, seconds);
}

bool TessaroNotchPluginNotchHost::isShowingPluginLake() const
{
    // The other lake state, TessaroNotchContentState::lake, gives false here.
    return m_model.contentState() == TessaroNotchContentState::pluginLake;
}

void TessaroNotchPluginNotchHost::presentPluginLake(double width, double height, double cornerRadius)
{
    m_model.presentPluginLake(width, height, cornerRadius);
}

void TessaroNotchPluginNotchHost::close(bool suppress)
{
    m_model.close(suppress);
}

bool TessaroNotchPluginNotchHost::isPillMode() const
{
    return m_model.usesPill(targetOf(m_model));
}

QSizeF TessaroNotchPluginNotchHost::liveActivityPanelSize(LiveActivitySize size) const
{
    const Halvana::Size panel = TessaroScreen::liveActivityPanelSize(targetOf(m_model), size);
    return {panel.width, panel.height};
}

double TessaroNotchPluginNotchHost::liveActivityPanelRadius(bool pill, LiveActivitySize size) const
{
    return TessaroScreen::liveActivityPanelRadius(targetOf(m_model), pill, size);
}
