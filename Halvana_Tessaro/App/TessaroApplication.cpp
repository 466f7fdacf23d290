#include "Halvana_Tessaro/App/TessaroApplication.h"

#include "Halvana_Tessaro/App/TessaroAppDelegate.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallConfirmationWindow.h"
#include "Platform/Screens/QtScreenProvider.h"
#include "Platform/SingleInstance/SingleInstance.h"
#include "Platform/Symbols/SymbolImageProvider.h"
#include "Platform/Text/QtTextMeasurer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tessaro_NotchSurfacePlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_NotchPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_RendererPlugin)
Q_IMPORT_QML_PLUGIN(HalvanaPlatformPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_PluginPackagesPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_SettingsWindowPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MusicPlugin)

#ifndef HALVANA_APP_VERSION
#define HALVANA_APP_VERSION ""
#endif

std::optional<QString> firstPluginPackage(const QStringList& paths)
{
    for (const QString& path : paths) {
        QString trimmed = path;
        while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
            trimmed.chop(1); // a package is a folder: "Timer.halvanaplugin/"
        if (QFileInfo(trimmed).suffix().compare(QLatin1String("halvanaplugin"), Qt::CaseInsensitive) == 0)
            return path;
    }
    return std::nullopt;
}

int runTessaroApplication(int argc, char** argv)
{
    // The notch panel is an X11 window; on Wayland it runs through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvana Tessaro"));
    QApplication::setOrganizationName(QStringLiteral("Halvana"));
    QApplication::setApplicationVersion(QStringLiteral(HALVANA_APP_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList opened;
    for (int i = 1; i < argc; ++i)
        opened << QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath();

    Platform::SingleInstance instance;
    if (instance.start(opened) == Platform::SingleInstance::Role::secondary)
        return 0; // the running instance takes the files

    Platform::installQtScreenProvider();
    Platform::installQtTextMeasurer();

    QQmlEngine engine;
#ifdef HALVANA_QML_BUILD_DIR
    engine.addImportPath(QStringLiteral(HALVANA_QML_BUILD_DIR));
#endif
    engine.addImageProvider(QLatin1String(Platform::SymbolImageProvider::providerName), new Platform::SymbolImageProvider);
    HalvanaJSONPluginInstallConfirmationWindow::shared().setEngine(&engine);

    TessaroAppDelegate delegate(engine);
    // The files of one later start are one list: only its first package is opened.
    QObject::connect(&instance, &Platform::SingleInstance::messagesReceived, &delegate,
                     [&delegate](const QStringList& paths) { delegate.openFiles(paths); });
    // Launching has finished once the event loop runs.
    QTimer::singleShot(0, &delegate, [&delegate, opened] {
        delegate.applicationDidFinishLaunching();
        if (!opened.isEmpty())
            delegate.openFiles(opened);
    });
    const int code = app.exec();
    return code;
}
