// Takes the music screenshots on an X display with a compositor while a real
// player plays: the compact activity, the sneak peek, the expanded player in
// the lake, and the extra capsule's music tile (a stand-in plug-in's
// high-priority activity owns the notch meanwhile).
//   music-shots <output folder>
#include "Halvana_Tessaro/App/TessaroAppDelegate.h"
#include "Halvana_Tessaro/App/TessaroProcessServices.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Screens/QtScreenProvider.h"
#include "Platform/Symbols/SymbolImageProvider.h"
#include "Platform/Text/QtTextMeasurer.h"
#include "tests/support/ShotSupport.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlEngine>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <unistd.h>

#include <functional>
#include <iostream>
#include <vector>

namespace {

// Fills its window with a gradient from corner to corner. The size is read at each paint, so the
// gradient fits whatever size the window is given.
class Backdrop : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(38, 98, 178));
        g.setColorAt(1, QColor(240, 176, 70));
        p.fillRect(QRect(0, 0, width(), height()), g);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication is constructed, because Qt chooses its platform plug-in
    // there. It also replaces a value already set in the environment.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvana Tessaro"));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // Creates missing parent folders too, and an existing folder is fine.
    QDir().mkpath(out);

    Backdrop backdrop;
    ShotSupport::coverScreen(backdrop);

    // The plug-in views read the manager's records, as in the application.
    ShotSupport::Stage stage(HALVANA_QML_BUILD_DIR);
    TessaroProcessServices& services = stage.services;
    QQmlEngine& engine = stage.engine;
    // Built from the stage's engine and services, so it is declared after the stage and destroyed
    // before it.
    TessaroAppDelegate delegate(engine, services);
    ShotSupport::DemoPlugins demo;
    const HalvanaJSONPluginClientContext client = ShotSupport::demoClient();
    // Decodes the JSON and hands the command to the manager in the demo client's name. A command
    // that fails to decode is only reported on stderr: the steps go on, and the pictures after it
    // are taken without its activity.
    auto send = [&](const std::string& json) {
        if (auto command = HalvanaJSONPluginValidator::decodeCommand(json))
            services.plugins.manager().handleCommand(command.value(), client);
        else
            std::cerr << "command rejected" << std::endl;
    };
    auto shot = [&](const QString& name, int w, int h) {
        ShotSupport::saveTopCentre(out + QLatin1Char('/') + name + QStringLiteral(".png"), w, h);
        std::cout << "saved " << name.toStdString() << std::endl;
    };

    // Null until the first step has launched the application. The later steps read it through the
    // reference they capture, so the launch has to stay first in the list.
    TessaroNotchModel* model = nullptr;
    ShotSupport::Steps steps;
    steps.push_back({300, [&] {
        delegate.applicationDidFinishLaunching();
        model = &delegate.model();
        // The plug-ins are attached and the client is connected during launch, well before the
        // step that sends a command for that client.
        services.plugins.attachInstalledPlugins(&demo);
        services.plugins.manager().clientDidConnect(client);
    }});
    steps.push_back({6000, [&] { shot(QStringLiteral("music-compact"), 420, 70); }});
    // Presenting and saving are separate steps, which leaves room for the opening in between. The
    // saving step also closes the notch, so the next picture does not begin with this one still
    // open.
    steps.push_back({100, [&] { model->presentSneakPeek(); }});
    steps.push_back({1500, [&] { shot(QStringLiteral("music-sneak-peek"), 420, 100); model->close(false); }});
    steps.push_back({1200, [&] { model->presentMusicLake(); }});
    steps.push_back({3500, [&] { shot(QStringLiteral("music-expanded-player"), 560, 240); model->close(false); }});
    steps.push_back({1500, [&] {
        // Both times are taken when this step runs, not when the list is built. The timer
        // therefore spans 300 s, with 60 s gone and 240 s left to count down, however long the
        // earlier steps took.
        const std::string start = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODate).toStdString();
        const std::string end = QDateTime::currentDateTimeUtc().addSecs(240).toString(Qt::ISODate).toStdString();
        // The raw string is closed and reopened around each date, so the JSON quotes on both sides
        // of a join belong to the text and must stay.
        send(R"({"schemaVersion":1,"type":"create","activityID":"tea","title":"Tea","priority":"high","size":"normal",
          "surfaces":{"compactLiveActivity":{"leftSlot":{"type":"image","source":"sfSymbol","systemImage":"timer","tint":"orange"},
                                            "rightSlot":{"type":"timer","startDate":")" + start + R"(","endDate":")" + end + R"(","countsDown":true}}}})");
    }});
    steps.push_back({2500, [&] { shot(QStringLiteral("music-extra-capsule"), 420, 70); }});
    // Ends the event loop, so this has to remain the last step.
    steps.push_back({300, [&] { QCoreApplication::quit(); }});
    return ShotSupport::runSteps(app, steps);
}
