#pragma once

// A whole plug-in runtime for tests: its own services over a temporary
// defaults domain and socket, virtual main-thread time, a fake notch and a
// fake installed list, and clients that talk over the real socket.

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginAssetStore.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginBroker.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginPermissionManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/Privacy/PrivacyBackend.h"
#include "tests/support/LogRecording.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace RuntimeTest {

struct FakeInstalledPlugins : HalvanaJSONPluginInstalledPluginSource {
    std::vector<HalvanaJSONPluginInstalledPluginInfo> plugins;
    std::vector<HalvanaJSONPluginInstalledPluginInfo> installedPluginInfos() const override { return plugins; }
};

struct FakeNotch : HalvanaJSONPluginNotchHost {
    bool showingPluginLake = false;
    bool sneakPeekAnswer = false;
    bool pill = false;
    QSizeF panelSize{200, 40};
    std::vector<std::pair<HalvanaJSONPluginActivityKey, double>> sneakPeekRequests;
    std::vector<std::tuple<double, double, double>> presentedLakes;
    int closeCount = 0;

    bool presentJSONPluginSneakPeek(const HalvanaJSONPluginActivityKey& key, double seconds) override
    {
        sneakPeekRequests.emplace_back(key, seconds);
        return sneakPeekAnswer;
    }
    bool isShowingPluginLake() const override { return showingPluginLake; }
    void presentPluginLake(double w, double h, double r) override
    {
        presentedLakes.emplace_back(w, h, r);
        showingPluginLake = true;
    }
    void close(bool) override
    {
        ++closeCount;
        showingPluginLake = false;
    }
    bool isPillMode() const override { return pill; }
    QSizeF liveActivityPanelSize(LiveActivitySize) const override { return panelSize; }
    double liveActivityPanelRadius(bool p, LiveActivitySize) const override { return p ? 20 : 12; }
};

struct FakePrivacy : Platform::Privacy::Backend {
    Platform::Privacy::Access answer = Platform::Privacy::Access::denied;
    std::vector<std::string> openedLinks;
    bool opens = true;
    Platform::Privacy::Access access(Platform::Privacy::Resource) const override { return answer; }
    bool openSettings(Platform::Privacy::Resource, const std::string& link) override
    {
        openedLinks.push_back(link);
        return opens;
    }
};

// Collects log lines.
// The runtime's log lines, recorded instead of written.
using LogCapture = LogRecording;

// Runs `condition` between turns of the main queue until it holds or a
// generous deadline passes (waiting for the broker thread, not timing it).
class Pump {
public:
    explicit Pump(Platform::ManualScheduler& scheduler) : m_scheduler(scheduler) {}
    bool until(const std::function<bool()>& condition, double seconds = 20.0);
    void settle(); // runs main-queue work until the broker goes quiet for a moment
    Platform::ManualScheduler& scheduler() { return m_scheduler; }

private:
    Platform::ManualScheduler& m_scheduler;
};

// One in-process client on the plug-in socket.
class SocketClient {
public:
    SocketClient(const std::string& path, Pump& pump);
    ~SocketClient();
    bool connected() const { return m_fd >= 0; }
    void sendBytes(const std::string& bytes);
    void sendFrame(const std::string& payload);
    void sendJSON(const nlohmann::json& message) { sendFrame(message.dump()); }
    // The next message, or none when the connection ended or nothing came.
    std::optional<nlohmann::json> read(double seconds = 20.0);
    // True when the application closed the connection (after any pending messages).
    bool waitClosed(double seconds = 20.0);
    void closeWrite();
    void close();
    static std::string frame(const std::string& payload);

private:
    bool fill(double seconds);
    int m_fd = -1;
    Pump& m_pump;
    std::string m_buffer;
    bool m_eof = false;
};

// A separate client process (the relay program).
class RelayProcess {
public:
    // `prefix` runs before the relay (e.g. setpriv arguments); `wait` holds the
    // connect; `options` go to the relay (--listen, --flood N).
    RelayProcess(const std::string& socketPath, bool wait, const std::vector<std::string>& prefix = {},
                 const std::vector<std::string>& options = {});
    ~RelayProcess();
    pid_t pid() const { return m_pid; }
    void release(); // lets a waiting relay connect
    void write(const std::string& bytes);
    void closeInput();
    std::optional<nlohmann::json> read(Pump& pump, double seconds = 20.0);
    bool waitEnded(Pump& pump, double seconds = 20.0); // stdout closed
    const std::string& rawOutput() const { return m_buffer; }
    // Reads output until it holds `text`.
    bool waitForOutput(Pump& pump, const std::string& text, double seconds = 20.0);
    static std::string relayPath();

private:
    bool fill(Pump& pump, double seconds);
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    bool m_eof = false;
};

// A member of the runtime under test, reached as through a pointer.
template <class T>
class Part {
public:
    explicit Part(T& part) : m_part(&part) {}
    T* operator->() const { return m_part; }
    T& operator*() const { return *m_part; }
    T* get() const { return m_part; }

private:
    T* m_part;
};

// Answers nothing and closes nothing; records what the manager sends.
struct FakeOutbox : HalvanaJSONPluginOutbox {
    std::vector<std::pair<HalvanaJSONPluginOutboundMessage, QUuid>> posted;
    std::vector<QUuid> disconnected;
    void post(HalvanaJSONPluginOutboundMessage message, const QUuid& clientID) override
    {
        posted.emplace_back(std::move(message), clientID);
    }
    void disconnect(const QUuid& clientID) override { disconnected.push_back(clientID); }
};

// Records what the broker hands on.
struct FakeInbox : HalvanaJSONPluginInbox {
    std::vector<HalvanaJSONPluginClientContext> connected, disconnected;
    std::vector<HalvanaJSONPluginCommand> commands;
    void clientDidConnect(const HalvanaJSONPluginClientContext& client) override { connected.push_back(client); }
    void clientDidDisconnect(const HalvanaJSONPluginClientContext& client) override { disconnected.push_back(client); }
    void handleCommand(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext&) override
    {
        commands.push_back(command);
    }
};

class Runtime {
public:
    Runtime();
    // Listens at `socketPath`, or at `fallbackSocketPath` when another user holds it.
    Runtime(std::string socketPath, std::optional<std::string> fallbackSocketPath);
    ~Runtime();

    // Makes the test process (and its in-process clients) the installed,
    // enabled plug-in `identifier`, launched by the application.
    void launchSelfAs(const std::string& identifier, const std::string& name,
                      std::optional<HalvanaJSONPluginLakeSize> lake = HalvanaJSONPluginLakeSize::big);
    void install(const std::string& identifier, const std::string& name, std::optional<HalvanaJSONPluginLakeSize> lake,
                 bool enabled = true);
    void setConfiguration(const std::string& stableID, const HalvanaJSONPluginConfiguration& configuration);
    std::unique_ptr<SocketClient> connect(); // waits until the manager has seen the connection
    std::unique_ptr<SocketClient> connectRaw(); // does not wait
    int connectedCount(const std::string& stableID) const;

    std::string selfStableID() const { return "plugin." + m_selfIdentifier; }
    // The id of this process's one connection as the installed plug-in.
    QUuid selfClientID() const { return *manager->connectedClientIDsByStableID().at(selfStableID()).begin(); }

    Platform::ManualScheduler scheduler;
    Platform::ScopedMainScheduler scopedScheduler{scheduler};
    Pump pump{scheduler};
    QTemporaryDir directory{"/tmp/hvrt-XXXXXX"};
    std::unique_ptr<Platform::DefaultsStore> defaults;
    LogCapture logs;
    FakeInstalledPlugins installed;
    FakeNotch notch;
    FakePrivacy privacy;
    HalvanaJSONPluginLaunchedPluginRegistry registry;
    std::string socketPath = directory.path().toStdString() + "/s.sock";
    std::unique_ptr<HalvanaJSONPluginRuntime> runtime;
    Part<HalvanaJSONPluginAssetStore> assetStore{runtime->assets()};
    Part<HalvanaJSONPluginManager> manager{runtime->manager()};
    Part<HalvanaJSONPluginPermissionManager> permissionManager{runtime->permissions()};
    Part<HalvanaJSONPluginLakeManager> lakeManager{runtime->lakes()};
    Part<HalvanaJSONPluginBroker> broker{runtime->broker()};

private:
    std::string m_selfIdentifier = "com.example.self";
};

// A valid create command.
nlohmann::json createCommand(const std::string& activityID, const std::string& requestID = "r");
std::string tinyPNG();
std::string base64(const std::string& bytes);

} // namespace RuntimeTest
