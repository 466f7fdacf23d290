/*
 * Keeps what the plug-in views of a QML engine share, namely the notch, the image store and the
 * liquid-glass setting, and passes their taps on to an action sink. Setters ignore an unchanged
 * value and otherwise store first and signal afterwards, so a handler reads the new state.
 * Appearance and image changes arrive through connections and are sent on as this object's own
 * signals. Lookup and installation per engine are left to TessaroEngineService.
 */
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"

#include "Halvana_Tessaro/Motion/TessaroEngineService.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginAssetStore.h"

#include <QQmlEngine>

void HalvanaJSONPluginAppearance::setLiquidGlass(bool liquidGlass)
{
    if (m_liquidGlass == liquidGlass)
        return;
    m_liquidGlass = liquidGlass;
    emit liquidGlassChanged();
}

HalvanaJSONPluginRendererServices::HalvanaJSONPluginRendererServices(const Platform::Scheduler& clock, QObject* parent)
    : QObject(parent), m_lakeClock(clock)
{
}

void HalvanaJSONPluginRendererServices::setNotch(const HalvanaJSONPluginNotchHost* notch)
{
    if (m_notch == notch)
        return;
    m_notch = notch;
    emit notchPanelChanged();
}

HalvanaJSONPluginRendererServices::HalvanaJSONPluginRendererServices(QObject* parent) : QObject(parent) {}

HalvanaJSONPluginRendererServices* HalvanaJSONPluginRendererServices::create(QQmlEngine* engine, QJSEngine*)
{
    return TessaroEngineService<HalvanaJSONPluginRendererServices>::create(engine);
}

HalvanaJSONPluginRendererServices* HalvanaJSONPluginRendererServices::of(QQmlEngine* engine)
{
    return TessaroEngineService<HalvanaJSONPluginRendererServices>::of(engine);
}

void HalvanaJSONPluginRendererServices::install(QQmlEngine& engine, HalvanaJSONPluginRendererServices& services)
{
    TessaroEngineService<HalvanaJSONPluginRendererServices>::install(engine, services);
}

void HalvanaJSONPluginRendererServices::attach(HalvanaJSONPluginManager& manager)
{
    // The sink can outlive the manager. The QPointer turns null when the manager is destroyed, and
    // a later tap is then dropped.
    QPointer<HalvanaJSONPluginManager> target = &manager;
    setActionSink([target](const HalvanaJSONPluginActivityKey& key, const std::string& actionID,
                           const std::optional<std::string>& componentID, const std::string& surface) {
        if (target)
            target->sendAction(key, actionID, componentID, surface);
    });
}

void HalvanaJSONPluginRendererServices::setAssets(HalvanaJSONPluginAssetStore* assets)
{
    if (m_assets == assets)
        return;
    // Without this, a replaced store would go on triggering assetsChanged here.
    disconnect(m_assetConnection);
    m_assets = assets;
    if (assets)
        m_assetConnection = connect(assets, &HalvanaJSONPluginAssetStore::imagesChanged, this,
                                    &HalvanaJSONPluginRendererServices::assetsChanged);
    // Also sent when the store is set to null, so views learn that the earlier images no longer
    // apply.
    emit assetsChanged();
}

void HalvanaJSONPluginRendererServices::followAppearance(HalvanaJSONPluginAppearance& appearance)
{
    // The current value is copied first because the signal reports only later changes.
    setLiquidGlass(appearance.liquidGlass());
    // The captured pointer stays valid for as long as it is used: Qt drops the connection when
    // either object is destroyed.
    connect(&appearance, &HalvanaJSONPluginAppearance::liquidGlassChanged, this,
            [this, source = &appearance] { setLiquidGlass(source->liquidGlass()); });
}

void HalvanaJSONPluginRendererServices::setLiquidGlass(bool liquidGlass)
{
    if (m_liquidGlass == liquidGlass)
        return;
    m_liquidGlass = liquidGlass;
    emit liquidGlassChanged();
}

void HalvanaJSONPluginRendererServices::sendAction(const HalvanaJSONPluginActivityKey& key, const std::string& actionID,
                                                   const std::optional<std::string>& componentID,
                                                   const std::string& surface) const
{
    // Until a sink is set, an action is dropped silently.
    if (m_sink)
        m_sink(key, actionID, componentID, surface);
}
