/*
 * Builds and draws a hidden QML item step by step while the notch is idle, so that costly
 * first-time drawing work is done early. The first swapped frame starts a delay, after which
 * begin() creates the item, or waits again if a lake or sneak peek is showing. From then on each
 * swapped frame drives frameDrawn(), which moves the item's step forward and fills new lake models
 * with a sample. Running out of steps, a load failure or the user opening something leads to
 * end(), which drops the item and emits finished().
 */
#include "Halvana_Tessaro/NotchSurface/TessaroNotchWarmUp.h"

#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceState.h"
#include "Halvana_Tessaro/NotchSurface/TessaroSurfaceLog.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeViewModels.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace {

HalvanaJSONPluginComponent component(const nlohmann::json& json) { return json.get<HalvanaJSONPluginComponent>(); }

// A lake with what a plug-in's lake shows: its header, texts, timers, a
// progress bar, a symbol, buttons of each face, status dots and a list
// longer than its room (its edges fade).
HalvanaJSONPluginLakeSurface sampleLake()
{
    // The one timer value is reused in eight rows and the button stack, so the sample shows nine.
    const nlohmann::json timer = {{"type", "timer"}, {"startDate", "2020-01-01T00:00:00Z"}, {"endDate", "2030-01-01T00:00:00Z"}};
    HalvanaJSONPluginLakeSurface lake;
    lake.title = component({{"type", "text"}, {"text", "Halvana Tessaro"}});
    lake.subtitle = component({{"type", "text"}, {"text", "0123456789"}});
    nlohmann::json rows = nlohmann::json::array();
    // Even rows get the warning dot and odd rows the success dot, so both states are drawn.
    for (int i = 0; i < 8; ++i)
        rows.push_back({{"type", "hstack"},
                        {"children",
                         {{{"type", "status"}, {"status", i % 2 ? "success" : "warning"}},
                          {{"type", "text"}, {"text", "Halvana " + std::to_string(i)}},
                          timer}}});
    const nlohmann::json content = nlohmann::json::array(
        {{{"type", "progress"}, {"value", 0.4}},
         {{"type", "hstack"},
          {"children",
           {{{"type", "image"}, {"source", "sfSymbol"}, {"systemImage", "hammer.fill"}, {"tint", "orange"}},
            {{"type", "button"}, {"shape", "roundedRect"}, {"title", "Halvana"}, {"actionID", "a"}},
            {{"type", "button"}, {"shape", "circle"}, {"systemImage", "play.fill"}, {"actionID", "b"}},
            {{"type", "button"}, {"shape", "circle"}, {"systemImage", "stop.fill"}, {"value", 0.5}, {"actionID", "c"}},
            {{"type", "button"}, {"shape", "plain"}, {"systemImage", "xmark"}, {"actionID", "d"}},
            timer}}},
         {{"type", "scroll"}, {"children", rows}}});
    for (const nlohmann::json& c : content)
        lake.content.push_back(component(c));
    return lake;
}

HalvanaJSONPluginPresentedLake samplePresentedLake()
{
    HalvanaJSONPluginPresentedLake presented;
    presented.plugin.identifier = "warm-up";
    presented.plugin.name = "Halvana Tessaro";
    presented.plugin.isEnabled = true;
    presented.plugin.lakeSize = HalvanaJSONPluginLakeSize::normal;
    return presented;
}

} // namespace

TessaroNotchWarmUp::TessaroNotchWarmUp(const Services& services, QObject* parent)
    : QObject(parent), m_window(services.window), m_engine(services.engine), m_surface(services.surface),
      m_start(services.scheduler)
{
    // Single shot, because later swaps must not restart the delay. Queued, because with a threaded
    // render loop frameSwapped comes from the render thread, and the task has to start on this
    // object's thread.
    connect(&m_window, &QQuickWindow::frameSwapped, this,
            [this] { m_start.start(std::chrono::milliseconds(delayMs), [this] { begin(); }); },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    // What the user opens comes first: it builds what it draws itself.
    const auto stopUnderUse = [this] {
        // Only the drawing stage needs stopping here. While waiting, begin() makes the same check
        // itself.
        if (m_stage == Stage::drawing && underUse())
            end();
    };
    connect(m_surface.content(), &TessaroNotchSurfaceContent::changed, this, stopUnderUse);
    connect(m_surface.sneakPeek(), &TessaroNotchSurfaceSneakPeek::changed, this, stopUnderUse);
}

// m_item is a QPointer, so it is null here if the item has already gone, and deleting null does
// nothing.
TessaroNotchWarmUp::~TessaroNotchWarmUp() { delete m_item; }

bool TessaroNotchWarmUp::underUse() const
{
    using Layer = TessaroNotchSurfaceContent::Layer;
    const Layer layer = m_surface.content()->layer();
    return layer == Layer::pluginLake || layer == Layer::musicLake || m_surface.sneakPeek()->onScreen();
}

void TessaroNotchWarmUp::begin()
{
    if (m_stage != Stage::waiting)
        return;
    // Not under a lake or sneak peek: later, once the notch rests.
    if (underUse()) {
        m_start.start(std::chrono::milliseconds(delayMs), [this] { begin(); });
        return;
    }
    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Tessaro/NotchSurface/TessaroNotchWarmUp.qml")));
    QObject* object = component.isError()
                          ? nullptr
                          : component.createWithInitialProperties({{QStringLiteral("surface"), QVariant::fromValue(&m_surface)}});
    m_item = qobject_cast<QQuickItem*>(object);
    // Null either because the component failed or because its root is not a QQuickItem. In the
    // second case object is still set and must be deleted here. end() then emits finished()
    // although nothing was drawn.
    if (!m_item) {
        surfaceConsoleLine("[Halvana Tessaro][Notch] warm-up failed to load: " + component.errorString().toStdString());
        delete object;
        end();
        return;
    }
    m_item->setParent(this);
    m_item->setParentItem(m_window.contentItem());
    // Left of the window by more than its width: no pixel of it reaches the window.
    m_item->setPosition(QPointF(-2.0 * std::max(m_window.width(), int(m_item->width())), 0));
    m_item->setZ(-1000);
    m_steps = m_item->property("steps").toInt();
    m_stage = Stage::drawing;
    // Step 0 gets its sample before the frame handler is connected, so the first counted frame
    // comes after it is filled.
    giveSampleLakes();
    m_frames = connect(&m_window, &QQuickWindow::frameSwapped, this, &TessaroNotchWarmUp::frameDrawn, Qt::QueuedConnection);
    m_window.update();
}

void TessaroNotchWarmUp::frameDrawn()
{
    // The stage is tested first because a queued call can still arrive after end() has
    // disconnected, and m_item may be gone by then. With two frames per step, the first call only
    // asks for another frame and the second goes on.
    if (m_stage != Stage::drawing || ++m_framesOfStep < framesPerStep) {
        m_window.update();
        return;
    }
    m_framesOfStep = 0;
    // With three steps, step 0 is already on screen, steps 1 and 2 follow, and reaching 3 ends the
    // run after six counted frames. A missing steps property reads as 0 and ends it after the
    // first step.
    if (++m_step >= m_steps) {
        end();
        return;
    }
    // The step changes before the samples are given, so that models made for the new step are
    // found.
    m_item->setProperty("step", m_step);
    giveSampleLakes();
    m_window.update();
}

// The lake views made for this step show the sample lake.
void TessaroNotchWarmUp::giveSampleLakes()
{
    for (auto* lake : m_item->findChildren<HalvanaJSONPluginLakeModel*>()) {
        if (!lake->showsFixedLake())
            lake->showFixedLake(samplePresentedLake(), sampleLake());
    }
}

void TessaroNotchWarmUp::end()
{
    // Several paths lead here, and this check keeps finished() to one emission.
    if (m_stage == Stage::done)
        return;
    disconnect(m_frames);
    m_stage = Stage::done;
    if (m_item) {
        // Leaving the scene takes effect at once, while deletion waits for the event loop. The
        // update below draws the window without the item.
        m_item->setParentItem(nullptr);
        m_item->deleteLater();
    }
    m_window.update();
    emit finished();
}
