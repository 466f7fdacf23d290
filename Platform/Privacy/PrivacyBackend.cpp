/*
 * Answers which resources are usable right now by looking at device nodes, a sysfs folder and the
 * environment, and opens the desktop's settings program for a resource. Nothing is cached, so each
 * query sees the current state. Opening settings goes through settingsCommand, which picks a
 * command from the desktop name and a lookup for programs, both passed in, so the choice can be
 * tested without a real desktop.
 */
#include "Platform/Privacy/PrivacyBackend.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace Platform::Privacy {
namespace {

// True at the first entry whose name has the prefix and suffix and which this process may both
// read and write. An empty suffix matches any ending, and a folder that cannot be listed counts as
// having nothing usable.
bool anyUsable(const std::filesystem::path& folder, const std::string& prefix, const std::string& suffix)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    if (error)
        return false;
    for (; it != end; it.increment(error)) {
        if (error)
            return false;
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        if (!suffix.empty() && (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0))
            continue;
        if (::access(it->path().c_str(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

// A folder that is missing or unreadable sets error and so counts as empty.
bool folderHasEntries(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    return !error && it != std::filesystem::directory_iterator();
}

// An unset variable and an empty one both come back as an empty string.
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

SystemBackend::SystemBackend(SystemPaths paths) : m_paths(std::move(paths)) {}

Access SystemBackend::access(Resource resource) const
{
    const std::filesystem::path dev(m_paths.dev);
    switch (resource) {
    // ALSA names end in c for capture and p for playback: pcmC0D0c can grant the microphone,
    // pcmC0D0p cannot.
    case Resource::microphone: return anyUsable(dev / "snd", "pcmC", "c") ? Access::granted : Access::denied;
    case Resource::camera: return anyUsable(dev, "video", "") ? Access::granted : Access::denied;
    case Resource::bluetooth:
        return folderHasEntries(std::filesystem::path(m_paths.sysClass) / "bluetooth") ? Access::granted : Access::denied;
    case Resource::calendar:
    case Resource::reminders:
    case Resource::contacts:
    case Resource::location:
        // No system store or location service the application could use.
        return Access::denied;
    case Resource::accessibility:
        // On X11 every client may observe and drive other windows.
        return environment("DISPLAY").empty() ? Access::notDetermined : Access::granted;
    }
    return Access::denied;
}

std::vector<std::string> SystemBackend::settingsCommand(Resource resource, const std::string& desktop,
                                                        const std::function<bool(const std::string&)>& programExists)
{
    // A substring test, because XDG_CURRENT_DESKTOP may hold a list such as "ubuntu:GNOME". The
    // program must exist too, otherwise the search goes on to the next desktop.
    if (desktop.find("GNOME") != std::string::npos && programExists("gnome-control-center")) {
        // Stays in force for the resources without a case below, such as contacts or calendar.
        std::string panel = "privacy";
        switch (resource) {
        case Resource::microphone: panel = "microphone"; break;
        case Resource::camera: panel = "camera"; break;
        case Resource::bluetooth: panel = "bluetooth"; break;
        case Resource::location: panel = "location"; break;
        default: break;
        }
        return {"gnome-control-center", panel};
    }
    if (desktop.find("KDE") != std::string::npos && programExists("systemsettings"))
        return {"systemsettings"};
    return {};
}

bool SystemBackend::openSettings(Resource resource, const std::string& link)
{
    (void)link; // the pane names of the link have no meaning on this desktop
    auto exists = [](const std::string& program) {
        return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
    };
    const auto command = settingsCommand(resource, environment("XDG_CURRENT_DESKTOP"), exists);
    if (command.empty())
        return false;
    QStringList arguments;
    // Starts at 1 because element 0 is the program itself.
    for (std::size_t i = 1; i < command.size(); ++i)
        arguments << QString::fromStdString(command[i]);
    // The settings program runs on its own and outlives this process; the result only tells
    // whether it was started.
    return QProcess::startDetached(QString::fromStdString(command[0]), arguments);
}

} // namespace Platform::Privacy
