// A JSON plug-in for the desktop tests: it shows a button in the compact
// strip, one in its sneak peek and one in the extra capsule, and writes every
// action callback it receives as a line "actionID surface" into
// actions.txt in its data folder ($HALVANA_PLUGIN_DATA, else $HALVANA_BUTTONS_REPORT). The compact button's callback asks for
// the sneak peek.

#include "tests/support/TestPluginFraming.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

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

bool send(int fd, const nlohmann::json& frame) { return sendFrame(fd, frame.dump()); }

nlohmann::json button(const char* actionID, const char* tint)
{
    return {{"type", "button"}, {"systemImage", "play.fill"}, {"actionID", actionID}, {"shape", "circle"}, {"tint", tint}};
}

nlohmann::json text(const char* value) { return {{"type", "text"}, {"text", value}}; }

} // namespace

int main()
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, env("HALVANA_JSON_SOCKET").c_str(), sizeof(address.sun_path) - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 20;

    send(fd, {{"schemaVersion", 1}, {"type", "create"}, {"activityID", "tea"}, {"priority", "high"},
              {"surfaces",
               {{"compactLiveActivity", {{"leftSlot", button("compact", "green")}, {"rightSlot", text("Tea")}}},
                {"sneakPeek", {{"center", text("Steeping")}, {"rightSlot", button("peek", "blue")}}}}}});
    send(fd, {{"schemaVersion", 1}, {"type", "create"}, {"activityID", "kettle"}, {"priority", "low"},
              {"surfaces",
               {{"compactLiveActivity", {{"leftSlot", text("K")}}},
                {"extraLiveActivity", {{"leftSlot", button("capsule", "orange")}}}}}});

    // The sandbox lets a plug-in write its own data folder only.
    const std::string report = env("HALVANA_PLUGIN_DATA").empty() ? env("HALVANA_BUTTONS_REPORT") : env("HALVANA_PLUGIN_DATA");
    std::string lines;
    std::string frame;
    while (readFrame(fd, frame)) {
        const auto json = nlohmann::json::parse(frame, nullptr, false);
        if (json.is_discarded() || json.value("type", "") != "action")
            continue;
        const std::string actionID = json.value("actionID", "");
        lines += actionID + " " + json.value("surface", "") + "\n";
        if (!report.empty()) {
            {
                std::ofstream out(report + "/actions.txt.tmp");
                out << lines;
            }
            std::rename((report + "/actions.txt.tmp").c_str(), (report + "/actions.txt").c_str());
        }
        if (actionID == "compact")
            send(fd, {{"schemaVersion", 1}, {"type", "update"}, {"activityID", "tea"}, {"presentSneakPeek", 10}});
    }
    return 0;
}
