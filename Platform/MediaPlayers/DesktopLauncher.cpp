#include "Platform/MediaPlayers/DesktopLauncher.h"

#include "Platform/Log/PlatformLog.h"

#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace Platform {

QString DesktopLauncher::locate(const QString& desktopEntryId)
{
    if (desktopEntryId.isEmpty() || desktopEntryId.contains(QLatin1Char('/')) || desktopEntryId.startsWith(QLatin1Char('.')))
        return {};
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopEntryId);
}

bool GioDesktopLauncher::launch(const QString& desktopEntryId)
{
    const QString path = locate(desktopEntryId);
    if (path.isEmpty()) {
        Platform::logLine("[MusicObserver] cannot open player, no desktop entry " + desktopEntryId.toStdString());
        return false;
    }
    return QProcess::startDetached(QStringLiteral("gio"), {QStringLiteral("launch"), path});
}

} // namespace Platform
