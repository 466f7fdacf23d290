#include "Platform/Workspace/Workspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QGuiApplication>

#include <mutex>

#include <xcb/xcb.h>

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

void revealFolder(const std::filesystem::path& folder)
{
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(folder.string()));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                           "org.freedesktop.FileManager1", "ShowItems");
        call << QStringList{url.toString()} << QString();
        const QDBusMessage reply = bus.call(call, QDBus::Block, fileManagerTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return;
    }
    openURL(url);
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
