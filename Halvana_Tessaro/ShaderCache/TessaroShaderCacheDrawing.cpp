#include "Halvana_Tessaro/ShaderCache/TessaroShaderCacheDrawing.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginViewModels.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickGraphicsDevice>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickRenderTarget>
#include <QQuickWindow>
#include <QSurfaceFormat>

#include <memory>

#include <nlohmann/json.hpp>

namespace TessaroShaderCacheDrawing {
namespace {

// As a user's first plug-in activity looks: a symbol and a text in the
// compact slots, a text in the sneak peek.
HalvanaJSONPluginActivityRecord sampleRecord()
{
    HalvanaJSONPluginActivityRecord record;
    record.key.activityIdentifier = "cache-fill";
    record.surfaces = nlohmann::json::parse(R"({
        "compactLiveActivity": {
            "leftSlot": {"type": "image", "source": "sfSymbol", "systemImage": "hammer.fill", "tint": "orange"},
            "rightSlot": {"type": "text", "text": "0123456789:"}},
        "sneakPeek": {"center": {"type": "text", "text": "Halvana Tessaro 0123456789"}}})")
                          .get<HalvanaJSONPluginSurfaces>();
    return record;
}

// Images and texts may arrive a turn of the loop later: a step is drawn
// after its events are in, twice.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, ms - int(timer.elapsed()));
}

} // namespace

void preparePanelFormat()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setAlphaBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
}

Outcome drawFirstUseViews(QQmlEngine& engine)
{
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
        return Outcome::notOpenGL;
    const QSize size(988, 524);
    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    if (!context.create() || (surface.create(), !surface.isValid()) || !context.makeCurrent(&surface))
        return Outcome::noContext;
    QOpenGLFunctions* gl = context.functions();
    // Two targets: the layers' textures, and one laid out as the panel's
    // window is (8-bit colour with alpha in the window system's byte order),
    // for what the notch draws straight into its window.
    GLuint textures[2] = {0, 0};
    gl->glGenTextures(2, textures);
    const GLenum layouts[2] = {GL_RGBA, GL_BGRA};
    for (int i = 0; i < 2; ++i) {
        gl->glBindTexture(GL_TEXTURE_2D, textures[i]);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, layouts[i], GL_UNSIGNED_BYTE, nullptr);
    }
    gl->glBindTexture(GL_TEXTURE_2D, 0);

    Outcome outcome = Outcome::drawn;
    {
        QQuickRenderControl control;
        QQuickWindow window(&control);
        window.setColor(Qt::transparent);
        window.setGraphicsDevice(QQuickGraphicsDevice::fromOpenGLContext(&context));
        window.resize(size);
        auto* activity = new HalvanaJSONPluginActivity(&window);
        activity->setRecord(sampleRecord());
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tessaro/ShaderCache/TessaroShaderCacheScene.qml")));
        std::unique_ptr<QQuickItem> scene(qobject_cast<QQuickItem*>(
            component.isError() ? nullptr
                                : component.createWithInitialProperties({{QStringLiteral("activity"), QVariant::fromValue(activity)}})));
        if (!control.initialize()) {
            outcome = Outcome::noContext;
        } else if (!scene) {
            outcome = Outcome::sceneFailed;
        } else {
            scene->setParentItem(window.contentItem());
            const int steps = scene->property("steps").toInt();
            for (const GLuint texture : textures) {
                window.setRenderTarget(QQuickRenderTarget::fromOpenGLTexture(texture, size));
                for (int step = 0; step < steps; ++step) {
                    scene->setProperty("step", step);
                    for (int frame = 0; frame < 2; ++frame) {
                        settle(10);
                        control.polishItems();
                        control.beginFrame();
                        control.sync();
                        control.render();
                        control.endFrame();
                    }
                }
            }
        }
        scene.reset();
    }
    if (context.makeCurrent(&surface))
        gl->glDeleteTextures(2, textures);
    context.doneCurrent();
    return outcome;
}

} // namespace TessaroShaderCacheDrawing
