#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Platform::Privacy {

// What the application may use, as the desktop reports it. Linux has no
// per-application consent and never prompts; each answer is what is usable now.
enum class Resource { microphone, camera, calendar, reminders, contacts, bluetooth, location, accessibility };
enum class Access { granted, denied, notDetermined };

class Backend {
public:
    virtual ~Backend() = default;
    virtual Access access(Resource resource) const = 0;
    // Opens the desktop's settings for the pane named in `link`; false when
    // no settings application is known for it.
    virtual bool openSettings(Resource resource, const std::string& link) = 0;
};

// Device nodes and system folders the system backend looks at; tests point
// them at a fake tree.
struct SystemPaths {
    std::string dev = "/dev";
    std::string sysClass = "/sys/class";
};

class SystemBackend final : public Backend {
public:
    explicit SystemBackend(SystemPaths paths = {});
    Access access(Resource resource) const override;
    bool openSettings(Resource resource, const std::string& link) override;

    // The settings program and its arguments for a resource on this desktop,
    // or an empty list when none is known.
    static std::vector<std::string> settingsCommand(Resource resource, const std::string& desktop,
                                                    const std::function<bool(const std::string&)>& programExists);

private:
    SystemPaths m_paths;
};

} // namespace Platform::Privacy
