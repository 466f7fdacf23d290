/*
 * Forwards the settings pages' desktop actions to Qt and Platform::Workspace, and finds where an
 * extension's bundle lies on disk. The bundle hosting does no searching itself: it hands out a
 * lookup that calls tessaroLocateExtensionBundle. There the plug-in lines from the approvals store
 * are tried first, and the bundle folders are scanned only when those lines give no usable entry.
 * Opening an extension's settings goes straight to the extensions manager.
 */
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsServices.h"

#include "Halvana_Tessaro/Extensions/TessaroExtensionRegistry.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/SessionBus/SessionBus.h"
#include "Platform/Workspace/Workspace.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

void TessaroPlatformSettingsDesktop::copyText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

bool TessaroPlatformSettingsDesktop::openURL(const QUrl& url) { return Platform::Workspace::openURL(url); }

void TessaroPlatformSettingsDesktop::reveal(const std::filesystem::path& path)
{
    Platform::Workspace::revealFolder(m_bus.connection(), path);
}

void TessaroPlatformSettingsDesktop::beep() { Platform::Workspace::beep(); }

void TessaroPlatformSettingsDesktop::quit() { QCoreApplication::quit(); }

TessaroBundleExtensionHosting::TessaroBundleExtensionHosting(TessaroExtensionsManager& extensions,
                                                             std::shared_ptr<TessaroExtensionApprovalStore> approvals,
                                                             std::vector<std::string> roots,
                                                             std::function<void()> startPluginRuntime)
    : m_extensions(extensions),
      m_approvals(std::move(approvals)),
      m_roots(std::move(roots)),
      m_startPluginRuntime(std::move(startPluginRuntime))
{
}

TessaroExtensionHosting::Locator TessaroBundleExtensionHosting::locator() const
{
    // The approvals pointer and the folder list are captured as copies, and `this` is not
    // captured. That is what lets the lookup run after the hosting is gone; capturing a member by
    // reference would tie it to the hosting's lifetime.
    return [approvals = m_approvals, roots = m_roots](const std::string& bundleIdentifier,
                                                      const std::optional<std::string>& identityID) {
        return tessaroLocateExtensionBundle(*approvals, roots, bundleIdentifier, identityID);
    };
}

bool TessaroBundleExtensionHosting::openSettings(const std::string& bundleIdentifier)
{
    return m_extensions.openSettings(bundleIdentifier);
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
        // One line can match both tests and then sits in both lists. Without an identity the first
        // list stays empty and the bundle identifier decides.
        if (identityID && entry->identifier == *identityID)
            byIdentity.push_back(*entry);
        if (entry->bundleIdentifier == bundleIdentifier)
            byBundle.push_back(*entry);
    }
    auto exists = [](const std::string& path) {
        // With the error code overload, a path that cannot be read counts as absent instead of
        // throwing out of the lookup.
        std::error_code ec;
        return std::filesystem::is_directory(path, ec);
    };
    const std::string home = QDir::homePath().toStdString();
    if (auto entry = preferredEntry(byIdentity, exists, home))
        return std::filesystem::path(entry->path);
    if (auto entry = preferredEntry(byBundle, exists, home))
        return std::filesystem::path(entry->path);
    // The scan may find several copies of a bundle; the first one in scan order with this
    // identifier is taken.
    for (const auto& candidate : scanBundleCandidates(roots)) {
        if (candidate.bundleIdentifier == bundleIdentifier)
            return std::filesystem::path(candidate.path);
    }
    return std::nullopt;
}
