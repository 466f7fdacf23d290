// libFuzzer target for the ssh configuration the agent cover reads: the
// input is the user's configuration, and after its first NUL byte a file it
// may include ("inc.conf"). Every line splits without fault, every agent and
// pattern found is an absolute place named once, a bound reached says so at
// most once for each bound, and a second reading of unchanged files finds
// the same and knows them current.
#include "Platform/Sandbox/SshAgentConfiguration.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include <unistd.h>

namespace fs = std::filesystem;
namespace Ssh = Platform::Sandbox::SshConfiguration;

namespace {

// A home of the run's own, removed at its end.
struct Home {
    fs::path path;
    Home()
    {
        std::string pattern = (fs::temp_directory_path() / "hv-fuzz-ssh-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
        fs::create_directories(path / ".ssh");
    }
    ~Home()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& home()
{
    static const Home made;
    return made.path;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto nul = input.find('\0');
    const std::string_view config = input.substr(0, nul);
    const std::string_view included = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    Ssh::Context context;
    context.home = home();
    context.userName = "fuzz";
    context.uid = 1000;
    context.hostName = "box.example.org";
    context.environment = {{"HOME", home().string()}, {"AGENT", "/srv/a.sock"}, {"EMPTY", ""}};
    context.userConfig = home() / ".ssh/config";
    context.systemConfig = home() / "none/ssh_config";
    context.systemFolder = home() / "none";

    // Line by line, as the reader splits them.
    std::size_t begin = 0;
    while (begin <= config.size()) {
        const auto end = std::min(config.find('\n', begin), config.size());
        if (const auto line = Ssh::splitLine(config.substr(begin, end - begin)); line && !line->arguments.empty()) {
            if (auto path = Ssh::identityAgentPath(line->arguments.front(), context))
                check(path->is_absolute());
            if (auto pattern = Ssh::identityAgentPattern(line->arguments.front(), context))
                check(!pattern->empty() && pattern->front() == '/');
        }
        begin = end + 1;
    }

    // The whole reading, with bounds small enough to reach.
    std::ofstream(home() / ".ssh/config", std::ios::binary | std::ios::trunc) << config;
    std::ofstream(home() / ".ssh/inc.conf", std::ios::binary | std::ios::trunc) << included;
    Ssh::Bounds bounds;
    bounds.files = 8;
    bounds.bytes = 256 * 1024;
    bounds.globEntries = 256;
    const auto reading = Ssh::read(context, bounds);
    std::set<std::string> agents, patterns;
    for (const auto& agent : reading.agents)
        check(agent.is_absolute() && agents.insert(agent.string()).second);
    for (const auto& pattern : reading.agentPatterns)
        check(!pattern.empty() && pattern.front() == '/' && patterns.insert(pattern).second);
    check(reading.notes.size() <= 8);
    // Files of the system's (/proc, logs) change by themselves: the second
    // reading is compared only when the home alone was read.
    const std::string top = home().string() + "/";
    for (const auto& stamp : reading.stamps)
        if (stamp.path.rfind(top, 0) != 0)
            return 0;
    check(Ssh::isCurrent(reading));
    const auto again = Ssh::read(context, bounds);
    check(again.agents == reading.agents && again.agentPatterns == reading.agentPatterns);
    return 0;
}
