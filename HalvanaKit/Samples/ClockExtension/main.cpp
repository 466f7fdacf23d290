// A sample extension: turns its activity on with the time as its state and
// updates it every second; "--close" ends the activity. SIGTERM or SIGINT
// ends it too before the process exits.
#include "HalvanaKit/ExtensionKit/HalvanaActivityPoster.h"

#include <QCoreApplication>
#include <QDateTime>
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string bundle = HalvanaActivityPoster::mainBundleIdentifier();
    if (bundle.empty()) {
        std::fprintf(stderr, "halvana-clock-extension: no bundle identifier (run it from its bundle)\n");
        return 1;
    }
    if (app.arguments().contains(QStringLiteral("--close"))) {
        HalvanaActivityPoster::closeActivity(bundle);
        return 0;
    }
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    std::signal(SIGINT, [](int) { stopRequested = 1; });

    HalvanaActivityPoster::setActivityActive(true, bundle, std::nullopt, std::string("Clock"), LiveActivityPriority::normal,
                                             true, LiveActivitySize::normal, timeState());
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        HalvanaActivityPoster::updateActivityState(bundle, std::nullopt, timeState(), false);
    });
    tick.start(1000);
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [&] {
        if (stopRequested) {
            HalvanaActivityPoster::closeActivity(bundle);
            app.quit();
        }
    });
    stop.start(100);
    return app.exec();
}
