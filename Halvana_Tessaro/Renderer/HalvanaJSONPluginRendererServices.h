#pragma once

// What the plug-in views read and send, gathered in one object the
// application fills in: the uploaded images, the notch's
// glass style, where a tap's action callback goes, the lakes, the decoded bitmaps and the lakes' tick. Each QML engine has one
// (a QML singleton); view models made in QML find it through their engine,
// tests make their own or fill in the engine's. Main thread.

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginAssetStore.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginImage.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeClock.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>

class QJSEngine;
class QQmlEngine;

// The notch's glass style as far as plug-in drawing cares. The notch panel
// keeps `liquidGlass` in step with its model's glass style.
class HalvanaJSONPluginAppearance : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool liquidGlass READ liquidGlass WRITE setLiquidGlass NOTIFY liquidGlassChanged)
public:
    explicit HalvanaJSONPluginAppearance(QObject* parent = nullptr) : QObject(parent) {}
    bool liquidGlass() const { return m_liquidGlass; }
    void setLiquidGlass(bool liquidGlass);
signals:
    void liquidGlassChanged();

private:
    bool m_liquidGlass = false;
};

class HalvanaJSONPluginRendererServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool liquidGlass READ liquidGlass NOTIFY liquidGlassChanged)
public:
    using ActionSink = std::function<void(const HalvanaJSONPluginActivityKey& key, const std::string& actionID,
                                          const std::optional<std::string>& componentID, const std::string& surface)>;

    // Empty: no images, the black style, taps go nowhere; timers
    // and progress show the system's time of day.
    explicit HalvanaJSONPluginRendererServices(QObject* parent = nullptr);
    // The same, with the time of day from `clock` (start-up's scheduler), which outlives it.
    explicit HalvanaJSONPluginRendererServices(const Platform::Scheduler& clock, QObject* parent = nullptr);

    // The engine's services: the ones installed for it, else an empty set
    // made for it and owned by it.
    static HalvanaJSONPluginRendererServices* create(QQmlEngine* engine, QJSEngine*);
    static HalvanaJSONPluginRendererServices* of(QQmlEngine* engine);
    // Makes `services` the ones the engine's views use; call it before the
    // first view loads. The services outlive the engine.
    static void install(QQmlEngine& engine, HalvanaJSONPluginRendererServices& services);

    // The application's wiring: the manager's action callbacks, the store's
    // images, the panel's glass style.
    void attach(HalvanaJSONPluginManager& manager);
    void setAssets(HalvanaJSONPluginAssetStore* assets);
    void followAppearance(HalvanaJSONPluginAppearance& appearance);
    // The lake manager whose presented lake the lake views draw and to which
    // their actions go; none: the lake views draw nothing.
    void setLakes(HalvanaJSONPluginLakeManager* lakes) { m_lakes = lakes; }
    HalvanaJSONPluginLakeManager* lakes() const { return m_lakes; }
    // The notch whose target screen sizes the plug-in panels (the runtime's);
    // none: default sizes, no pill.
    void setNotch(const HalvanaJSONPluginNotchHost* notch);
    const HalvanaJSONPluginNotchHost* notch() const { return m_notch; }
    // The notch's owner calls it when the notch's answers may differ: another
    // target screen, that screen resized or moved in place, the pill mode.
    void notchPanelDidChange() { emit notchPanelChanged(); }

    // Pieces for tests and for the wiring above.
    void setActionSink(ActionSink sink) { m_sink = std::move(sink); }
    // Where lake actions go instead of the lake manager.
    using LakeActionSink = std::function<void(const HalvanaJSONPluginInstalledPluginInfo& plugin,
                                              const HalvanaJSONPluginComponent& component, std::optional<double> value)>;
    void setLakeActionSink(LakeActionSink sink) { m_lakeSink = std::move(sink); }
    const LakeActionSink& lakeActionSink() const { return m_lakeSink; }
    void setLiquidGlass(bool liquidGlass);

    HalvanaJSONPluginAssetStore* assets() const { return m_assets; }
    // The decoded bitmaps the engine's "pluginimage" provider serves.
    HalvanaJSONPluginImageCache& images() { return m_images; }
    // The one-second tick the engine's timers and progress bars share, and the time of day they show.
    HalvanaJSONPluginLakeClock& lakeClock() { return m_lakeClock; }
    bool liquidGlass() const { return m_liquidGlass; }
    void sendAction(const HalvanaJSONPluginActivityKey& key, const std::string& actionID,
                    const std::optional<std::string>& componentID, const std::string& surface) const;

signals:
    void assetsChanged();
    void liquidGlassChanged();
    // The panel sizes the notch gives may differ (another notch, target screen or pill mode).
    void notchPanelChanged();

private:
    QPointer<HalvanaJSONPluginAssetStore> m_assets;
    QMetaObject::Connection m_assetConnection;
    ActionSink m_sink;
    QPointer<HalvanaJSONPluginLakeManager> m_lakes;
    LakeActionSink m_lakeSink;
    const HalvanaJSONPluginNotchHost* m_notch = nullptr;
    bool m_liquidGlass = false;
    HalvanaJSONPluginImageCache m_images;
    HalvanaJSONPluginLakeClock m_lakeClock;
};
