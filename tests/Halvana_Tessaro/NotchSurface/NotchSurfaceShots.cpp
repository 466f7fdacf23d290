// Takes the notch's screenshots on an X display: idle, hover-grown, a
// plug-in's compact activity, its sneak peek, the extra capsule, and the
// black and glass styles. A stand-in installed plug-in feeds the records
// straight into the plug-in manager, as its socket commands would.
//   notch-surface-shots <output folder> <prefix>
// docs/screenshots holds three runs under Xvfb: with picom (--backend
// xrender) and HALVANA_TESSARO_NOTCH="screen:32:200:builtin" (no prefix);
// with picom and no declared notch, the pill ("external-pill-"); and without
// a compositor ("no-compositor-").
#include "Halvana_Tessaro/App/TessaroAppDelegate.h"
#include "Halvana_Tessaro/App/TessaroProcessServices.h"
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageManager.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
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
#include <QQmlComponent>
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

// Gives the notch a colourful, lettered background, so that transparency and the glass style have
// something to show in the pictures.
class Backdrop : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(38, 98, 178));
        g.setColorAt(0.5, QColor(196, 92, 138));
        g.setColorAt(1, QColor(240, 176, 70));
        p.fillRect(QRect(0, 0, width(), height()), g);
        p.setPen(QColor(255, 255, 255, 200));
        QFont f = p.font();
        f.setPixelSize(22);
        p.setFont(f);
        for (int y = 40; y < 300; y += 44)
            p.drawText(40, y, QStringLiteral("Halvana Tessaro — window below the notch"));
    }
};

// Formats a UTC time relative to now, to the whole second; a negative offset lies in the past.
std::string iso(qint64 secondsFromNow)
{
    return QDateTime::currentDateTimeUtc().addSecs(secondsFromNow).toString(Qt::ISODate).toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the application object, which picks its platform plug-in while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvana Tessaro"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    // Without arguments the pictures go to the current folder and carry no prefix.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(out);

    Backdrop backdrop;
    ShotSupport::coverScreen(backdrop);

    // The plug-in views read the manager's records, as in the application.
    ShotSupport::Stage stage(HALVANA_QML_BUILD_DIR);
    // These are references into the stage, which is declared first and therefore outlives the
    // delegate built on them below.
    TessaroProcessServices& services = stage.services;
    QQmlEngine& engine = stage.engine;
    for (const char* file : {"HalvanaJSONPluginCompactLiveActivityView", "HalvanaJSONPluginSneakPeekView",
                             "HalvanaJSONPluginExtraLiveActivityView"}) {
        // Loads each view once up front, so that a QML error is printed by name and not merely
        // seen as an empty notch in a picture. The run goes on either way.
        QQmlComponent check(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tessaro/Renderer/qml/%1.qml").arg(QLatin1String(file))));
        if (check.isError())
            std::cerr << check.errorString().toStdString() << std::endl;
    }
    TessaroAppDelegate delegate(engine, services);
    ShotSupport::DemoPlugins demo;
    const HalvanaJSONPluginClientContext client = ShotSupport::demoClient();

    // Takes the JSON through the same validator and manager call for each record. A rejected
    // command is only reported, so the later pictures would then lack that activity.
    auto send = [&](const std::string& json) {
        auto command = HalvanaJSONPluginValidator::decodeCommand(json);
        if (!command) {
            std::cerr << "command rejected\n";
            return;
        }
        services.plugins.manager().handleCommand(command.value(), client);
    };
    // Saves just the top centre of the screen, 760 by 250, which is where the notch sits.
    auto shot = [&](const QString& name) {
        ShotSupport::saveTopCentre(out + QLatin1Char('/') + prefix + name + QStringLiteral(".png"), 760, 250);
        std::cout << "saved " << (prefix + name).toStdString() << std::endl;
    };

    ShotSupport::Steps steps;
    // Stays null until the first step has launched the application. The steps that use it must
    // therefore come after that one.
    TessaroNotchModel* model = nullptr;
    steps.push_back({300, [&] {
        delegate.applicationDidFinishLaunching();
        model = &delegate.model();
        // Fixes the style, so a stored preference cannot change the first pictures. The demo
        // plug-in is then attached and its client connected before any command is sent in its
        // name.
        model->preferences().glassStyle.setValue(TessaroNotchGlassStyle::black);
        services.plugins.attachInstalledPlugins(&demo);
        services.plugins.manager().clientDidConnect(client);
    }});
    steps.push_back({2500, [&] { shot(QStringLiteral("idle")); }});
    // Moves the real pointer to the middle of the top edge, 12 pixels down, to trigger the hover.
    steps.push_back({100, [&] { QCursor::setPos(QGuiApplication::primaryScreen()->geometry().width() / 2, 12); }});
    // The pointer leaves only after the picture is taken, so that the hover does not carry over
    // into the plug-in shots.
    steps.push_back({2000, [&] { shot(QStringLiteral("hover-grown")); QCursor::setPos(100, 700); }});
    steps.push_back({600, [&] {
        // The times are worked out when the step runs, not when the list is built. Starting 60 s
        // ago and ending in 180 s, the four-minute countdown is a quarter through.
        send(R"({"schemaVersion":1,"type":"create","activityID":"tea","title":"Tea","priority":"high","size":"normal",
          "surfaces":{"compactLiveActivity":{"leftSlot":{"type":"image","source":"sfSymbol","systemImage":"timer","tint":"orange"},
                                            "rightSlot":{"type":"timer","startDate":")" + iso(-60) + R"(","endDate":")" + iso(180) + R"(","countsDown":true}},
                      "sneakPeek":{"leftSlot":{"type":"image","source":"sfSymbol","systemImage":"timer","tint":"orange"},
                                   "center":{"type":"text","text":"Green tea steeping"},
                                   "rightSlot":{"type":"button","systemImage":"pause.fill","actionID":"pause"}}}})");
    }});
    steps.push_back({2500, [&] { shot(QStringLiteral("plugin-compact")); }});
    steps.push_back({100, [&] { model->presentSneakPeek(); }});
    // Closing after the picture takes the sneak peek away again before the second activity is
    // sent.
    steps.push_back({2500, [&] { shot(QStringLiteral("plugin-sneak-peek")); model->close(false); }});
    steps.push_back({2000, [&] {
        // The tea activity is not withdrawn, so two are live at once. This one has the lower
        // priority and brings a surface for the extra capsule.
        send(R"({"schemaVersion":1,"type":"create","activityID":"kettle","title":"Kettle","priority":"low","size":"small",
          "surfaces":{"compactLiveActivity":{"leftSlot":{"type":"image","source":"sfSymbol","systemImage":"flame.fill","tint":"red"}},
                      "extraLiveActivity":{"leftSlot":{"type":"image","source":"sfSymbol","systemImage":"flame.fill","tint":"red"}}}})");
    }});
    // One state serves both names, since the black style has been set from the first step on.
    steps.push_back({2500, [&] { shot(QStringLiteral("extra-capsule")); shot(QStringLiteral("black-style")); }});
    steps.push_back({100, [&] { model->preferences().glassStyle.setValue(TessaroNotchGlassStyle::liquidGlass); }});
    steps.push_back({2500, [&] {
                         shot(QStringLiteral("glass-style"));
                         // Puts back the black style that the run started with.
                         model->preferences().glassStyle.setValue(TessaroNotchGlassStyle::black);
                     }});
    steps.push_back({400, [&] { QCoreApplication::quit(); }});

    // Runs the steps in the event loop until the last one quits it. The steps capture the locals
    // above by reference, so these must stay alive until this call returns.
    return ShotSupport::runSteps(app, steps);
}
