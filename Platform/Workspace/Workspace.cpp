#include "Platform/Workspace/Workspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QGuiApplication>

#include <mutex>

#include <xcb/xcb.h>

#include <sys/stat.h>

namespace Platform::Workspace {
namespace {
std::mutex handlerMutex;
std::function<bool(const QUrl&)> openHandler;
constexpr int fileManagerTimeoutMs = 2000;
} // namespace

bool openURL(const QUrl& url)
{
    {
        std::lock_guard lock(handlerMutex);
        if (openHandler)
            return openHandler(url);
    }
    return QDesktopServices::openUrl(url);
}

void revealFolder(const QDBusConnection& bus, const std::filesystem::path& folder)
{
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(folder.string()));
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                           "org.freedesktop.FileManager1", "ShowItems");
        call << QStringList{url.toString()} << QString();
        const QDBusMessage reply = bus.call(call, QDBus::Block, fileManagerTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return;
    }
    // Only a real folder is handed to the default handler: what lies at the
    // path may have been put there by a plug-in (a link to a script or a
    // launcher file would be run or opened), so anything else opens the
    // folder that holds it.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        openURL(url);
    else
        openURL(QUrl::fromLocalFile(QString::fromStdString(folder.parent_path().string())));
}

void beep()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_bell(x11->connection(), 0);
        xcb_flush(x11->connection());
    }
}

void setOpenURLHandlerForTesting(std::function<bool(const QUrl&)> handler)
{
    std::lock_guard lock(handlerMutex);
    openHandler = std::move(handler);
}

} // namespace Platform::Workspace
