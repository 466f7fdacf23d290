#include "Platform/Sandbox/SshAgentConfiguration.h"

#include "Platform/Files/BoundedFileRead.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_set>
#include <utility>

#include <dirent.h>
#include <glob.h>
#include <pwd.h>
#include <sys/stat.h>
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

// The home "~" or "~user" at the start names (empty when none is there) and
// the rest, as ssh's tilde expansion reads it.
std::optional<std::pair<std::string, std::string>> tildeSplit(const std::string& value, const Context& context)
{
    if (value.empty() || value.front() != '~')
        return std::pair<std::string, std::string>{{}, value};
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
    return std::pair{home, slash == std::string::npos ? std::string() : value.substr(slash)};
}

std::optional<std::string> tildeExpanded(const std::string& value, const Context& context)
{
    auto split = tildeSplit(value, context);
    if (!split)
        return std::nullopt;
    return split->first + split->second;
}

// One pass over ${NAME} and %-tokens, as ssh's expansion makes it (what a
// variable holds is not expanded again): `text` gets the characters as they
// stand and the variables' values, `token` each %-letter. False where ssh
// refuses the value (or `token` does).
bool scanExpansion(const std::string& value, const Context& context, const std::function<void(std::string_view)>& text,
                   const std::function<bool(char)>& token)
{
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '$' && i + 1 < value.size() && value[i + 1] == '{') {
            const auto end = value.find('}', i + 2);
            if (end == std::string::npos)
                return false;
            const std::string name = value.substr(i + 2, end - i - 2);
            const auto it = context.environment.find(name);
            if (!isVariableName(name) || it == context.environment.end())
                return false; // ssh: the variable has no value
            text(it->second);
            i = end;
        } else if (c == '%') {
            if (i + 1 == value.size() || !token(value[++i]))
                return false;
        } else {
            text(std::string_view(&c, 1));
        }
    }
    return true;
}

// The value expanded; a token that names the host becomes `hostToken`.
std::optional<std::string> tokensExpanded(const std::string& value, const Context& context, std::string_view hostToken)
{
    std::string out;
    const bool read = scanExpansion(
        value, context, [&](std::string_view text) { out += text; },
        [&](char token) {
            switch (token) {
            case '%': out += '%'; break;
            case 'd': out += context.home.string(); break;
            case 'u': out += context.userName; break;
            case 'i': out += std::to_string(context.uid); break;
            case 'l': out += context.hostName; break;
            case 'L': out += context.hostName.substr(0, context.hostName.find('.')); break;
            // The remote host, its port, user, alias, jump host and the hash of them.
            case 'h': case 'n': case 'p': case 'r': case 'k': case 'j': case 'C': out += hostToken; break;
            default: return false; // ssh: unknown token
            }
            return true;
        });
    if (!read)
        return std::nullopt;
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

std::string globEscaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Folder entries a glob may still look at, counted in its readdir.
struct GlobBudget {
    std::size_t left = 0;
    bool exhausted = false;
};
thread_local GlobBudget* globBudget = nullptr;

void* budgetOpenDir(const char* path) { return ::opendir(path); }
void budgetCloseDir(void* folder) { ::closedir(static_cast<DIR*>(folder)); }
struct dirent* budgetReadDir(void* folder)
{
    if (globBudget && globBudget->left == 0) {
        globBudget->exhausted = true;
        return nullptr;
    }
    struct dirent* entry = ::readdir(static_cast<DIR*>(folder));
    if (entry && globBudget)
        --globBudget->left;
    return entry;
}
int budgetLstat(const char* path, struct stat* info) { return ::lstat(path, info); }
int budgetStat(const char* path, struct stat* info) { return ::stat(path, info); }

// The sorted matches of `pattern`, looking at no more entries than `budget` has left.
std::vector<std::string> boundedGlob(const std::string& pattern, int flags, GlobBudget& budget)
{
    glob_t matches {};
    matches.gl_opendir = budgetOpenDir;
    matches.gl_readdir = budgetReadDir;
    matches.gl_closedir = budgetCloseDir;
    matches.gl_lstat = budgetLstat;
    matches.gl_stat = budgetStat;
    globBudget = &budget;
    std::vector<std::string> found;
    if (::glob(pattern.c_str(), flags | GLOB_ALTDIRFUNC, nullptr, &matches) == 0)
        found.assign(matches.gl_pathv, matches.gl_pathv + matches.gl_pathc);
    globBudget = nullptr;
    ::globfree(&matches);
    return found;
}

Stamp stampFrom(const std::string& path, const struct stat& info)
{
    return {path, true, std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), std::uint64_t(info.st_size),
            std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// The folder whose entries decide what `pattern` matches first: the one
// before its first wildcard.
std::string fixedFolderOf(const std::string& pattern)
{
    const auto wild = pattern.find_first_of("*?[");
    const auto slash = pattern.rfind('/', wild == std::string::npos ? std::string::npos : wild);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : pattern.substr(0, slash);
}

// Reads one configuration (the user's or the system's) breadth first, each
// file once: a file is read at the least depth an Include reaches it by.
class Reader {
public:
    Reader(const Context& context, const Bounds& bounds, Reading& reading, std::unordered_set<std::string>& agents)
        : m_context(context), m_bounds(bounds), m_reading(reading), m_agents(agents)
    {
        m_globBudget.left = bounds.globEntries;
    }

    void readAll(const std::filesystem::path& top, bool user)
    {
        m_user = user;
        addStamp(stampOf(top.string()));
        m_queue.push_back({top.string(), 0});
        while (!m_queue.empty()) {
            auto [file, depth] = std::move(m_queue.front());
            m_queue.pop_front();
            readFile(file, depth);
        }
    }

private:
    struct Pending {
        std::string file;
        int depth;
    };

    void note(bool& once, const std::string& file, const std::string& bound)
    {
        if (once)
            return;
        once = true;
        m_reading.notes.push_back("[Sandbox] ssh configuration " + file + ": " + bound +
                                  " reached, read no further; the agents found so far are covered");
    }

    void addStamp(Stamp stamp)
    {
        if (m_stamped.insert(stamp.path).second)
            m_reading.stamps.push_back(std::move(stamp));
    }

    void readFile(const std::string& file, int depth)
    {
        if (m_files >= m_bounds.files) {
            note(m_filesNoted, file, std::to_string(m_bounds.files) + " files");
            return;
        }
        // A link is followed as ssh follows it; no FIFO or device is opened.
        auto opened = Platform::Files::openRegularFile(file, {Platform::Files::noSizeLimit, true});
        if (!opened)
            return;
        auto& regular = opened.value();
        const auto& info = regular.info();
        if (!m_seen.insert({std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)}).second)
            return; // read already, at no greater depth
        ++m_files;
        addStamp(stampFrom(file, info));
        // Read in chunks up to what is left of the budget, lines cut as they come.
        std::string carry;
        char buffer[65536];
        for (;;) {
            const std::uint64_t left = m_bounds.bytes - std::min(m_bytes, m_bounds.bytes);
            const ssize_t n = ::read(regular.descriptor(), buffer, std::size_t(std::min<std::uint64_t>(sizeof buffer, left + 1)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            const std::size_t taken = std::size_t(std::min<std::uint64_t>(std::uint64_t(n), left));
            m_bytes += taken;
            carry.append(buffer, taken);
            std::size_t begin = 0;
            for (auto end = carry.find('\n'); end != std::string::npos; end = carry.find('\n', begin)) {
                line(std::string_view(carry).substr(begin, end - begin), file, depth);
                begin = end + 1;
            }
            carry.erase(0, begin);
            if (taken < std::size_t(n)) {
                note(m_bytesNoted, file, std::to_string(m_bounds.bytes) + " bytes");
                return; // an unfinished last line is not taken
            }
        }
        if (!carry.empty())
            line(carry, file, depth);
    }

    void line(std::string_view text, const std::string& file, int depth)
    {
        // Most lines are neither: skip them before splitting.
        const auto begin = text.find_first_not_of(whitespace);
        if (begin == std::string_view::npos || text[begin] == '#')
            return;
        const auto split = splitLine(text);
        if (!split || split->arguments.empty())
            return;
        if (split->keyword == "identityagent") {
            const std::string& argument = split->arguments.front();
            if (auto path = identityAgentPath(argument, m_context); path && m_agents.insert("p" + path->string()).second)
                m_reading.agents.push_back(*path);
            if (auto pattern = identityAgentPattern(argument, m_context); pattern && m_agents.insert("g" + *pattern).second)
                m_reading.agentPatterns.push_back(*pattern);
        } else if (split->keyword == "include") {
            for (const auto& argument : split->arguments)
                include(argument, file, depth);
        }
    }

    void include(const std::string& argument, const std::string& file, int depth)
    {
        std::string pattern = argument;
        if (!m_user && !pattern.empty() && pattern.front() == '~')
            return; // ssh refuses "~" in the system's configuration
        if (pattern.empty() || (pattern.front() != '/' && pattern.front() != '~'))
            pattern = ((m_user ? m_context.home / ".ssh" : m_context.systemFolder) / pattern).string();
        // Whatever host ssh is asked for: a token that names it matches any name.
        auto expandedPattern = expanded(pattern, m_context, "*");
        if (!expandedPattern || !m_patterns.insert(*expandedPattern).second)
            return; // refused, or globbed already (from no deeper a file)
        if (depth + 1 > m_bounds.includeDepth) {
            note(m_depthNoted, file, "an Include depth of " + std::to_string(m_bounds.includeDepth));
            return;
        }
        addStamp(stampOf(fixedFolderOf(*expandedPattern)));
        for (auto& match : boundedGlob(*expandedPattern, 0, m_globBudget)) {
            addStamp(stampOf(std::filesystem::path(match).parent_path().string()));
            m_queue.push_back({std::move(match), depth + 1});
        }
        if (m_globBudget.exhausted)
            note(m_globNoted, file, std::to_string(m_bounds.globEntries) + " folder entries for Include globs");
    }

    const Context& m_context;
    const Bounds& m_bounds;
    Reading& m_reading;
    std::unordered_set<std::string>& m_agents;
    bool m_user = true;
    std::deque<Pending> m_queue;
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_seen;
    std::unordered_set<std::string> m_patterns;
    std::unordered_set<std::string> m_stamped;
    GlobBudget m_globBudget;
    int m_files = 0;
    std::uint64_t m_bytes = 0;
    bool m_filesNoted = false, m_bytesNoted = false, m_depthNoted = false, m_globNoted = false;
};

std::mutex systemConfigurationMutex;
std::optional<std::filesystem::path> systemConfigurationForTesting;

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
    std::lock_guard lock(systemConfigurationMutex);
    if (systemConfigurationForTesting) {
        context.systemConfig = *systemConfigurationForTesting;
        context.systemFolder = systemConfigurationForTesting->parent_path();
    }
    return context;
}

void setSystemConfigurationForTesting(std::optional<std::filesystem::path> file)
{
    std::lock_guard lock(systemConfigurationMutex);
    systemConfigurationForTesting = std::move(file);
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

std::optional<std::string> identityAgentPattern(const std::string& argument, const Context& context)
{
    if (argument.empty() || argument == "none" || argument == "SSH_AUTH_SOCK" ||
        (argument.front() == '$' && (argument.size() < 2 || argument[1] != '{')))
        return std::nullopt; // no agent, SSH_AUTH_SOCK's own, or a variable's value taken as it is
    auto split = tildeSplit(argument, context);
    if (!split)
        return std::nullopt;
    std::string out = globEscaped(split->first);
    bool wildcard = false;
    const bool read = scanExpansion(
        split->second, context, [&](std::string_view text) { out += globEscaped(text); },
        [&](char token) {
            switch (token) {
            case '%': out += '%'; break;
            case 'd': out += globEscaped(context.home.string()); break;
            // The connection's host, port, users, alias, jump host and their
            // hash, and this machine's name, which may have changed.
            case 'h': case 'n': case 'p': case 'r': case 'k': case 'j': case 'C':
            case 'u': case 'i': case 'l': case 'L':
                if (out.empty() || out.back() != '*')
                    out += '*';
                wildcard = true;
                break;
            default: return false;
            }
            return true;
        });
    if (!read)
        return std::nullopt;
    if (!wildcard || out.empty() || out.front() != '/')
        return std::nullopt;
    return out;
}

std::vector<std::filesystem::path> socketsMatching(const std::vector<std::string>& patterns, std::size_t maxEntries,
                                                   std::string* stoppedAt)
{
    GlobBudget budget;
    budget.left = maxEntries;
    std::vector<std::filesystem::path> sockets;
    for (const auto& pattern : patterns) {
        // A wildcard stands for names that may begin with a full stop.
        for (auto& match : boundedGlob(pattern, GLOB_PERIOD, budget)) {
            struct stat info {};
            if (::stat(match.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
                sockets.emplace_back(std::move(match));
        }
        if (budget.exhausted) {
            if (stoppedAt)
                *stoppedAt = pattern;
            break;
        }
    }
    return sockets;
}

Stamp stampOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {path, false};
    return stampFrom(path, info);
}

Reading read(const Context& context, const Bounds& bounds)
{
    Reading reading;
    std::unordered_set<std::string> agents;
    // Each with a budget of its own: many files of the user's cost nothing of the system's.
    Reader(context, bounds, reading, agents).readAll(context.userConfig, true);
    Reader(context, bounds, reading, agents).readAll(context.systemConfig, false);
    return reading;
}

bool isCurrent(const Reading& reading)
{
    return std::all_of(reading.stamps.begin(), reading.stamps.end(),
                       [](const Stamp& stamp) { return stampOf(stamp.path) == stamp; });
}

std::vector<std::filesystem::path> identityAgentPaths(const Context& context)
{
    return read(context).agents;
}

} // namespace Platform::Sandbox::SshConfiguration
