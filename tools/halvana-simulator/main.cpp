// halvana-simulator PROVIDER.qml [--mode MODE] [--shape notch|pill] [--liquid-glass]
// Loads an author's provider (a HalvanaSimulatorProvider document) and shows
// it in the compact, sneak-peek and extra simulators with the control panel
// and diagnostics, measured on this machine's main screen.
#include "Platform/Paths/Paths.h"
#include "Platform/Screens/QtScreenProvider.h"
#include "Platform/Text/QtTextMeasurer.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Links in the statically built QML plugin and registers it; nothing else here refers to it by
// symbol, so the linker could otherwise drop it.
Q_IMPORT_QML_PLUGIN(HalvanaPlatformPlugin)

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Halvana Simulator"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Previews a live-activity provider without the notch."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("provider"), QStringLiteral("The provider's QML file."));
    parser.addOption({QStringLiteral("mode"), QStringLiteral("compact, sneakPeek, extraLiveActivity, both or all."),
                      QStringLiteral("mode"), QStringLiteral("all")});
    parser.addOption({QStringLiteral("shape"), QStringLiteral("notch or pill."), QStringLiteral("shape"), QStringLiteral("notch")});
    parser.addOption({QStringLiteral("liquid-glass"), QStringLiteral("Start with liquid glass on.")});
    // Handles --help and unknown options by itself and exits the process in those cases.
    parser.process(app);
    // showHelp also exits, with status 2, so from here on there is exactly one positional
    // argument.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    const QStringList modes{"compact", "sneakPeek", "extraLiveActivity", "both", "all"};
    const QStringList shapes{"notch", "pill"};
    // The position in the list is the number handed to the simulator below: "compact" is 0 and the
    // default "all" is 4, "notch" is 0 and "pill" is 1. Reordering the lists would change which
    // mode or shape is shown. An unknown word gives -1.
    const int mode = int(modes.indexOf(parser.value(QStringLiteral("mode"))));
    const int shape = int(shapes.indexOf(parser.value(QStringLiteral("shape"))));
    if (mode < 0 || shape < 0) {
        std::fprintf(stderr, "halvana-simulator: unknown mode or shape\n");
        return 2;
    }

    // Both are installed before any QML object is created, so they are in place when the
    // provider's own code runs.
    Platform::installQtScreenProvider();
    Platform::installQtTextMeasurer();
    QQuickView view;
    // An installed copy imports the kit's modules from beside it, a build from the build tree.
    view.engine()->addImportPath(
        Platform::Paths::qmlImportFolder(QStringLiteral(HALVANA_QML_INSTALL_DIR), QStringLiteral(HALVANA_QML_BUILD_DIR)));

    QQmlComponent component(view.engine(), QUrl::fromLocalFile(parser.positionalArguments().first()));
    QObject* provider = component.create();
    // A null provider means the document failed to load, with the reason in the component;
    // otherwise the root is tested by class name, which needs no C++ declaration of the type.
    if (!provider || !provider->inherits("HalvanaSimulatorProvider")) {
        std::fprintf(stderr, "halvana-simulator: %s\n",
                     provider ? "the file's root is not a HalvanaSimulatorProvider"
                              : qPrintable(component.errorString()));
        return 1;
    }
    // create() leaves ownership with the caller. The parent ties the provider's lifetime to the
    // view and keeps the QML engine from collecting it.
    provider->setParent(&view);

    view.setTitle(QStringLiteral("Halvana Simulator"));
    view.setColor(QColor(0x2b, 0x2b, 0x2e));
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    QQmlComponent simulator(view.engine());
    // The document is given as text, so the URL serves as its name in error messages and as the
    // base for relative paths.
    simulator.setData("import HalvanaKit.Simulators\nHalvanaLiveActivitySimulator {}\n",
                      QUrl(QStringLiteral("halvana-simulator.qml")));
    if (simulator.isError()) {
        std::fprintf(stderr, "halvana-simulator: %s\n", qPrintable(simulator.errorString()));
        return 1;
    }
    // Initial properties are set before creation completes, so the simulator's bindings find the
    // provider on their first evaluation.
    QObject* root = simulator.createWithInitialProperties(
        {{QStringLiteral("provider"), QVariant::fromValue(provider)},
         {QStringLiteral("mode"), mode},
         {QStringLiteral("panelShape"), shape},
         {QStringLiteral("isLiquidGlass"), parser.isSet(QStringLiteral("liquid-glass"))}});
    if (!root) {
        std::fprintf(stderr, "halvana-simulator: %s\n", qPrintable(simulator.errorString()));
        return 1;
    }
    // The URL is empty because the content comes from an existing component and root object, not
    // from a source the view should load.
    view.setContent(QUrl(), &simulator, root);
    view.show();
    return app.exec();
}
