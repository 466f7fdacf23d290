#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"

#include "Halvana_Tessaro/Screens/TessaroScreens.h"
#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"

#include <QString>

#include <algorithm>
#include <cmath>

std::size_t std::hash<TessaroExtensionActivityKey>::operator()(const TessaroExtensionActivityKey& key) const noexcept
{
    std::size_t seed = std::hash<std::string>()(key.bundleIdentifier);
    Halvana::hashCombine(seed, std::hash<std::string>()(key.activityIdentifier));
    return seed;
}

namespace {

// UTF-8 bytes order like code points.
QByteArray composedKeyText(const TessaroExtensionActivityKey& key)
{
    return QString::fromStdString(key.id()).normalized(QString::NormalizationForm_C).toUtf8();
}

} // namespace

bool extensionActivityRecordPrecedes(const TessaroExtensionActivityRecord& a, const TessaroExtensionActivityRecord& b)
{
    if (a.priority != b.priority)
        return a.priority.rawValue() > b.priority.rawValue();
    if (a.updatedAt != b.updatedAt)
        return a.updatedAt > b.updatedAt;
    return composedKeyText(a.key) < composedKeyText(b.key);
}

TessaroExtensionsManager& TessaroExtensionsManager::shared()
{
    static auto* manager = new TessaroExtensionsManager;
    return *manager;
}

TessaroExtensionsManager::TessaroExtensionsManager(QObject* parent) : QObject(parent) {}

void TessaroExtensionsManager::startDiscovery()
{
    // Discovery and the activity channel come with the extension host.
}

void TessaroExtensionsManager::setExtensions(std::vector<TessaroInstalledExtension> extensions)
{
    m_extensions = std::move(extensions);
    emit extensionsChanged();
}

void TessaroExtensionsManager::setDisabledExtensionBundleIdentifiers(std::set<std::string> identifiers)
{
    m_disabledExtensionBundleIdentifiers = std::move(identifiers);
    emit disabledExtensionBundleIdentifiersChanged();
}

void TessaroExtensionsManager::setActiveActivityRecords(TessaroExtensionActivityRecordMap records)
{
    m_activeActivityRecords = std::move(records);
    emit activeActivityRecordsChanged();
}

std::vector<TessaroExtensionActivityRecord> TessaroExtensionsManager::visibleActivityRecords() const
{
    std::vector<TessaroExtensionActivityRecord> visible;
    for (const auto& [key, record] : m_activeActivityRecords) {
        if (m_disabledExtensionBundleIdentifiers.count(key.bundleIdentifier))
            continue;
        if (!installedExtension(key.bundleIdentifier))
            continue;
        visible.push_back(record);
    }
    std::stable_sort(visible.begin(), visible.end(), extensionActivityRecordPrecedes);
    return visible;
}

std::optional<TessaroInstalledExtension> TessaroExtensionsManager::installedExtension(const std::string& bundleIdentifier) const
{
    for (const auto& extension : m_extensions) {
        if (extension.bundleIdentifier == bundleIdentifier)
            return extension;
    }
    return std::nullopt;
}

void TessaroExtensionsManager::replayActivityState(const TessaroExtensionActivityKey&, bool)
{
    // Records carry no stored state until the activity channel arrives, and
    // a record without stored state sends nothing.
}

double extensionActivityPanelRadius(LiveActivitySize size, const std::optional<Platform::ScreenInfo>& screen,
                                    bool compactOnExternalDisplay)
{
    return TessaroScreen::liveActivityPanelRadius(screen, compactOnExternalDisplay, size);
}

double extensionActivityOuterRadius(LiveActivitySize size, const std::optional<Platform::ScreenInfo>& screen,
                                    bool compactOnExternalDisplay)
{
    return extensionActivityPanelRadius(size, screen, compactOnExternalDisplay) + 10;
}

Halvana::Size extensionActivityPanelSize(LiveActivitySize size, const std::optional<Platform::ScreenInfo>& screen,
                                         bool compactOnExternalDisplay)
{
    Halvana::Size s = TessaroScreen::liveActivityPanelSize(screen, size);
    if (compactOnExternalDisplay) {
        const double compactWidth = std::max(std::round(0.6 * s.width), 1.0);
        s.width = std::max(std::round(1.5 * compactWidth), 1.0);
        s.height = std::max(std::round(0.8 * s.height), 1.0);
    }
    s.height += SneakPeekGeometry::defaultContentHeight;
    return s;
}
