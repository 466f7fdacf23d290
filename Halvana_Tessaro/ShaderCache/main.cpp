// Draws a newcomer's first sneak peeks once, unseen, so that the shader caches
// on disk hold their programs, and exits. The program starts it while idle.
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginImage.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
#include "Halvana_Tessaro/ShaderCache/TessaroShaderCacheDrawing.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Screens/QtScreenProvider.h"
#include "Platform/Text/QtTextMeasurer.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tessaro_ShaderCachePlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_NotchSurfacePlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_RendererPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MusicPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MotionPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_NotchPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_EffectsPlugin)
Q_IMPORT_QML_PLUGIN(HalvanaPlatformPlugin)

int main(int argc, char** argv)
{
    // Its outcome is its exit status; what Qt would say is nobody's concern.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    TessaroShaderCacheDrawing::preparePanelFormat();
    QGuiApplication app(argc, argv);
    Platform::installQtScreenProvider();
    Platform::installQtTextMeasurer();
    QQmlEngine engine;
#ifdef HALVANA_QML_BUILD_DIR
    engine.addImportPath(QStringLiteral(HALVANA_QML_BUILD_DIR));
#endif
    HalvanaJSONPluginRendererServices renderer(Platform::Scheduler::main());
    HalvanaJSONPluginRendererServices::install(engine, renderer);
    installHalvanaJSONPluginImageProviders(engine);
    return int(TessaroShaderCacheDrawing::drawFirstUseViews(engine));
}
