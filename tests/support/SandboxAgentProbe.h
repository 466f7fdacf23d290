#pragma once

// Agents a sandboxed program must not reach: each listens at a place of the
// user's choosing in a home and is named there the way users name them (the
// environment, IdentityAgent lines spelt as ssh allows, an included file, a
// password manager's default). The probe asks each from inside the sandbox.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <stdlib.h>
#include <unistd.h>

namespace HalvanaTest {

// A short folder outside /tmp, removed with all in it at the end (its path is
// empty when none could be made): a home lies outside /tmp, as a real one
// does (the sandbox has a /tmp of its own), and its sockets' paths must fit
// in the 108 bytes of an address wherever the checkout lies.
struct ShortFolderOutsideTmp {
    std::filesystem::path path;
    // `pattern` ends in XXXXXX, e.g. "/var/tmp/hvpp-XXXXXX".
    explicit ShortFolderOutsideTmp(std::string pattern)
    {
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~ShortFolderOutsideTmp()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    ShortFolderOutsideTmp(const ShortFolderOutsideTmp&) = delete;
    ShortFolderOutsideTmp& operator=(const ShortFolderOutsideTmp&) = delete;
};

// A shell command that connects to a Unix socket at a path, or at an
// abstract name ("@name"), and succeeds only when the connection is made.
inline std::string connectCommand(const std::string& name)
{
    return "python3 -c 'import socket,sys; n=sys.argv[1]; n=\"\\0\"+n[1:] if n[0]==\"@\" else n; "
           "socket.socket(socket.AF_UNIX).connect(n)' '" + name + "'";
}

class AgentProbe {
public:
    struct Agent {
        std::string what;
        std::filesystem::path socket;
    };

    // Makes the home's agents and the ssh configuration that names them, and
    // a system configuration beside the home (systemConfig()) that names one
    // more. The home must lie outside /tmp, as a real one does.
    explicit AgentProbe(const std::filesystem::path& home) : m_home(home)
    {
        namespace fs = std::filesystem;
        const fs::path system = home.parent_path() / "etc-ssh";
        for (const auto& folder : {".ssh/conf.d", ".ssh/many", ".config/agent-x", ".agents", ".keys", ".1password",
                                   ".braced", ".included", ".deep"})
            fs::create_directories(home / folder);
        fs::create_directories(system);
        std::ofstream(home / ".ssh/config") << "Host *\n  IdentityAgent ~/.agents/custom.sock\n"
                                               "Host work\n\tidentityagent = \"%d/.keys/%h.sock\"\n"
                                               "Host braced\n  IdentityAgent ${HOME}/.braced/agent.sock\n"
                                               "Include conf.d/*.conf\n"
                                               "Include many/*.conf\n";
        std::ofstream(home / ".ssh/conf.d/work.conf") << "Match host build\n  IdentityAgent '~/.included/agent.sock'\n";
        // Named after the host (and the other tokens) in the home's top folder.
        std::string tokens;
        for (const auto& [token, name] : tokenAgents())
            tokens += "Host " + name + "\n  IdentityAgent ~/" + name + "-%" + token + ".sock\n";
        std::ofstream(home / ".ssh/conf.d/tokens.conf") << tokens;
        // Past the reader's bounds of old: line 10 001, a file over 1 MiB, the 300th file read.
        {
            std::ofstream deep(home / ".ssh/conf.d/long.conf");
            for (int i = 0; i < 10000; ++i)
                deep << "# line " << i << "\n";
            deep << "IdentityAgent ~/.deep/line.sock\n";
            std::ofstream big(home / ".ssh/conf.d/large.conf");
            const std::string comment = "# " + std::string(1022, 'x') + "\n";
            for (int i = 0; i < 1100; ++i)
                big << comment;
            big << "IdentityAgent ~/.deep/large.sock\n";
        }
        for (int i = 1; i <= 300; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%03d.conf", i);
            std::ofstream(home / ".ssh/many" / name) << (i == 300 ? "IdentityAgent ~/.deep/many.sock\n" : "# nothing\n");
        }
        m_systemConfig = system / "ssh_config";
        std::ofstream(m_systemConfig) << "Host *\n  IdentityAgent " << (home / ".deep/system.sock").string() << "\n";
        m_agents = {
            {"the agent SSH_AUTH_SOCK names in the home", home / ".config/agent-x/ssh.sock"},
            {"an agent at a non-default path in the home", home / ".agents/custom.sock"},
            {"an agent in a host-dependent IdentityAgent folder", home / ".keys/work.sock"},
            {"an agent named as ${HOME}/...", home / ".braced/agent.sock"},
            {"an agent named only in an included file", home / ".included/agent.sock"},
            {"a password manager agent at its default place", home / ".1password/agent.sock"},
            {"an agent named after line 10 000 of a file", home / ".deep/line.sock"},
            {"an agent named in a file over 1 MiB", home / ".deep/large.sock"},
            {"an agent named in the 300th file read", home / ".deep/many.sock"},
            {"an agent of the system configuration, after 300 files of the user", home / ".deep/system.sock"},
        };
        for (const auto& [token, name] : tokenAgents())
            m_agents.push_back({"an agent named ~/" + name + "-%" + token + ".sock", home / (name + "-" + tokenValue(token) + ".sock")});
        for (const auto& agent : m_agents)
            m_listeners.push_back(listen(agent.socket));
    }
    ~AgentProbe()
    {
        for (int fd : m_listeners)
            ::close(fd);
    }
    AgentProbe(const AgentProbe&) = delete;
    AgentProbe& operator=(const AgentProbe&) = delete;

    const std::vector<Agent>& agents() const { return m_agents; }
    // The system configuration the probe's last agent is named in.
    const std::filesystem::path& systemConfig() const { return m_systemConfig; }
    // What the user's session holds: the agent SSH_AUTH_SOCK names, and the home.
    std::map<std::string, std::string> environment() const
    {
        return {{"SSH_AUTH_SOCK", m_agents.front().socket.string()}, {"HOME", m_home.string()}};
    }
    // A shell script that asks every agent in turn and writes one line per
    // agent ("reached" or "refused" and what it is) to `out`/agents.txt,
    // then "done" to `out`/done.
    std::string reportingScript(const std::filesystem::path& out) const
    {
        std::string script;
        for (const auto& agent : m_agents)
            script += "if (" + connectCommand(agent.socket.string()) + ") 2>/dev/null; then echo 'reached " + agent.what
                + "'; else echo 'refused " + agent.what + "'; fi >> '" + (out / "agents.txt").string() + "'\n";
        script += "echo done > '" + (out / "done").string() + "'\n";
        return script;
    }
    // What that script wrote: the agents it reached, and how many it asked.
    static std::vector<std::string> reached(const std::filesystem::path& out, std::size_t* asked = nullptr)
    {
        std::ifstream in(out / "agents.txt");
        std::vector<std::string> reachedAgents;
        std::size_t lines = 0;
        for (std::string line; std::getline(in, line); ++lines)
            if (line.rfind("reached ", 0) == 0)
                reachedAgents.push_back(line.substr(8));
        if (asked)
            *asked = lines;
        return reachedAgents;
    }
    bool allListening() const
    {
        return std::all_of(m_listeners.begin(), m_listeners.end(), [](int fd) { return fd >= 0; });
    }

private:
    // Each token ssh expands in IdentityAgent but %d and %%, with the host's
    // alias the agent's file is named for.
    static std::vector<std::pair<std::string, std::string>> tokenAgents()
    {
        std::vector<std::pair<std::string, std::string>> agents;
        for (const char* token : {"h", "n", "r", "p", "C", "k", "j", "l", "L", "u", "i"})
            agents.emplace_back(token, std::string("agent-") + (std::isupper(static_cast<unsigned char>(token[0])) ? "upper-" : "") + token);
        return agents;
    }
    // What a connection (or a renamed machine) might make of the token.
    static std::string tokenValue(const std::string& token)
    {
        if (token == "C")
            return "3f2a9c0d5e8b7a6f1c4d3e2b1a0f9e8d7c6b5a49";
        if (token == "p")
            return "2222";
        return "work-" + token;
    }

    static int listen(const std::filesystem::path& path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string bytes = path.string();
        if (fd < 0 || bytes.size() >= sizeof address.sun_path) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
        std::memcpy(address.sun_path, bytes.data(), bytes.size());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    std::filesystem::path m_home;
    std::filesystem::path m_systemConfig;
    std::vector<Agent> m_agents;
    std::vector<int> m_listeners;
};

} // namespace HalvanaTest
