// A small JSON plug-in used by the tests: it connects to the socket named in
// its environment, creates one live activity with the framework's own
// message types, sends a full lake (header slots, a progress bar it can drag,
// a capsule button, a scrolling list with a context menu and a draggable row,
// a bottom section), reports what it saw into $HALVANA_SAMPLE_REPORT (the
// action callbacks and lake events it receives one JSON line each in
// "messages.jsonl"), and then stays until it is stopped or its "exitCode"
// setting asks it to end, or the application closes the connection.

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
#include <ctime>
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

// Where reports go: the folder named for them, else the plug-in's data
// folder (the one place the sandbox lets a plug-in write).
std::string reportFolder()
{
    const std::string named = env("HALVANA_SAMPLE_REPORT");
    return named.empty() ? env("HALVANA_PLUGIN_DATA") : named;
}

void report(const std::string& name, const std::string& text)
{
    const std::string dir = reportFolder();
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

void appendReport(const std::string& name, const std::string& line)
{
    const std::string dir = reportFolder();
    if (dir.empty())
        return;
    std::ofstream out(dir + "/" + name, std::ios::app);
    out << line << "\n";
}

// Now plus `seconds`, as an ISO 8601 UTC date.
std::string isoDate(long seconds)
{
    const std::time_t t = std::time(nullptr) + seconds;
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

nlohmann::ordered_json text(const std::string& id, const std::string& value)
{
    return {{"type", "text"}, {"id", id}, {"text", value}};
}

nlohmann::ordered_json row(int i)
{
    static const char* names[] = {"Compile sources", "Run the tests", "Package the build", "Upload artefacts",
                                  "Notify the team", "Tag the release", "Update the docs", "Archive the logs"};
    static const char* statuses[] = {"success", "success", "inProgress", "paused", "warning", "failed", "inProgress", "success"};
    nlohmann::ordered_json label = text("row-" + std::to_string(i), names[i % 8]);
    if (i == 0) {
        label["contextMenu"] = nlohmann::ordered_json::array(
            {{{"title", "Copy & Share"}, {"systemImage", "doc.on.doc"}, {"actionID", "copy-row"}},
             {{"title", "Remove"}, {"systemImage", "trash"}, {"actionID", "remove-row"}, {"role", "destructive"}}});
    }
    if (i == 1)
        label["drag"] = {{"text", "Dragged from Sample Clock"}};
    return {{"type", "hstack"},
            {"id", "row-stack-" + std::to_string(i)},
            {"spacing", 8},
            {"children",
             nlohmann::ordered_json::array(
                 {{{"type", "status"}, {"status", statuses[i % 8]}, {"size", 16}}, label, {{"type", "spacer"}},
                  {{"type", "text"}, {"text", std::to_string(3 + i) + " s"}, {"style", "compact"}, {"tint", "gray"}}})}};
}

// The whole lake: everything a plug-in can put there, sized for the big lake.
nlohmann::ordered_json lakeCommand()
{
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (int i = 0; i < 8; ++i)
        rows.push_back(row(i));
    nlohmann::ordered_json lake = {
        {"leftSlot", {{"type", "image"}, {"id", "icon"}, {"source", "appIcon"}, {"cornerRadius", 8}}},
        {"title", {{"type", "text"}, {"text", "Sample Clock"}}},
        {"subtitle", {{"type", "text"}, {"text", "Build 1.2.0 · 8 steps"}}},
        {"rightSlot", {{"type", "button"}, {"id", "pause"}, {"actionID", "pause"}, {"systemImage", "pause.fill"}, {"tint", "orange"}}},
        {"content",
         nlohmann::ordered_json::array(
             {{{"type", "progress"}, {"id", "seek"}, {"value", 0.35}, {"draggable", true}, {"actionID", "seek"},
               {"leftText", "1:10"}, {"rightText", "3:20"}, {"tint", "blue"}},
              {{"type", "hstack"},
               {"id", "controls"},
               {"children",
                nlohmann::ordered_json::array(
                    {{{"type", "button"}, {"id", "run"}, {"shape", "roundedRect"}, {"actionID", "run"}, {"title", "Run again"},
                      {"systemImage", "play.fill"}, {"tint", "green"}},
                     {{"type", "button"}, {"id", "stop"}, {"actionID", "stop"}, {"value", 0.6}, {"size", 28}, {"tint", "red"}},
                     {{"type", "spacer"}},
                     {{"type", "timer"}, {"id", "elapsed"}, {"startDate", isoDate(0)},
                      {"endDate", isoDate(3600)}, {"countsDown", false}}})}},
              {{"type", "scroll"}, {"id", "steps"}, {"softFade", "both"}, {"spacing", 6}, {"children", rows}}})},
        {"bottom",
         nlohmann::ordered_json::array(
             {{{"type", "hstack"},
               {"id", "footer"},
               {"children",
                nlohmann::ordered_json::array({{{"type", "image"}, {"systemImage", "clock"}, {"size", 14}, {"tint", "gray"}},
                                               text("updated", "Updated just now"), {{"type", "spacer"}},
                                               {{"type", "button"}, {"id", "details"}, {"shape", "roundedRect"},
                                                {"actionID", "details"}, {"title", "Details"}, {"size", 22}}})}}})},
    };
    return {{"schemaVersion", 1}, {"requestID", "2"}, {"type", "lake"}, {"lake", lake}};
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

    if (!sendFrame(fd, lakeCommand().dump()))
        return 22;

    // Stay until stopped, or until the exitCode setting says otherwise,
    // noting every message that arrives.
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 50);
        if (ready > 0 && (p.revents & (POLLIN | POLLHUP))) {
            if (readFrame(fd, frame)) {
                appendReport("messages.jsonl", nlohmann::json::parse(frame, nullptr, false).dump());
            } else {
                // The application closed the connection (it quit or dropped us).
                report("closed.txt", "closed");
                return 0;
            }
        }
        if (const int code = exitCodeSetting(); code != 0)
            return code;
    }
}
