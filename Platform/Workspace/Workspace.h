#pragma once

#include <QUrl>

class QDBusConnection;

#include <filesystem>
#include <functional>

namespace Platform::Workspace {

// Opens a location with the desktop's default handler.
bool openURL(const QUrl& url);

// Shows the folder selected in a file manager window: through the
// org.freedesktop.FileManager1 interface on the session `bus` (the
// application's connection), else by opening the folder itself (the folder
// holding it when it is no real folder, e.g. a link). Main thread.
void revealFolder(const QDBusConnection& bus, const std::filesystem::path& folder);

// The system alert sound (the X bell; nothing without a display).
void beep();

// Replaces what openURL does, for tests (an empty function restores it).
void setOpenURLHandlerForTesting(std::function<bool(const QUrl&)> handler);

} // namespace Platform::Workspace
