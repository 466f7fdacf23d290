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
    connect(this, &HalvanaJSONPluginRendererServices::recordsChanged, this, [this] { m_indexStale = true; });
}

HalvanaJSONPluginRendererServices::HalvanaJSONPluginRendererServices(QObject* parent) : QObject(parent)
{
    // Connected first, so the index is marked old before any view refreshes.
    connect(this, &HalvanaJSONPluginRendererServices::recordsChanged, this, [this] { m_indexStale = true; });
}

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
    setRecords(&manager.activeActivityRecords());
    connect(&manager, &HalvanaJSONPluginManager::activeActivityRecordsChanged, this,
            &HalvanaJSONPluginRendererServices::recordsChanged);
    // A manager that goes first takes its records with it.
    connect(&manager, &QObject::destroyed, this, [this] { setRecords(nullptr); });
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
    disconnect(m_assetConnection);
    m_assets = assets;
    if (assets)
        m_assetConnection = connect(assets, &HalvanaJSONPluginAssetStore::imagesChanged, this,
                                    &HalvanaJSONPluginRendererServices::assetsChanged);
    emit assetsChanged();
}

void HalvanaJSONPluginRendererServices::followAppearance(HalvanaJSONPluginAppearance& appearance)
{
    setLiquidGlass(appearance.liquidGlass());
    connect(&appearance, &HalvanaJSONPluginAppearance::liquidGlassChanged, this,
            [this, source = &appearance] { setLiquidGlass(source->liquidGlass()); });
}

void HalvanaJSONPluginRendererServices::setRecords(const Records* records)
{
    m_records = records;
    emit recordsChanged();
}

void HalvanaJSONPluginRendererServices::setLiquidGlass(bool liquidGlass)
{
    if (m_liquidGlass == liquidGlass)
        return;
    m_liquidGlass = liquidGlass;
    emit liquidGlassChanged();
}

void HalvanaJSONPluginRendererServices::indexRecords() const
{
    m_keysByIdentifier.clear();
    if (m_records) {
        m_keysByIdentifier.reserve(m_records->size());
        for (const auto& [key, record] : *m_records)
            m_keysByIdentifier.emplace(record.identifier(), key);
    }
    m_indexedCount = m_records ? m_records->size() : 0;
    m_indexStale = false;
}

const HalvanaJSONPluginActivityRecord* HalvanaJSONPluginRendererServices::findRecord(const std::string& identifier) const
{
    if (!m_records)
        return nullptr;
    // The identifier is made from the key: a key still present is the record.
    // Entries of dismissed records fail here and go at the next rebuild, which
    // only a miss after a change brings, so a burst of updates rebuilds nothing.
    const auto lookUp = [&]() -> const HalvanaJSONPluginActivityRecord* {
        const auto key = m_keysByIdentifier.find(identifier);
        if (key == m_keysByIdentifier.end())
            return nullptr;
        const auto found = m_records->find(key->second);
        return found == m_records->end() ? nullptr : &found->second;
    };
    if (const auto* found = lookUp())
        return found;
    if (!m_indexStale && m_indexedCount == m_records->size())
        return nullptr;
    indexRecords();
    return lookUp();
}

std::optional<HalvanaJSONPluginActivityRecord> HalvanaJSONPluginRendererServices::record(const std::string& identifier) const
{
    if (const auto* found = findRecord(identifier))
        return *found;
    return std::nullopt;
}

void HalvanaJSONPluginRendererServices::sendAction(const HalvanaJSONPluginActivityKey& key, const std::string& actionID,
                                                   const std::optional<std::string>& componentID,
                                                   const std::string& surface) const
{
    if (m_sink)
        m_sink(key, actionID, componentID, surface);
}
