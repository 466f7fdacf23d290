#pragma once

// The application under measurement, built in this process as its start-up
// builds it (TessaroApplication.cpp: keep the two alike) (delegate, notch panel, QML views, plug-in runtime on its socket),
// and a bare Qt Quick program that answers the same frames, for comparison.
// The process is the one installed, launched plug-in, so every connection it
// makes is trusted.

#include "Halvana_Tessaro/App/TessaroAppDelegate.h"
#include "Halvana_Tessaro/App/TessaroProcessServices.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginImage.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginBroker.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallConfirmationWindow.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Paths/Paths.h"
#include "Platform/Screens/QtScreenProvider.h"
#include "Platform/Text/QtTextMeasurer.h"
#include "benchmarks/support/BenchmarkSupport.h"

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tessaro_NotchSurfacePlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_NotchPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_RendererPlugin)
Q_IMPORT_QML_PLUGIN(HalvanaPlatformPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_PluginPackagesPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MotionPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MusicPlugin)

namespace AppBenchmark {

using namespace BenchmarkSupport;

using Clock = std::chrono::steady_clock;

// A bare Qt Quick window of `size`, transparent, drawing one empty text: what
// the program is measured against at rest.
inline std::unique_ptr<QQuickView> showBareWindow(QSize size)
{
    QTemporaryDir dir(QStringLiteral("/tmp/hvbare-XXXXXX"));
    QFile qml(dir.filePath(QStringLiteral("Bare.qml")));
    qml.open(QIODevice::WriteOnly);
    qml.write("import QtQuick\nRectangle { color: \"black\"; Text { anchors.centerIn: parent; color: \"white\"; text: \"\" } }\n");
    qml.close();
    auto view = std::make_unique<QQuickView>();
    view->setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    view->setColor(Qt::transparent);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    // A local file loads at once, so the folder may go with this call.
    view->setSource(QUrl::fromLocalFile(qml.fileName()));
    view->resize(size);
    view->show();
    return view;
}

// Runs the event loop until `done` holds (or `limit` passes), asleep while
// nothing happens: the main thread's CPU is the program's own.
template <class F>
void spinUntil(F&& done, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || Clock::now() >= end)
            loop.quit();
    });
    check.start(5);
    if (!done())
        loop.exec();
}

// Cuts complete frames off `buffer`.
template <class F>
void takeFrames(std::string& buffer, F&& onPayload)
{
    std::size_t at = 0;
    while (buffer.size() - at >= 4) {
        const auto* p = reinterpret_cast<const unsigned char*>(buffer.data() + at);
        const std::size_t length = (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) | (std::size_t(p[2]) << 8) | p[3];
        if (buffer.size() - at - 4 < length)
            break;
        onPayload(std::string_view(buffer.data() + at + 4, length));
        at += 4 + length;
    }
    buffer.erase(0, at);
}

// A create whose compact strip shows `text` (what changes on screen).
inline std::string createMessage(const std::string& activityID, const std::string& text, long request)
{
    return R"({"schemaVersion":1,"requestID":"r)" + std::to_string(request) + R"(","type":"create","activityID":")"
        + activityID + R"(","title":"Build","priority":"normal","size":"normal","surfaces":{"compactLiveActivity":{"leftSlot":{"type":"image","source":"sfSymbol","systemImage":"hammer.fill","tint":"orange"},"rightSlot":{"type":"text","text":")"
        + text + R"(","style":"numeric"}},"sneakPeek":{"center":{"type":"text","text":"Compiling sources"}}}})";
}

// Plug-in `index` of the load: the process itself is the first, the others
// are launched children.
inline std::string benchIdentifier(int index)
{
    return index == 0 ? std::string("com.example.bench") : "com.example.bench." + std::to_string(index);
}

constexpr int kBenchPlugins = 256;

struct BenchInstalled final : HalvanaJSONPluginInstalledPluginSource {
    std::vector<HalvanaJSONPluginInstalledPluginInfo> installedPluginInfos() const override
    {
        std::vector<HalvanaJSONPluginInstalledPluginInfo> infos;
        for (int i = 0; i < kBenchPlugins; ++i) {
            HalvanaJSONPluginInstalledPluginInfo info;
            info.identifier = benchIdentifier(i);
            info.name = i == 0 ? "Bench" : "Bench " + std::to_string(i);
            info.isEnabled = true;
            // The first declares a lake, opened by a click on its activity.
            if (i == 0)
                info.lakeSize = HalvanaJSONPluginLakeSize::normal;
            infos.push_back(std::move(info));
        }
        return infos;
    }
    // One installed slot is the product's rule; the load stands for many
    // plug-ins, each with its own connection and rate budget.
    std::optional<std::string> clientRejectionReason(const HalvanaJSONPluginClientIdentity& identity) const override
    {
        if (identity.installedPluginIdentifier && identity.installedPluginIdentifier->rfind("com.example.bench", 0) == 0)
            return std::nullopt;
        return "not a bench plug-in";
    }
};

// Receives one descriptor sent over `channel`.
inline int receiveDescriptor(int channel)
{
    char byte = 0;
    iovec io{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(channel, &message, 0) <= 0)
        return -1;
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_type != SCM_RIGHTS)
        return -1;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

// A child process that connects to `path` once told to, hands the connection
// to its parent and stays alive (the broker knows a plug-in by the process
// that connected) until the parent ends.
class PluginProcess {
public:
    // `beforeConnect` runs in the parent with the child's pid, before the child connects.
    template <class F>
    static int connect(const std::string& path, F&& beforeConnect)
    {
        int channel[2];
        int go[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, channel) != 0 || ::pipe(go) != 0)
            return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(channel[0]);
            ::close(go[1]);
            char byte = 0;
            if (::read(go[0], &byte, 1) != 1)
                ::_exit(1);
            const int fd = connectTo(path);
            iovec io{&byte, 1};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
            msghdr message{};
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
            ::sendmsg(channel[1], &message, 0);
            // Until the parent's end of the channel closes.
            while (::read(channel[1], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(channel[1]);
        ::close(go[0]);
        if (child < 0) {
            ::close(channel[0]);
            ::close(go[1]);
            return -1;
        }
        beforeConnect(child);
        const char byte = 1;
        const bool told = ::write(go[1], &byte, 1) == 1;
        ::close(go[1]);
        const int fd = told ? receiveDescriptor(channel[0]) : -1;
        // Held open (and so the child alive) for the rest of the run.
        ::fcntl(channel[0], F_SETFD, FD_CLOEXEC);
        return fd;
    }
};

// A light desktop under either program, shown before it: the notch's shape
// and dark glyphs show against it as they do on a user's wallpaper.
class Desktop final : public QRasterWindow {
public:
    Desktop()
    {
        setFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
        show();
    }

protected:
    // Only what an expose uncovered: in a user's session the desktop's repaints
    // are another process's, and here they would count as the program's.
    // The uncovered region itself, not its bounding box: a lake's outline
    // that settles back by a pixel uncovers slivers down both its sides.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        for (const QRect& r : event->region())
            painter.fillRect(r, QColor(200, 200, 200));
    }
};

// The desktop in a process of its own (this program run with `--desktop`,
// see desktopChild), as a user's desktop is another process's: without a
// compositor the notch's window shape follows its outline, and at each frame
// of a motion the X server exposes what the shape uncovers below it; a
// desktop in the measured process would count those repaints as the
// program's, and the bare panel it is compared with has none.
class DesktopProcess {
public:
    DesktopProcess()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--desktop")});
        // Shown once it says so, and so below every window mapped after it.
        m_process.waitForReadyRead(10000);
    }
    ~DesktopProcess()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }

private:
    QProcess m_process;
};

// The `--desktop` process: shows the desktop, says so on its output, and
// lives until its parent ends.
inline int desktopChild()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    Desktop desktop;
    spinUntil([&] { return desktop.isExposed(); }, std::chrono::seconds(5));
    std::printf("shown\n");
    std::fflush(stdout);
    return qApp->exec();
}

// Where either program listens, and what it has on screen.
class Program {
public:
    virtual ~Program() = default;
    virtual std::string socketPath() const = 0;
    // The window that draws the plug-in's text, and the part of the screen it
    // covers (where the benchmarks look for the text's change).
    virtual QQuickWindow* window() const = 0;
    QRect band() const
    {
        QQuickWindow* w = window();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return w ? w->geometry().intersected(screen) : screen;
    }
    // A connection as plug-in `index` (each its own process and rate budget).
    virtual int connectAsPlugin(int index) { return index == 0 ? connectTo(socketPath()) : PluginProcess::connect(socketPath(), [](pid_t) {}); }
};

// The real application: its delegate, panel, QML views and plug-in runtime.
class RealApplication final : public Program {
public:
    RealApplication()
    {
        Platform::Paths::setApplicationSupportForTesting(std::filesystem::path(m_home.path().toStdString()));
        m_defaults = std::make_unique<Platform::DefaultsStore>(m_home.filePath(QStringLiteral("defaults.conf")));
        // Past the first launch: no welcome window.
        m_defaults->setBool("tessaroOnboardingCompletedKey", true);
        Platform::DefaultsStore::setStandardForTesting(m_defaults.get());
        Platform::installQtScreenProvider();
        Platform::installQtTextMeasurer();
        m_engine.addImportPath(QStringLiteral(HALVANA_QML_BUILD_DIR));
        m_runtime = std::make_unique<TessaroProcessRuntime>(*m_defaults, Platform::Scheduler::main());
        m_services = std::make_unique<TessaroProcessServices>(*m_runtime, *m_defaults);
        m_services->confirmation.setEngine(&m_engine);
        // The plug-in views read records and images through their engine, as the application wires them.
        m_renderer.attach(m_services->plugins.manager());
        m_renderer.setAssets(&m_services->plugins.assets());
        m_renderer.setLakes(&m_services->plugins.lakes());
        m_renderer.setNotch(&m_services->plugins.notch());
        m_renderer.followAppearance(m_services->appearance);
        HalvanaJSONPluginRendererServices::install(m_engine, m_renderer);
        m_services->install(m_engine);
        installHalvanaJSONPluginImageProviders(m_engine);
        m_delegate = std::make_unique<TessaroAppDelegate>(m_engine, *m_services);
        m_delegate->applicationDidFinishLaunching();
        m_services->plugins.registry().setIdentity(getpid(), {"com.example.bench", "Bench", "/bench", "/bench/bin"});
        m_services->plugins.attachInstalledPlugins(&m_installed);
    }
    ~RealApplication() override
    {
        m_services->plugins.attachInstalledPlugins(nullptr);
        m_delegate.reset();
    }

    std::string socketPath() const override { return HalvanaJSONPluginBroker::socketPath(); }
    int connectAsPlugin(int index) override
    {
        if (index == 0)
            return connectTo(socketPath());
        return PluginProcess::connect(socketPath(), [this, index](pid_t child) {
            const std::string id = benchIdentifier(index);
            m_services->plugins.registry().setIdentity(
                child, {id, "Bench " + std::to_string(index), "/bench/" + id, "/bench/" + id + "/bin"});
        });
    }
    QQuickWindow* window() const override
    {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->title() == QStringLiteral("Halvana Tessaro") && w->isVisible())
                if (auto* quick = qobject_cast<QQuickWindow*>(w))
                    return quick;
        return nullptr;
    }
    bool isListening() const { return m_services->plugins.broker().isListening(); }
    TessaroAppDelegate& delegate() { return *m_delegate; }

private:
    QTemporaryDir m_home{QStringLiteral("/tmp/hvapp-XXXXXX")};
    std::unique_ptr<Platform::DefaultsStore> m_defaults;
    QQmlEngine m_engine;
    BenchInstalled m_installed;
    std::unique_ptr<TessaroProcessRuntime> m_runtime;
    std::unique_ptr<TessaroProcessServices> m_services;
    HalvanaJSONPluginRendererServices m_renderer;
    std::unique_ptr<TessaroAppDelegate> m_delegate;
};

// A bare Qt Quick window at the top centre with one text, and a socket thread
// that hands each frame to the main thread, which parses it, shows its text
// and answers {"ok":true}.
class BareApplication final : public Program {
public:
    BareApplication()
    {
        m_path = m_dir.path().toStdString() + "/bare.sock";
        m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_path.data(), m_path.size());
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 256);
        ::fcntl(m_listener, F_SETFL, O_NONBLOCK);
        ::pipe(m_wake);
        ::fcntl(m_wake[0], F_SETFL, O_NONBLOCK);

        m_view.setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
        m_view.setColor(Qt::black);
        m_view.setResizeMode(QQuickView::SizeRootObjectToView);
        QFile qml(m_dir.filePath(QStringLiteral("Bare.qml")));
        qml.open(QIODevice::WriteOnly);
        qml.write(R"(import QtQuick
Rectangle { color: "black"; property alias text: label.text
  Text { id: label; anchors.centerIn: parent; color: "white"; font.pixelSize: 20; text: "" } })");
        qml.close();
        m_view.setSource(QUrl::fromLocalFile(qml.fileName()));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        m_view.setGeometry(screen.center().x() - 200, 0, 400, 44);
        m_view.show();
        m_thread = std::thread([this] { run(); });
    }
    ~BareApplication() override
    {
        m_running = false;
        ::write(m_wake[1], "x", 1);
        m_thread.join();
        for (const auto& c : m_clients)
            ::close(c.fd);
        ::close(m_listener);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }

    std::string socketPath() const override { return m_path; }

    QQuickWindow* window() const override { return const_cast<QQuickView*>(&m_view); }

private:
    struct Connection {
        int fd = -1;
        std::string inbox;
    };

    void handle(int id, std::string payload)
    {
        QMetaObject::invokeMethod(
            qApp,
            [this, id, payload = std::move(payload)] {
                const auto json = nlohmann::json::parse(payload, nullptr, false);
                std::string requestID;
                if (json.is_object()) {
                    requestID = json.value("requestID", "");
                    // The compact strip's text, or the lake's (its first component).
                    const nlohmann::json none;
                    const auto at = [&none](const nlohmann::json& j, const char* key) -> const nlohmann::json& {
                        return j.is_object() && j.contains(key) ? j[key] : none;
                    };
                    const auto& slot = at(at(at(json, "surfaces"), "compactLiveActivity"), "rightSlot");
                    const auto& components = json.contains("lake") ? at(json["lake"], "content") : at(json, "components");
                    const auto& shown = slot.is_object() ? slot : components.is_array() && !components.empty() ? components[0] : none;
                    if (shown.is_object() && shown.contains("text") && shown["text"].is_string())
                        m_view.rootObject()->setProperty("text", QString::fromStdString(shown["text"].get<std::string>()));
                }
                nlohmann::json reply = {{"schemaVersion", 1}, {"type", "response"}, {"requestID", requestID}, {"ok", true}};
                {
                    std::lock_guard lock(m_outMutex);
                    m_out.emplace_back(id, frame(reply.dump()));
                }
                ::write(m_wake[1], "x", 1);
            },
            Qt::QueuedConnection);
    }

    void run()
    {
        while (m_running) {
            std::vector<pollfd> fds{{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            for (const auto& c : m_clients)
                fds.push_back({c.fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 100);
            if (fds[0].revents & POLLIN) {
                for (int fd; (fd = ::accept(m_listener, nullptr, nullptr)) >= 0;) {
                    ::fcntl(fd, F_SETFL, O_NONBLOCK);
                    m_clients.push_back({fd, {}});
                }
            }
            if (fds[1].revents & POLLIN) {
                char drain[256];
                while (::read(m_wake[0], drain, sizeof drain) > 0) {
                }
                std::deque<std::pair<int, std::string>> out;
                {
                    std::lock_guard lock(m_outMutex);
                    out.swap(m_out);
                }
                for (auto& [id, bytes] : out)
                    writeAll(m_clients[std::size_t(id)].fd, bytes);
            }
            for (std::size_t i = 2; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                Connection& c = m_clients[i - 2];
                char buffer[65536];
                for (ssize_t n; (n = ::read(c.fd, buffer, sizeof buffer)) > 0;)
                    c.inbox.append(buffer, std::size_t(n));
                takeFrames(c.inbox, [&](std::string_view payload) { handle(int(i - 2), std::string(payload)); });
            }
        }
    }

    QTemporaryDir m_dir{QStringLiteral("/tmp/hvbare-XXXXXX")};
    std::string m_path;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    QQuickView m_view;
    std::vector<Connection> m_clients;
    std::mutex m_outMutex;
    std::deque<std::pair<int, std::string>> m_out;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

} // namespace AppBenchmark
