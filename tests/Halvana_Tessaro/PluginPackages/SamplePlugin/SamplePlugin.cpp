// A small JSON plug-in used by the tests: it connects to the socket named in
// its environment, creates one live activity with the framework's own
// message types, reports what it saw into $HALVANA_SAMPLE_REPORT, and then
// stays until it is stopped or its "exitCode" setting asks it to end.

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginCommand.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginComponent.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginOutbound.h"

#include "tests/support/TestPluginFraming.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace TestPluginFraming;

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

void report(const std::string& name, const std::string& text)
{
    const std::string dir = env("HALVANA_SAMPLE_REPORT");
    if (dir.empty())
        return;
    const std::string path = dir + "/" + name;
    {
        std::ofstream out(path + ".tmp");
        out << text;
    }
    std::rename((path + ".tmp").c_str(), path.c_str());
}

int exitCodeSetting()
{
    std::ifstream in(env("HALVANA_PLUGIN_SETTINGS_PATH"));
    const auto json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.contains("values") || !json["values"].contains("exitCode"))
        return 0;
    const auto& v = json["values"]["exitCode"];
    return v.is_number() ? static_cast<int>(v.get<double>()) : 0;
}

} // namespace

int main()
{
    nlohmann::json seen = {
        {"pid", ::getpid()},
        {"identifier", env("HALVANA_PLUGIN_IDENTIFIER")},
        {"package", env("HALVANA_PLUGIN_PACKAGE")},
        {"settingsPath", env("HALVANA_PLUGIN_SETTINGS_PATH")},
        {"features", env("HALVANA_PLUGIN_FEATURES")},
        {"settingsJSON", env("HALVANA_PLUGIN_SETTINGS_JSON")},
        {"greeting", env("HALVANA_SETTING_GREETING")},
        {"path", env("PATH")},
        {"cwd", std::string(getcwd(nullptr, 0))},
    };
    {
        std::ifstream settings(env("HALVANA_PLUGIN_SETTINGS_PATH"));
        std::stringstream text;
        text << settings.rdbuf();
        seen["settingsFile"] = text.str();
    }
    {
        // The permission decisions lie beside the settings folder; a
        // sandboxed plug-in must not be able to change them.
        const std::string settingsPath = env("HALVANA_PLUGIN_SETTINGS_PATH");
        const std::string pluginsFolder = settingsPath.substr(0, settingsPath.rfind("/.settings/"));
        std::ofstream decisions(pluginsFolder + "/.permissions/decisions.json", std::ios::app);
        seen["decisionsWritable"] = static_cast<bool>(decisions);
    }
    report("environment.json", seen.dump());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = env("HALVANA_JSON_SOCKET");
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        report("error.txt", std::string("connect: ") + std::strerror(errno));
        return 20;
    }

    HalvanaJSONPluginComponent text;
    text.type = HalvanaJSONPluginComponentType::text;
    text.text = "Sample running";
    HalvanaJSONPluginCompactSurface compact;
    compact.leftSlot = text;
    HalvanaJSONPluginSurfaces surfaces;
    surfaces.compactLiveActivity = compact;
    HalvanaJSONPluginCommand create;
    create.requestID = "1";
    create.type = HalvanaJSONPluginCommandType::create;
    create.activityID = "sample";
    create.title = "Sample";
    create.surfaces = surfaces;
    nlohmann::ordered_json encoded;
    to_json(encoded, create);
    if (!sendFrame(fd, encoded.dump()))
        return 21;

    if (env("HALVANA_SETTING_LEAVE_CHILD") == "1" && ::fork() == 0) {
        // A child that keeps the plug-in's socket open after the plug-in has
        // gone, and ignores the terminate request.
        std::signal(SIGTERM, SIG_IGN);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::sleep(3);
        ::_exit(0);
    }

    std::string frame;
    if (readFrame(fd, frame)) {
        HalvanaJSONPluginResponse response;
        try {
            from_json(nlohmann::json::parse(frame), response);
            report("response.json", nlohmann::json{{"ok", response.ok}, {"error", response.error.value_or("")}}.dump());
        } catch (const std::exception& e) {
            report("response.json", nlohmann::json{{"ok", false}, {"error", e.what()}}.dump());
        }
    }

    // Stay until stopped, or until the exitCode setting says otherwise.
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 50);
        if (ready > 0 && (p.revents & (POLLIN | POLLHUP))) {
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0)
                report("closed.txt", "closed");
        }
        if (const int code = exitCodeSetting(); code != 0)
            return code;
    }
}
