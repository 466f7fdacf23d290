/*
 * Draws the plug-in and music views in a real window, step by step, so that the shaders they need
 * are built by actual rendering. prepareFormat turns command-line pairs into the default surface
 * format and must run before drawFirstUseViews, which gives that format to its window. The drawing
 * then feeds sample plug-in and track data to a QML scene, waits for frames at each step and
 * reports how it ended.
 */
#include "Halvana_Tessaro/ShaderCache/TessaroShaderCacheDrawing.h"

#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginViewModels.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSurfaceFormat>

#include <memory>

#include <nlohmann/json.hpp>

namespace TessaroShaderCacheDrawing {
namespace {

// As a user's first plug-in activity looks: a symbol and a text in the
// compact slots, a text in the sneak peek.
HalvanaJSONPluginActivityRecord sampleRecord(int percent)
{
    HalvanaJSONPluginActivityRecord record;
    record.key.activityIdentifier = "cache-fill";
    // The number is spliced into the JSON between two raw strings: 50 gives the text "50%".
    record.surfaces = nlohmann::json::parse(std::string(R"({
        "compactLiveActivity": {
            "leftSlot": {"type": "image", "source": "sfSymbol", "systemImage": "hammer.fill", "tint": "orange"},
            "rightSlot": {"type": "text", "text": ")") + std::to_string(percent) + R"(%"}},
        "sneakPeek": {"center": {"type": "text", "text": "Halvana Tessaro 0123456789"}}})")
                          .get<HalvanaJSONPluginSurfaces>();
    return record;
}

} // namespace

void prepareFormat(int argc, char** argv)
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setAlphaBufferSize(8);
    // Reads name and value pairs after the program name. A last name without a value is ignored,
    // and an unknown name is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray name(argv[i]);
        const QByteArray value(argv[i + 1]);
        // A version needs its full stop: "4.6" sets major 4 and minor 6, while "4" leaves the
        // version as it was.
        if (name == "--gl" && value.contains('.')) {
            format.setVersion(value.left(value.indexOf('.')).toInt(), value.mid(value.indexOf('.') + 1).toInt());
        } else if (name == "--profile") {
            format.setProfile(value == "core"            ? QSurfaceFormat::CoreProfile
                              : value == "compatibility" ? QSurfaceFormat::CompatibilityProfile
                                                         : QSurfaceFormat::NoProfile);
        } else if (name == "--alpha") {
            format.setAlphaBufferSize(value.toInt());
        } else if (name == "--depth") {
            format.setDepthBufferSize(value.toInt());
        } else if (name == "--stencil") {
            format.setStencilBufferSize(value.toInt());
        } else if (name == "--samples") {
            // 0 and 1 both mean no multisampling and become -1, the format's own value for unset.
            format.setSamples(value.toInt() > 1 ? value.toInt() : -1);
        }
    }
    QSurfaceFormat::setDefaultFormat(format);
}

Outcome drawFirstUseViews(QQmlEngine& engine, TessaroMusicModel& music)
{
    // Declared before the scene, so on every return the scene is destroyed first. It also owns the
    // activity the scene is bound to.
    QQuickWindow window;
    window.setFormat(QSurfaceFormat::defaultFormat());
    window.setColor(Qt::transparent);
    window.resize(TessaroDesignSizes::panelWidth, TessaroDesignSizes::panelHeight);
    auto* activity = new HalvanaJSONPluginActivity(&window);
    activity->setRecord(sampleRecord(50));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tessaro/ShaderCache/TessaroShaderCacheScene.qml")));
    std::unique_ptr<QQuickItem> scene(qobject_cast<QQuickItem*>(
        component.isError() ? nullptr
                            : component.createWithInitialProperties({{QStringLiteral("activity"), QVariant::fromValue(activity)}})));
    if (!scene)
        return Outcome::sceneFailed;
    // Sets the visual parent only; the unique_ptr still owns the item.
    scene->setParentItem(window.contentItem());
    // A track as a player announces it: the compact view shows only with one.
    music.setSource(TessaroMusicSource::appleMusic);
    music.setSongName(QStringLiteral("Halvana"));
    music.setArtistName(QStringLiteral("Tessaro"));
    music.setDuration(215);
    music.setTime(12);
    music.setIsPlaying(true);
    int frames = 0;
    // The signal can come from the render thread. The queued connection counts on this thread,
    // while draw() processes events, so the counter needs no lock.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; }, Qt::QueuedConnection);
    window.show();
    // Waits for that many further frames, or gives up after 5 seconds: with 3 frames counted,
    // draw(2) returns true at 5. Asking for an update on each pass keeps frames coming even when
    // nothing in the scene changes.
    auto draw = [&](int count) {
        const int until = frames + count;
        QElapsedTimer timer;
        timer.start();
        while (frames < until && timer.elapsed() < 5000) {
            window.update();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return frames >= until;
    };
    const int steps = scene->property("steps").toInt();
    // The step is set first because the scene's "playing" value is read after it. The sample
    // number is 11 at steps 0, 3, 6 and 88 at the others.
    for (int step = 0; step < steps; ++step) {
        scene->setProperty("step", step);
        music.setIsPlaying(scene->property("playing").toBool());
        // Another number now and then: the plug-in's digits roll.
        activity->setRecord(sampleRecord(step % 3 ? 88 : 11));
        if (!draw(2))
            return Outcome::noFrames;
        // Asked after frames were drawn, when the scene graph has its graphics interface; any
        // other than OpenGL ends the run.
        if (window.rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL)
            return Outcome::notOpenGL;
    }
    scene.reset();
    return Outcome::drawn;
}

} // namespace TessaroShaderCacheDrawing
