#pragma once

#include "HalvanaKit/LiveActivity/GeometryTypes.h"
#include "HalvanaKit/LiveActivity/LiveActivityPriority.h"
#include "HalvanaKit/LiveActivity/LiveActivitySize.h"
#include "Platform/Interfaces/ScreenInfo.h"

#include <QObject>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Names one live activity of one extension.
struct TessaroExtensionActivityKey {
    std::string bundleIdentifier;
    std::string activityIdentifier; // normalised, never empty

    // bundleIdentifier + "#" + activityIdentifier
    std::string id() const { return bundleIdentifier + "#" + activityIdentifier; }
    bool operator==(const TessaroExtensionActivityKey&) const = default;
    auto operator<=>(const TessaroExtensionActivityKey&) const = default;
};

template <>
struct std::hash<TessaroExtensionActivityKey> {
    std::size_t operator()(const TessaroExtensionActivityKey& key) const noexcept;
};

// One live activity an extension reports.
struct TessaroExtensionActivityRecord {
    TessaroExtensionActivityKey key;
    LiveActivityPriority priority = LiveActivityPriority::normal;
    bool supportsSneakPeek = false;
    LiveActivitySize size = LiveActivitySize::normal;
    std::chrono::system_clock::time_point updatedAt;

    bool operator==(const TessaroExtensionActivityRecord&) const = default;
};

using TessaroExtensionActivityRecordMap = std::map<TessaroExtensionActivityKey, TessaroExtensionActivityRecord>;

// One discovered extension the application can host.
struct TessaroInstalledExtension {
    std::string bundleIdentifier;

    bool operator==(const TessaroInstalledExtension&) const = default;
};

// The record order: higher priority first, then the later update, then the
// key text (bundle identifier "#" activity identifier) by code points of the
// composed texts.
bool extensionActivityRecordPrecedes(const TessaroExtensionActivityRecord& a, const TessaroExtensionActivityRecord& b);

// The application's one owner of what it knows about app extensions. Main
// thread only.
class TessaroExtensionsManager : public QObject {
    Q_OBJECT

public:
    static TessaroExtensionsManager& shared();
    explicit TessaroExtensionsManager(QObject* parent = nullptr);

    // Installs the activity observer once and starts discovery unless one runs.
    void startDiscovery();

    // Published.
    const std::vector<TessaroInstalledExtension>& extensions() const { return m_extensions; }
    void setExtensions(std::vector<TessaroInstalledExtension> extensions);
    const std::set<std::string>& disabledExtensionBundleIdentifiers() const { return m_disabledExtensionBundleIdentifiers; }
    void setDisabledExtensionBundleIdentifiers(std::set<std::string> identifiers);
    const TessaroExtensionActivityRecordMap& activeActivityRecords() const { return m_activeActivityRecords; }
    void setActiveActivityRecords(TessaroExtensionActivityRecordMap records);

    // The active records of installed, enabled extensions, in the record order.
    std::vector<TessaroExtensionActivityRecord> visibleActivityRecords() const;
    // The first installed extension with that bundle identifier.
    std::optional<TessaroInstalledExtension> installedExtension(const std::string& bundleIdentifier) const;
    // Sends the record's stored state back to its extension, at once and again 0.12 s later.
    void replayActivityState(const TessaroExtensionActivityKey& key, bool isLiquidGlass);

signals:
    void extensionsChanged();
    void disabledExtensionBundleIdentifiersChanged();
    // Every write of the map, an equal one included.
    void activeActivityRecordsChanged();

private:
    std::vector<TessaroInstalledExtension> m_extensions;
    std::set<std::string> m_disabledExtensionBundleIdentifiers;
    TessaroExtensionActivityRecordMap m_activeActivityRecords;
};

// The corner radius of an extension activity's compact panel on the screen
// (`compactOnExternalDisplay`: the pill decision).
double extensionActivityPanelRadius(LiveActivitySize size, const std::optional<Platform::ScreenInfo>& screen,
                                    bool compactOnExternalDisplay);
// The bottom radius of its sneak peek: the panel radius + 10.
double extensionActivityOuterRadius(LiveActivitySize size, const std::optional<Platform::ScreenInfo>& screen,
                                    bool compactOnExternalDisplay);
// The size of its sneak-peek panel.
Halvana::Size extensionActivityPanelSize(LiveActivitySize size, const std::optional<Platform::ScreenInfo>& screen,
                                         bool compactOnExternalDisplay);
