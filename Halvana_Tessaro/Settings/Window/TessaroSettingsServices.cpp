#include "Halvana_Tessaro/Settings/Window/TessaroSettingsServices.h"

#include "Halvana_Tessaro/Extensions/TessaroExtensionRegistry.h"
#include "Halvana_Tessaro/Settings/Window/TessaroExtensionTrustSource.h"
#include "Platform/Workspace/Workspace.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

TessaroSettingsServices TessaroSettingsServices::withPlatformDefaults() const
{
    TessaroSettingsServices s = *this;
    if (!s.copyText) {
        s.copyText = [](const QString& text) {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(text);
        };
    }
    if (!s.openURL)
        s.openURL = [](const QUrl& url) { return Platform::Workspace::openURL(url); };
    if (!s.reveal)
        s.reveal = [](const std::filesystem::path& path) { Platform::Workspace::revealFolder(path); };
    if (!s.beep)
        s.beep = [] { Platform::Workspace::beep(); };
    if (!s.startPluginRuntime)
        s.startPluginRuntime = [] {};
    if (!s.musicSourcePreference)
        s.musicSourcePreference = [] { return QStringLiteral("appleMusicAndSpotify"); };
    if (!s.setMusicSourcePreference)
        s.setMusicSourcePreference = [](const QString&) {};
    if (!s.showPluginSettings)
        s.showPluginSettings = [](const std::string&) {};
    if (!s.quit)
        s.quit = [] { QCoreApplication::quit(); };
    if (!s.extensionTrust)
        s.extensionTrust = &TessaroExtensionTrustSource::none();
    if (!s.extensionApprovals)
        s.extensionApprovals = std::make_shared<TessaroExtensionApprovalStore>(TessaroExtensionApprovalStore::defaultPath());
    if (!s.extensionRoots)
        s.extensionRoots = [] { return TessaroExtensionMetadataResolver::extensionRoots(); };
    if (!s.locateExtension) {
        s.locateExtension = [approvals = s.extensionApprovals, roots = s.extensionRoots](
                                const std::string& bundleIdentifier, const std::optional<std::string>& identityID) {
            return tessaroLocateExtensionBundle(*approvals, roots(), bundleIdentifier, identityID);
        };
    }
    if (!s.openExtensionSettings) {
        // Without an extensions manager nothing can open.
        s.openExtensionSettings = [beep = s.beep](const std::string&) {
            beep();
            return false;
        };
    }
    if (!s.showExtensionBrowser)
        s.showExtensionBrowser = [] {};
    return s;
}

std::optional<std::filesystem::path> tessaroLocateExtensionBundle(const TessaroExtensionApprovalStore& approvals,
                                                                  const std::vector<std::string>& roots,
                                                                  const std::string& bundleIdentifier,
                                                                  const std::optional<std::string>& identityID)
{
    using namespace TessaroExtensionMetadataResolver;
    // The registry's entry of the identity, else of the bundle identifier, else the disk.
    std::vector<PlugInKitEntry> byIdentity, byBundle;
    for (const auto& line : approvals.plugInKitLines()) {
        auto entry = parsePlugInKitLine(line);
        if (!entry)
            continue;
        if (identityID && entry->identifier == *identityID)
            byIdentity.push_back(*entry);
        if (entry->bundleIdentifier == bundleIdentifier)
            byBundle.push_back(*entry);
    }
    auto exists = [](const std::string& path) {
        std::error_code ec;
        return std::filesystem::is_directory(path, ec);
    };
    const std::string home = QDir::homePath().toStdString();
    if (auto entry = preferredEntry(byIdentity, exists, home))
        return std::filesystem::path(entry->path);
    if (auto entry = preferredEntry(byBundle, exists, home))
        return std::filesystem::path(entry->path);
    for (const auto& candidate : scanBundleCandidates(roots)) {
        if (candidate.bundleIdentifier == bundleIdentifier)
            return std::filesystem::path(candidate.path);
    }
    return std::nullopt;
}
