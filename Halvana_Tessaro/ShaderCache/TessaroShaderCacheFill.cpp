/*
 * Decides whether the shader caches on disk still need filling for this program version and GL
 * driver, and if so runs the drawing program in a process of its own. The followed window's first
 * frame yields the driver and buffer configuration on the render thread; from there control passes
 * through the scheduler to driverKnown, the delayed decide and, when the process exits, ended.
 * m_state and m_driver let each of these steps happen once. The stamp is written only after exit
 * status 0, so a failed run is tried again at a later start.
 */
#include "Halvana_Tessaro/ShaderCache/TessaroShaderCacheFill.h"

#include "Halvana_Tessaro/Log/TessaroLogSink.h"
#include "Platform/Files/BoundedFileRead.h"
#include "Platform/Sandbox/ProcessLauncher.h"
#include "Platform/Screens/ScreenConversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSurfaceFormat>

extern char** environ;

namespace {

void logLine(const std::string& line) { tessaroLog(TessaroLogTarget::consoleAndFile, "[Halvana Tessaro] " + line); }

struct Surface {
    std::string driver;
    std::vector<std::string> arguments;
};

// On the render thread, with the window's context current: the driver, and
// what the programs' variants depend on (the context's version and profile,
// which pick the shaders' language; the window's buffers as they came).
Surface currentSurface()
{
    // Without a current context the Surface stays empty, and driverKnown takes an empty driver as
    // not OpenGL.
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return {};
    QOpenGLFunctions* gl = context->functions();
    auto text = [gl](GLenum name) {
        // glGetString gives null on an error, and a std::string must not be built from null.
        const auto* s = reinterpret_cast<const char*>(gl->glGetString(name));
        return std::string(s ? s : "");
    };
    const std::string renderer = text(GL_RENDERER);
    if (renderer.empty())
        return {};
    auto bits = [gl](GLenum name) {
        // Starts at 0, so a query that GL rejects still gives a usable argument.
        GLint value = 0;
        gl->glGetIntegerv(name, &value);
        return std::to_string(value);
    };
    const QSurfaceFormat format = context->format();
    const char* profile = format.profile() == QSurfaceFormat::CoreProfile            ? "core"
                          : format.profile() == QSurfaceFormat::CompatibilityProfile ? "compatibility"
                                                                                     : "none";
    // Each option and its value are separate arguments: a 4.5 core context begins with "--gl",
    // "4.5", "--profile", "core".
    return {renderer + "; " + text(GL_VERSION),
            {"--gl", std::to_string(format.majorVersion()) + "." + std::to_string(format.minorVersion()), "--profile",
             profile, "--alpha", bits(GL_ALPHA_BITS), "--depth", bits(GL_DEPTH_BITS), "--stencil", bits(GL_STENCIL_BITS),
             "--samples", bits(GL_SAMPLES)}};
}

} // namespace

TessaroShaderCacheFill::TessaroShaderCacheFill(const Services& services, QObject* parent)
    : QObject(parent), m_launcher(services.launcher), m_scheduler(services.scheduler), m_program(services.program),
      m_stamp(services.stamp), m_version(services.version)
{
}

TessaroShaderCacheFill::~TessaroShaderCacheFill() { *m_alive = false; }

// decide compares this text whole, so a new version or a new driver string each cause another
// fill. Version 1.2 and driver "R; 4.5" give the two lines "version 1.2" and "driver R; 4.5", each
// with its line feed.
std::string TessaroShaderCacheFill::stampText(const std::string& version, const std::string& driver)
{
    return "version " + version + "\ndriver " + driver + "\n";
}

void TessaroShaderCacheFill::follow(QQuickWindow& window)
{
    if (std::exchange(m_following, true))
        return;
    std::weak_ptr<bool> alive = m_alive;
    // Captured by reference on its own, so that the render thread posts without reading through
    // this; the object is touched only after the alive check in the posted task.
    Platform::Scheduler& scheduler = m_scheduler;
    // The direct connection runs the lambda on the render thread, where the GL context is current;
    // a queued one would run where there is none. Single shot drops it after the first frame.
    connect(
        &window, &QQuickWindow::beforeRendering, this,
        [this, alive, &scheduler] {
            // currentSurface runs in the capture, still on the render thread; only its strings
            // travel with the task.
            scheduler.post([this, alive, surface = currentSurface()] {
                if (!alive.expired())
                    driverKnown(surface.driver, surface.arguments);
            });
        },
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
}

void TessaroShaderCacheFill::driverKnown(const std::string& driver, const std::vector<std::string>& surface)
{
    // The state stays waiting during the delay, so a driver already noted is what keeps a second
    // report from scheduling a second decision.
    if (m_state != State::waiting || !m_driver.empty())
        return;
    if (driver.empty()) {
        end(State::skipped); // not OpenGL: no shader caches to fill
        return;
    }
    m_driver = driver;
    m_surface = surface;
    std::weak_ptr<bool> alive = m_alive;
    m_scheduler.schedule(delay, [this, alive] {
        if (!alive.expired())
            decide();
    });
}

void TessaroShaderCacheFill::decide()
{
    // A stamp that is missing or cannot be read counts as no match and leads to a fill.
    const auto stamp = Platform::Files::readRegularFile(m_stamp.string(), 4096);
    if (stamp && stamp.value() == stampText(m_version, m_driver)) {
        end(State::skipped);
        return;
    }
    // Set before the start, because ended ignores a report that arrives in any other state.
    m_state = State::running;
    std::weak_ptr<bool> alive = m_alive;
    Platform::Scheduler& scheduler = m_scheduler;
    const auto failure = m_launcher.start(m_program, m_surface, [this, alive, &scheduler](int status, bool bySignal) {
        // The launcher may report on any thread; the post brings the result back before any member
        // is touched.
        scheduler.post([this, alive, status, bySignal] {
            if (!alive.expired())
                ended(status, bySignal);
        });
    });
    if (failure) {
        logLine("shader cache fill did not start: " + *failure);
        end(State::failed);
    }
}

void TessaroShaderCacheFill::ended(int status, bool bySignal)
{
    if (m_state != State::running)
        return;
    // The drawing program's own outcomes count as failures here too: 2 for not OpenGL, 3 for no
    // frames, 4 for a failed scene. None of them leaves a new stamp.
    if (status != 0 || bySignal) {
        logLine("shader cache fill " + Platform::Sandbox::processEndText(status, bySignal));
        end(State::failed);
        return;
    }
    const QString path = QString::fromStdString(m_stamp.string());
    // QSaveFile does not create folders, and the cache folder may not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Writes to a temporary file that replaces the stamp at commit, so a write cut short never
    // leaves half a stamp.
    QSaveFile file(path);
    const std::string text = stampText(m_version, m_driver);
    // A failed write is only logged: the caches are filled all the same, and the next start finds
    // no matching stamp and runs again.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
        logLine("shader cache fill: the stamp could not be written to " + m_stamp.string());
    end(State::filled);
}

void TessaroShaderCacheFill::end(State state)
{
    // Set before the signal, so that a slot reading state() sees the final one.
    m_state = state;
    emit finished();
}

std::optional<std::string> TessaroShaderCacheProcessLauncher::start(const std::string& program,
                                                                     const std::vector<std::string>& arguments,
                                                                     std::function<void(int status, bool bySignal)> ended)
{
    Platform::Sandbox::LaunchRequest request;
    request.program = program;
    request.arguments = arguments;
    request.workingDirectory = "/";
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        // Splits at the first equals sign, so "A=b=c" gives A the value "b=c"; entries without a
        // name are left out.
        if (const auto at = entry.find('='); at != std::string::npos && at > 0)
            request.environment[entry.substr(0, at)] = entry.substr(at + 1);
    }
    // Qt's accessibility bridge would join the session bus: an address that
    // cannot be reached (unset, libdbus would start a bus of its own).
    request.environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent";
    request.environment.erase("AT_SPI_BUS_ADDRESS");
    // Its screen is the offscreen platform's, which has no connector name:
    // the notches declared for the program's screens would only be reported
    // again as naming no screen.
    request.environment.erase(Platform::notchOverrideVariable);
    request.niceness = 19;
    auto launched = Platform::Sandbox::launch(request, [](pid_t) {}, [](pid_t) {});
    if (auto* error = std::get_if<std::string>(&launched))
        return *error;
    auto process = std::get<std::shared_ptr<Platform::Sandbox::Process>>(std::move(launched));
    // The handler reaches us only while the process is held: it holds itself
    // until it ends.
    auto held = std::make_shared<std::shared_ptr<Platform::Sandbox::Process>>(process);
    process->setTerminationHandler([held, ended = std::move(ended)](Platform::Sandbox::Process& p) {
        // The status is read before the reset, which may drop the last reference to the process.
        // The reset also breaks the cycle of process, handler and held pointer.
        ended(p.terminationStatus(), p.endedBySignal());
        held->reset();
    });
    return std::nullopt;
}

std::string tessaroShaderCacheProgram()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("halvana-tessaro-shader-cache"));
#ifdef HALVANA_SHADER_CACHE_BUILD_PROGRAM
    // The build's program is used only when no executable lies beside this one; without the macro
    // the path is returned unchecked.
    if (!QFileInfo(beside).isExecutable())
        return HALVANA_SHADER_CACHE_BUILD_PROGRAM;
#endif
    return beside.toStdString();
}

std::filesystem::path tessaroShaderCacheStamp()
{
    return std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::CacheLocation).toStdString()) /
           "shader-cache-filled";
}
