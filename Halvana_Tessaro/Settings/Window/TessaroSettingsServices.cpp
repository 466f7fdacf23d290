#include "Halvana_Tessaro/Settings/Window/TessaroSettingsServices.h"

#include "Platform/Workspace/Workspace.h"

#include <QClipboard>
#include <QCoreApplication>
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
    return s;
}
