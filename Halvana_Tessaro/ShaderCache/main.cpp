// Draws a newcomer's first sneak peeks once, unseen, so that the shader caches
// on disk hold their programs, and exits. The program starts it while idle.
#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginImage.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
#include "Halvana_Tessaro/ShaderCache/TessaroShaderCacheDrawing.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Paths/Paths.h"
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
    // Windows of the offscreen platform are never shown; it draws with GLX on the display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Started only for a panel that draws with OpenGL; the offscreen platform
    // would pick the software renderer.
    qputenv("QT_QUICK_BACKEND", "rhi");
    qputenv("QSG_RHI_BACKEND", "opengl");
    TessaroShaderCacheDrawing::prepareFormat(argc, argv);
    QGuiApplication app(argc, argv);
    Platform::installQtScreenProvider();
    Platform::installQtTextMeasurer();
    QQmlEngine engine;
    // The own modules are compiled in; their qmldir files lie in the resources
    // (Qt 6.4 does not look there by itself).
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.addImportPath(Platform::Paths::qmlImportFolder(QStringLiteral(HALVANA_QML_INSTALL_DIR), QStringLiteral(HALVANA_QML_BUILD_DIR)));
    HalvanaJSONPluginRendererServices renderer(Platform::Scheduler::main());
    HalvanaJSONPluginRendererServices::install(engine, renderer);
    installHalvanaJSONPluginImageProviders(engine);
    // The views move as in the program: their fades and springs draw states a jump would skip.
    TessaroAnimationClock clock;
    TessaroAnimationClock::install(engine, clock);
    // Its own music model, following no player (no session bus).
    TessaroMusicModel music(Platform::Scheduler::main());
    TessaroMusicModel::install(engine, music);
    return int(TessaroShaderCacheDrawing::drawFirstUseViews(engine, music));
}
