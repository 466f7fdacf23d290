#include "Halvana_Tessaro/App/TessaroApplication.h"

#include "Halvana_Tessaro/App/TessaroAppDelegate.h"
#include "Halvana_Tessaro/App/TessaroProcessServices.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Log/Logi.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchPanel.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginAssetStore.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Log/PlatformLog.h"
#include "Platform/Memory/MemoryRelease.h"
#include "Platform/Paths/Paths.h"
#include "Platform/Sandbox/BubblewrapProfile.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallConfirmationWindow.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginImage.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
#include "Platform/Screens/QtScreenProvider.h"
#include "Platform/SingleInstance/SingleInstance.h"
#include "Platform/Text/QtTextMeasurer.h"

#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageManager.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

#include <fcntl.h>

#include <sys/socket.h>
#include <unistd.h>
#include <QFileInfo>
#include <QQmlEngine>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tessaro_NotchSurfacePlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_NotchPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_RendererPlugin)
Q_IMPORT_QML_PLUGIN(HalvanaPlatformPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_PluginPackagesPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MotionPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_SettingsWindowPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MusicPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_DocumentationPlugin)

#ifndef HALVANA_APP_VERSION
#define HALVANA_APP_VERSION ""
#endif

std::optional<QString> pluginPackageToOpen(const QStringList& paths)
{
    for (const QString& path : paths) {
        QString trimmed = path;
        while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
            trimmed.chop(1); // a package is a folder: "Timer.halvanaplugin/"
        if (QFileInfo(trimmed).suffix().compare(QLatin1String("halvanaplugin"), Qt::CaseInsensitive) == 0)
            return path;
    }
    if (!paths.isEmpty())
        return paths.front();
    return std::nullopt;
}

namespace {
int terminationSignalWriteFd = -1;
int terminationWatchdogWriteFd = -1;
} // namespace

// The quit itself runs on the main thread, which may be busy for a long time
// (a hostile peer, a stall): a thread of its own ends the process if it has
// not ended by the deadline.
void tessaroQuitOnTerminationSignals(QCoreApplication& app, std::chrono::milliseconds deadline)
{
    int fds[2];
    int watchdog[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return;
    if (::pipe2(watchdog, O_CLOEXEC) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    terminationSignalWriteFd = fds[1];
    terminationWatchdogWriteFd = watchdog[1];
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::thread([fd = watchdog[0], deadline] {
        unsigned char sig = 0;
        ssize_t n;
        while ((n = ::read(fd, &sig, 1)) < 0 && errno == EINTR) {
        }
        if (n != 1)
            return;
        std::this_thread::sleep_for(deadline);
        std::fprintf(stdout, "[Halvana Tessaro] still running %lld ms after signal %d: ending now\n",
                     static_cast<long long>(deadline.count()), int(sig));
        std::fflush(stdout);
        ::_exit(128 + sig);
    }).detach();
    struct sigaction action {};
    action.sa_handler = [](int sig) {
        const unsigned char byte = static_cast<unsigned char>(sig);
        [[maybe_unused]] ssize_t n = ::write(terminationSignalWriteFd, &byte, 1);
        n = ::write(terminationWatchdogWriteFd, &byte, 1);
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

namespace {
const char* const usageText = "Usage: halvana-tessaro [PACKAGE.halvanaplugin ...]\n"
                              "Shows the notch panel at the top centre of the screen. A plug-in package folder\n"
                              "given opens its install confirmation, in the running instance when there is one.\n"
                              "\n"
                              "Options:\n"
                              "  --open-extension-settings BUNDLE-ID  open an extension's settings window in the\n"
                              "                                       running instance\n"
                              "  -h, --help                           show this help and exit\n"
                              "  --version                            show the version and exit\n";
} // namespace

std::optional<std::string> tessaroInformationRequest(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return usageText;
        if (argument == QLatin1String("--version"))
            return std::string("Halvana Tessaro ") + HALVANA_APP_VERSION + "\n";
    }
    return std::nullopt;
}

std::optional<std::string> tessaroUsageError(const QStringList& arguments)
{
    const auto refused = [](const QString& why) { return "halvana-tessaro: " + why.toStdString() + "\n" + usageText; };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--open-extension-settings")) {
            if (i != 0 || arguments.size() != 2)
                return refused(QStringLiteral("--open-extension-settings takes one bundle identifier and nothing else"));
            return std::nullopt;
        }
        if (argument == QLatin1String("--list-extensions") && arguments.size() == 1)
            return std::nullopt;
        if (argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("--help") && argument != QLatin1String("-h") &&
            argument != QLatin1String("--version"))
            return refused(QStringLiteral("unknown option '%1'").arg(argument));
    }
    return std::nullopt;
}

int runTessaroApplication(int argc, char** argv)
{
    // Answered before anything starts: no display, no instance, no log.
    {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        if (const auto text = tessaroInformationRequest(arguments)) {
            std::fputs(text->c_str(), stdout);
            return 0;
        }
        if (const auto text = tessaroUsageError(arguments)) {
            std::fputs(text->c_str(), stderr);
            return 2;
        }
    }
    if (argc == 2 && QByteArray(argv[1]) == "--list-extensions")
        return tessaroListExtensions(argc, argv);
    // The notch panel is an X11 window; on Wayland it runs through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    TessaroNotchPanel::prepareSoftwareRendering();
    Platform::MemoryRelease::prepareAllocator();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvana Tessaro"));
    QApplication::setOrganizationName(QStringLiteral("Halvana"));
    QApplication::setApplicationVersion(QStringLiteral(HALVANA_APP_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    tessaroQuitOnTerminationSignals(app, tessaroTerminationDeadline);

    // The one sink of the process's log lines: the console and the log file.
    TessaroLogSinkInstallation log(std::make_shared<TessaroStandardLogSink>(Logi::standardFolder()));
    // What the defaults refuse or set aside goes to the application's log.
    Platform::DefaultsStore::setReporter([](const std::string& line) { logConsoleAndFile("", line); });
    // The platform layer's own lines go to the console under the application's name, its notices to the file too.
    Platform::setLogHook([](std::string_view line, Platform::LogReach reach) {
        tessaroLog(reach == Platform::LogReach::consoleAndFile ? TessaroLogTarget::consoleAndFile : TessaroLogTarget::console,
                   "[Halvana Tessaro]" + std::string(line));
    });

    QStringList opened;
    // For developers: opens an extension's settings window in the running instance.
    if (argc == 3 && QByteArray(argv[1]) == "--open-extension-settings")
        opened << QLatin1String(TessaroAppDelegate::extensionSettingsRequestPrefix) + QString::fromLocal8Bit(argv[2]);
    else
        for (int i = 1; i < argc; ++i)
            opened << QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath();

    Platform::SingleInstance instance;
    if (instance.start(opened) == Platform::SingleInstance::Role::secondary) {
        // The running instance takes the files; started for nothing, the
        // user learns why no second notch came.
        if (opened.isEmpty()) {
            std::fputs(tessaroAlreadyRunningText, stdout);
            std::fflush(stdout);
        }
        return 0;
    }

    Platform::installQtScreenProvider();
    Platform::installQtTextMeasurer();
    // The agents the ssh configuration names, read off the main thread before the first sandboxed launch asks.
    Platform::Sandbox::primeSessionSecrets(QDir::homePath().toStdString());

    // The plug-in runtime of the process (kept for its life: work of other
    // threads may still come back at exit) and the services built over it,
    // handed to what uses them. They outlive the engine, the delegate and
    // every window, which end in the reverse order of their making below.
    Platform::DefaultsStore& defaults = Platform::DefaultsStore::standard();
    auto& runtime = *new TessaroProcessRuntime(defaults, Platform::Scheduler::main());
    HalvanaJSONPluginRuntime& plugins = runtime.plugins;
    TessaroProcessServices services(runtime, defaults);
    // What the plug-in views read and where their taps go; it outlives the engine.
    HalvanaJSONPluginRendererServices rendererServices(runtime.scheduler);
    rendererServices.attach(plugins.manager());
    rendererServices.setAssets(&plugins.assets());
    rendererServices.setLakes(&plugins.lakes());
    rendererServices.setNotch(&plugins.notch());
    rendererServices.followAppearance(services.appearance);

    QQmlEngine engine;
    // The own modules are compiled in; their qmldir files lie in the resources
    // (Qt 6.4 does not look there by itself).
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // An installed program imports the kit's modules from beside it, a build from the build tree.
    engine.addImportPath(Platform::Paths::qmlImportFolder(QStringLiteral(HALVANA_QML_INSTALL_DIR), QStringLiteral(HALVANA_QML_BUILD_DIR)));
    HalvanaJSONPluginRendererServices::install(engine, rendererServices);
    services.install(engine);
    installHalvanaJSONPluginImageProviders(engine);
    services.confirmation.setEngine(&engine);

    TessaroAppDelegate delegate(engine, services);
    // The files of one later start are one list: only its first package is opened.
    QObject::connect(&instance, &Platform::SingleInstance::messagesReceived, &delegate,
                     [&delegate](const QStringList& paths) { delegate.openFiles(paths); });
    // Launching has finished once the event loop runs.
    QTimer::singleShot(0, &delegate, [&delegate, opened] {
        delegate.applicationDidFinishLaunching();
        if (!opened.isEmpty())
            delegate.openFiles(opened);
    });
    // Every launched plug-in ends with the application (a crash ends them
    // through bubblewrap's --die-with-parent).
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&services, &delegate] {
        services.packages().stopAllPlugins();
        delegate.stopExtensions();
    });
    const int code = app.exec();
    return code;
}
