#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class HalvanaJSONPluginRuntime;
class HalvanaJSONPluginNotchHost;

// What the notch reads of the JSON plug-in runtime.
class TessaroNotchPluginRuntime {
public:
    virtual ~TessaroNotchPluginRuntime() = default;
    // Calls `onChange` (in `context`) after every change of the activity records.
    virtual QMetaObject::Connection subscribeToActivityRecords(QObject* context, std::function<void()> onChange) = 0;
    // The records in no particular order; valid until the next change.
    virtual std::vector<const HalvanaJSONPluginActivityRecord*> activityRecords() const = 0;
    // The record of this key (none: gone); valid until the next change.
    virtual const HalvanaJSONPluginActivityRecord* activityRecord(const HalvanaJSONPluginActivityKey& key) const;
    // During a change's delivery: the record it only updated, its rank kept
    // (HalvanaJSONPluginManager::lastPlainUpdate); none for any other change.
    virtual std::optional<HalvanaJSONPluginActivityKey> plainUpdate() const { return std::nullopt; }
    // Opens the record's plug-in lake; false, changing nothing, when no installed plug-in matches.
    virtual bool openLakeForActivity(const HalvanaJSONPluginActivityRecord& record) = 0;
    virtual std::optional<std::string> lakeOpenedIdentifier() const = 0;
    virtual void setLakeOpenedIdentifier(std::optional<std::string> identifier) = 0;
    virtual void lakeDidClose(const std::string& pluginIdentifier) = 0;
    // The notch the runtime asks for sneak peeks and lakes (none: no notch).
    virtual void attachNotch(HalvanaJSONPluginNotchHost* notch) = 0;
};

// The notch's view of the plug-in host's runtime; the notch attaches itself
// as the runtime's notch.
class TessaroNotchPluginServicesRuntime final : public TessaroNotchPluginRuntime {
public:
    explicit TessaroNotchPluginServicesRuntime(HalvanaJSONPluginRuntime& runtime);

    QMetaObject::Connection subscribeToActivityRecords(QObject* context, std::function<void()> onChange) override;
    std::vector<const HalvanaJSONPluginActivityRecord*> activityRecords() const override;
    const HalvanaJSONPluginActivityRecord* activityRecord(const HalvanaJSONPluginActivityKey& key) const override;
    std::optional<HalvanaJSONPluginActivityKey> plainUpdate() const override;
    bool openLakeForActivity(const HalvanaJSONPluginActivityRecord& record) override;
    std::optional<std::string> lakeOpenedIdentifier() const override;
    void setLakeOpenedIdentifier(std::optional<std::string> identifier) override;
    void lakeDidClose(const std::string& pluginIdentifier) override;
    void attachNotch(HalvanaJSONPluginNotchHost* notch) override;

private:
    HalvanaJSONPluginRuntime& m_runtime;
};
