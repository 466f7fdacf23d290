#pragma once

#include "Platform/Dispatch/Scheduler.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QQuickWindow;

// Software GL builds a program the first time a material draws with a new
// state, which froze a newcomer's first sneak peeks (100-200 ms with empty
// shader caches). Drawing them ahead in the panel kept their caches resident
// at idle; instead, once per start and a while after the panel's first frame,
// a short-lived process draws them unseen and exits, and the shader caches on
// disk keep the programs for this process to load. A stamp in the
// application's cache folder (the program's version and the GL driver) keeps
// it from running again.
// Main thread only.
class TessaroShaderCacheFill : public QObject {
    Q_OBJECT
public:
    // Starts the drawing process without waiting for it; `ended` gets its
    // exit status, or the signal that ended it (`bySignal`), on any thread.
    class Launcher {
    public:
        virtual ~Launcher() = default;
        // A description of the failure when it could not start.
        virtual std::optional<std::string> start(const std::string& program, const std::vector<std::string>& arguments,
                                                 std::function<void(int status, bool bySignal)> ended) = 0;
    };
    struct Services {
        Launcher& launcher;
        Platform::Scheduler& scheduler;
        // The drawing program.
        std::string program;
        // Says for which program version and driver the caches were filled.
        std::filesystem::path stamp;
        std::string version;
    };
    // After the first frame: the panel's own start-up drawing and its
    // warm-up come first.
    static constexpr Platform::Duration delay = Platform::seconds(2.0);

    explicit TessaroShaderCacheFill(const Services& services, QObject* parent = nullptr);
    ~TessaroShaderCacheFill() override;

    // Reads the driver and the window's GL configuration at its first frame,
    // then decides; only the first window of a start is followed.
    void follow(QQuickWindow& window);
    // The driver as GL names it ("renderer; version"), empty when the window
    // does not draw with OpenGL, and the window's configuration as the
    // drawing program's arguments: the decision after `delay`.
    void driverKnown(const std::string& driver, const std::vector<std::string>& surface = {});

    static std::string stampText(const std::string& version, const std::string& driver);

    enum class State { waiting, skipped, running, filled, failed };
    State state() const { return m_state; }

signals:
    void finished();

private:
    void decide();
    void ended(int status, bool bySignal);
    void end(State state);

    Launcher& m_launcher;
    Platform::Scheduler& m_scheduler;
    std::string m_program;
    std::filesystem::path m_stamp;
    std::string m_version;
    std::string m_driver;
    std::vector<std::string> m_surface;
    bool m_following = false;
    State m_state = State::waiting;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Through Platform's process launcher: unsandboxed, at the lowest priority,
// with no session bus to reach.
class TessaroShaderCacheProcessLauncher final : public TessaroShaderCacheFill::Launcher {
public:
    std::optional<std::string> start(const std::string& program, const std::vector<std::string>& arguments,
                                     std::function<void(int status, bool bySignal)> ended) override;
};

// The drawing program beside the running one, else the build's.
std::string tessaroShaderCacheProgram();
// The stamp in the application's cache folder.
std::filesystem::path tessaroShaderCacheStamp();
