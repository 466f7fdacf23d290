#include "Platform/Sandbox/SshAgentConfiguration.h"

#include "Platform/Files/BoundedFileRead.h"

#include <algorithm>
#include <cctype>

#include <glob.h>
#include <pwd.h>
#include <unistd.h>

namespace Platform::Sandbox::SshConfiguration {
namespace {

constexpr std::string_view whitespace = " \t\r\n";

// Marks where a token that names the host stood (never in a path).
constexpr char hostMark = '\x01';

std::string lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isVariableName(std::string_view name)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front())))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// "~" or "~user" at the start, as ssh's tilde expansion reads it.
std::optional<std::string> tildeExpanded(const std::string& value, const Context& context)
{
    if (value.empty() || value.front() != '~')
        return value;
    const auto slash = value.find('/');
    const std::string user = value.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string home;
    if (user.empty()) {
        home = context.home.string();
    } else {
        const passwd* entry = ::getpwnam(user.c_str());
        if (!entry || !entry->pw_dir)
            return std::nullopt; // ssh refuses an unknown user
        home = entry->pw_dir;
    }
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return slash == std::string::npos ? home : home + value.substr(slash);
}

// One pass over %-tokens and ${NAME}, as ssh's expansion makes it (what a
// variable holds is not expanded again). A token that names the host becomes
// `hostToken`. None where ssh refuses the value.
std::optional<std::string> tokensExpanded(const std::string& value, const Context& context, std::string_view hostToken)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '$' && i + 1 < value.size() && value[i + 1] == '{') {
            const auto end = value.find('}', i + 2);
            if (end == std::string::npos)
                return std::nullopt;
            const std::string name = value.substr(i + 2, end - i - 2);
            const auto it = context.environment.find(name);
            if (!isVariableName(name) || it == context.environment.end())
                return std::nullopt; // ssh: the variable has no value
            out += it->second;
            i = end;
        } else if (c == '%') {
            if (i + 1 == value.size())
                return std::nullopt;
            const char token = value[++i];
            switch (token) {
            case '%': out += '%'; break;
            case 'd': out += context.home.string(); break;
            case 'u': out += context.userName; break;
            case 'i': out += std::to_string(context.uid); break;
            case 'l': out += context.hostName; break;
            case 'L': out += context.hostName.substr(0, context.hostName.find('.')); break;
            // The remote host, its port, user, alias, jump host and the hash of them.
            case 'h': case 'n': case 'p': case 'r': case 'k': case 'j': case 'C': out += hostToken; break;
            default: return std::nullopt; // ssh: unknown token
            }
        } else {
            out += c;
        }
    }
    return out;
}

std::filesystem::path withoutTrailingSlash(const std::string& path)
{
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

std::optional<std::string> expanded(const std::string& value, const Context& context, std::string_view hostToken)
{
    auto tilde = tildeExpanded(value, context);
    if (!tilde)
        return std::nullopt;
    return tokensExpanded(*tilde, context, hostToken);
}

struct Reader {
    const Context& context;
    std::vector<std::filesystem::path> agents;
    int files = 0;

    void read(const std::filesystem::path& file, bool user, int depth)
    {
        if (depth > maxIncludeDepth || files >= maxFiles)
            return;
        ++files;
        // A link is followed as ssh follows it; no FIFO or device is opened.
        auto text = Platform::Files::readRegularFile(file.string(), maxFileBytes, true);
        if (!text)
            return;
        std::string_view rest = text.value();
        for (int lines = 0; !rest.empty() && lines < maxLinesPerFile; ++lines) {
            const auto end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            const auto split = splitLine(line);
            if (!split || split->arguments.empty())
                continue;
            if (split->keyword == "identityagent") {
                if (auto path = identityAgentPath(split->arguments.front(), context))
                    agents.push_back(*path);
            } else if (split->keyword == "include") {
                for (const auto& argument : split->arguments)
                    include(argument, user, depth);
            }
        }
    }

    void include(const std::string& argument, bool user, int depth)
    {
        std::string pattern = argument;
        if (!user && !pattern.empty() && pattern.front() == '~')
            return; // ssh refuses "~" in the system's configuration
        if (pattern.empty() || (pattern.front() != '/' && pattern.front() != '~'))
            pattern = ((user ? context.home / ".ssh" : context.systemFolder) / pattern).string();
        // Whatever host ssh is asked for: a token that names it matches any name.
        auto expandedPattern = expanded(pattern, context, "*");
        if (!expandedPattern)
            return;
        glob_t matches {};
        if (::glob(expandedPattern->c_str(), 0, nullptr, &matches) == 0) {
            for (std::size_t i = 0; i < matches.gl_pathc; ++i)
                read(matches.gl_pathv[i], user, depth + 1);
        }
        ::globfree(&matches);
    }
};

} // namespace

Context contextFor(const std::filesystem::path& home, const std::map<std::string, std::string>& environment)
{
    Context context;
    context.home = home;
    context.environment = environment;
    context.uid = ::getuid();
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        context.userName = entry->pw_name;
    else if (auto it = environment.find("USER"); it != environment.end())
        context.userName = it->second;
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0)
        context.hostName = name;
    context.userConfig = home / ".ssh" / "config";
    context.systemConfig = "/etc/ssh/ssh_config";
    context.systemFolder = "/etc/ssh";
    return context;
}

std::optional<Line> splitLine(std::string_view text)
{
    // The keyword: up to whitespace or one "=", which may have whitespace round it.
    const auto begin = text.find_first_not_of(whitespace);
    if (begin == std::string_view::npos || text[begin] == '#' || text[begin] == '=')
        return std::nullopt;
    text.remove_prefix(begin);
    const auto keywordEnd = std::min(text.find_first_of(" \t\r\n="), text.size());
    Line line;
    line.keyword = lowered(std::string(text.substr(0, keywordEnd)));
    std::size_t i = keywordEnd;
    auto skipSpace = [&] {
        while (i < text.size() && whitespace.find(text[i]) != std::string_view::npos)
            ++i;
    };
    skipSpace();
    if (i < text.size() && text[i] == '=') {
        ++i;
        skipSpace();
    }
    // The arguments, as ssh splits them: quotes (double or single) hold
    // spaces, a backslash escapes a quote, a backslash or (outside quotes) a
    // space, and a "#" at the start of an argument begins a comment.
    while (i < text.size()) {
        skipSpace();
        if (i == text.size() || text[i] == '#')
            break;
        std::string argument;
        char quote = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\\' && i + 1 < text.size()) {
                const char next = text[i + 1];
                if (next == '\'' || next == '"' || next == '\\' || (quote == 0 && next == ' ')) {
                    argument += next;
                    ++i;
                } else {
                    argument += c;
                }
            } else if (quote == 0 && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
                break;
            } else if (quote == 0 && (c == '"' || c == '\'')) {
                quote = c;
            } else if (quote != 0 && c == quote) {
                quote = 0;
            } else {
                argument += c;
            }
        }
        if (quote != 0)
            return std::nullopt; // ssh refuses an unclosed quote
        line.arguments.push_back(std::move(argument));
    }
    return line;
}

std::optional<std::filesystem::path> identityAgentPath(const std::string& argument, const Context& context)
{
    if (argument.empty() || argument == "none" || argument == "SSH_AUTH_SOCK")
        return std::nullopt; // no agent, or the one SSH_AUTH_SOCK names (covered on its own)
    std::string value;
    if (argument.front() == '$' && (argument.size() < 2 || argument[1] != '{')) {
        // "$NAME" alone: the variable's value, taken as it is.
        const std::string name = argument.substr(1);
        const auto it = context.environment.find(name);
        if (!isVariableName(name) || it == context.environment.end())
            return std::nullopt;
        value = it->second;
    } else {
        auto full = expanded(argument, context, std::string_view(&hostMark, 1));
        if (!full)
            return std::nullopt;
        value = *full;
    }
    if (value.empty() || value.front() != '/')
        return std::nullopt; // relative to wherever ssh runs: nothing to cover
    const auto mark = value.find(hostMark);
    if (mark == std::string::npos)
        return withoutTrailingSlash(value);
    // Named after the host: the folder it lies in, unless that is the home
    // itself or the root (which the sandbox must show).
    const std::filesystem::path folder = withoutTrailingSlash(value.substr(0, value.rfind('/', mark)));
    if (folder.empty() || folder == folder.root_path() || folder == withoutTrailingSlash(context.home.string()))
        return std::nullopt;
    return folder;
}

std::vector<std::filesystem::path> identityAgentPaths(const Context& context)
{
    Reader reader{context, {}, 0};
    reader.read(context.userConfig, true, 0);
    reader.read(context.systemConfig, false, 0);
    std::vector<std::filesystem::path> unique;
    for (auto& path : reader.agents)
        if (std::find(unique.begin(), unique.end(), path) == unique.end())
            unique.push_back(std::move(path));
    return unique;
}

} // namespace Platform::Sandbox::SshConfiguration
