// A sample extension. Started by hand, it turns its activity on with the time
// as its state and updates it every second ("--close" ends the activity;
// SIGTERM or SIGINT end it too before the process exits). Started by the
// application with a channel, it draws its scenes for the notch.
#include "HalvanaKit/ExtensionKit/HalvanaActivityPoster.h"
#include "HalvanaKit/ExtensionKit/Scenes/HalvanaExtensionSceneServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

HalvanaActivityBytes timeState()
{
    const QByteArray json = "{\"time\":\"" + QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")).toUtf8() + "\"}";
    return HalvanaActivityBytes(json.begin(), json.end());
}

int serveScenes(int argc, char** argv, int channel)
{
    HalvanaExtensionSceneServer::prepareHostedProcess();
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
#ifdef HALVANA_QML_BUILD_DIR
    engine.addImportPath(QStringLiteral(HALVANA_QML_BUILD_DIR));
#endif
    // The declaration lies in the bundle's Resources, beside the bin folder.
    const QString qml = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../Resources/ClockExtension.qml"));
    // What the settings scene's switch sets and the other scenes show: one
    // process serves them all.
    QQmlPropertyMap preferences;
    preferences.insert(QStringLiteral("showsSeconds"), true);
    engine.rootContext()->setContextProperty(QStringLiteral("clockPreferences"), &preferences);
    HalvanaExtensionSceneServer server(channel, engine, QUrl::fromLocalFile(QDir::cleanPath(qml)));
    if (!server.start())
        return 1;
    QObject::connect(&server, &HalvanaExtensionSceneServer::channelClosed, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [&] {
        if (stopRequested)
            app.quit();
    });
    stop.start(100);
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (const int channel = HalvanaExtensionSceneServer::hostChannelDescriptor(); channel >= 0)
        return serveScenes(argc, argv, channel);
    QCoreApplication app(argc, argv);
    const std::string bundle = HalvanaActivityPoster::mainBundleIdentifier();
    if (bundle.empty()) {
        std::fprintf(stderr, "halvana-clock-extension: no bundle identifier (run it from its bundle)\n");
        return 1;
    }
    if (app.arguments().contains(QStringLiteral("--close"))) {
        HalvanaActivityPoster::closeActivity(bundle);
        HalvanaActivityPoster::closeActivity(bundle, std::string("alarm"));
        return 0;
    }
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    std::signal(SIGINT, [](int) { stopRequested = 1; });

    HalvanaActivityPoster::setActivityActive(true, bundle, std::nullopt, std::string("Clock"), LiveActivityPriority::normal,
                                             true, LiveActivitySize::normal, timeState());
    // "--alarm": a second, quieter activity, which the notch shows in its extra capsule.
    const bool alarm = app.arguments().contains(QStringLiteral("--alarm"));
    if (alarm)
        HalvanaActivityPoster::setActivityActive(true, bundle, std::string("alarm"), std::string("Alarm"),
                                                 LiveActivityPriority::low, false, LiveActivitySize::small);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        HalvanaActivityPoster::updateActivityState(bundle, std::nullopt, timeState(), false);
    });
    tick.start(1000);
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [&] {
        if (stopRequested) {
            HalvanaActivityPoster::closeActivity(bundle);
            if (alarm)
                HalvanaActivityPoster::closeActivity(bundle, std::string("alarm"));
            app.quit();
        }
    });
    stop.start(100);
    return app.exec();
}
