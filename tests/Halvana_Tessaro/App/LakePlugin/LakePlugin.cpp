// A JSON plug-in for the desktop tests that ends while its lake is open. It
// shows a compact activity and a lake, and once it hears that its lake
// opened it crashes with a segmentation fault (identifier
// "com.example.lake-crash") or exits with status 3 (any other).

#include "tests/support/TestPluginFraming.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool send(int fd, const nlohmann::json& frame) { return TestPluginFraming::sendFrame(fd, frame.dump()); }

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

    send(fd, {{"schemaVersion", 1}, {"type", "create"}, {"activityID", "job"}, {"priority", "high"},
              {"surfaces", {{"compactLiveActivity", {{"leftSlot", text("Job")}, {"rightSlot", text("42%")}}}}}});
    send(fd, {{"schemaVersion", 1}, {"type", "lake"}, {"lake", {{"content", nlohmann::json::array({text("Building the job")})}}}});

    const bool crashes = env("HALVANA_PLUGIN_IDENTIFIER") == "com.example.lake-crash";
    std::string frame;
    while (TestPluginFraming::readFrame(fd, frame)) {
        const auto json = nlohmann::json::parse(frame, nullptr, false);
        if (json.is_discarded() || json.value("type", "") != "lakeOpened")
            continue;
        // A moment for the lake to be drawn first.
        ::usleep(500'000);
        if (crashes) {
            // A real fault: as process 1 of its sandbox a raised signal would do nothing.
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        }
        ::_exit(3);
    }
    return 0;
}
