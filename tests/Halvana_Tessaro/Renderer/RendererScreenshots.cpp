// Draws the plug-in activity views with sample records and saves the frames
// as PNG files: renderer-screenshots <output folder>. Not a test; run under Xvfb
// (QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 gives sharp 2x frames).

#include "PluginViewFixtures.h"

#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginImage.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginViewModels.h"
#include "Platform/Text/QtTextMeasurer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

using PluginViewFixtures::record;

namespace {

// The result is pasted between JSON quotes in the surface literals with no escaping, so it must
// hold no quote or backslash.
std::string inlineImage()
{
    return PluginViewFixtures::base64Png({32, 32}, QColor(255, 159, 10), QColor(191, 90, 242));
}

// Builds two JSON members, without braces or a trailing comma, for splicing into an object.
// Offsets are seconds from now, and negative ones lie in the past: dates(-60, 754) gives a span
// that began a minute ago and has 12:34 left.
std::string dates(int startOffset, int endOffset)
{
    // The clock is read once, so the two dates are exactly endOffset - startOffset apart. UTC
    // makes the ISO text carry a Z suffix, which leaves no doubt about the zone.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return "\"startDate\": \"" + now.addSecs(startOffset).toString(Qt::ISODate).toStdString() + "\", \"endDate\": \""
        + now.addSecs(endOffset).toString(Qt::ISODate).toStdString() + "\"";
}

// Keeps the event loop turning instead of sleeping, because QML animations, timers and repaints
// only advance while events are processed. The time is checked between rounds, so the wait can run
// slightly over.
void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Renders one QML document off a fresh window and saves it. Returns false if the QML does not
// compile, its root is not an item, or the image cannot be written. The activities are only
// borrowed and must outlive the call.
bool shoot(QQmlEngine& engine, const QByteArray& qml, const std::vector<HalvanaJSONPluginActivity*>& activities, QSize size,
           int settleMs, const QString& path)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("memory:/shot.qml")));
    // Compilation can finish asynchronously, and isReady() would be false for a component that is
    // still loading.
    while (component.isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!component.isReady()) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(component.errorString()), qml.constData());
        return false;
    }
    QVariantMap properties;
    // The names a0, a1 and so on must match the properties that scene() declares. Passing them as
    // initial properties sets them before bindings are first evaluated, so the views do not start
    // with a null activity.
    for (std::size_t i = 0; i < activities.size(); ++i)
        properties.insert(QStringLiteral("a%1").arg(i), QVariant::fromValue<QObject*>(activities[i]));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
    // The cast gives null both when creation failed and when the root is not a QQuickItem, so one
    // check covers both.
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return false;
    }
    QQuickWindow window;
    window.resize(size);
    window.setColor(QColor(40, 44, 52));
    // Sets the visual parent only; ownership stays with the unique_ptr. The root's anchors.fill:
    // parent takes its size from this content item.
    item->setParentItem(window.contentItem());
    window.show();
    wait(settleMs);
    // The grab is in device pixels: a 440 x 280 window at scale factor 2 gives an 880 x 560 image.
    const QImage image = window.grabWindow();
    // The window is declared after the object and so is destroyed first. Detaching here takes the
    // item out of the scene before that happens.
    item->setParentItem(nullptr);
    return image.save(path);
}

// Wraps body in a root item with one activity property per index, so a count of 2 declares a0 and
// a1. Bodies reach them as root.a0, which relies on the id set here, and count must equal the
// number of activities given to shoot().
QByteArray scene(int count, const char* body)
{
    QByteArray properties;
    for (int i = 0; i < count; ++i)
        properties += "  property HalvanaJSONPluginActivity a" + QByteArray::number(i) + "\n";
    return QByteArray("import QtQuick\nimport Tessaro.Renderer\nItem {\n  id: root\n  anchors.fill: parent\n") + properties
        + body + "\n}\n";
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    Platform::installQtTextMeasurer();
    QQmlEngine engine;
    const QByteArray importPath = qgetenv("QML_IMPORT_PATH");
    if (!importPath.isEmpty())
        engine.addImportPath(QString::fromLocal8Bit(importPath));
    // Image providers belong to an engine, so they are registered before the first scene asks for
    // an image.
    installHalvanaJSONPluginImageProviders(engine);

    for (LiveActivitySize size : LiveActivitySize::allCases()) {
        const auto g = HalvanaJSONPluginCompactModel::geometryFor(size, nullptr);
        std::fprintf(stderr, "geometry %s: total %g x %g, side %g, gap %g, text %g, symbol %g, accessory %g, ring %g/%g\n",
                     std::string(size.rawValue()).c_str(), g.totalWidth(), g.height(), g.sideSlotWidth(), g.centerGapWidth(),
                     g.compactTextFontSize(), g.compactSymbolVisualWidth(), g.compactAccessoryButtonVisualWidth(),
                     g.compactProgressRingVisualWidth(), g.compactProgressAccessoryVisualWidth());
    }
    const std::string image = inlineImage();
    // Compact: every leaf kind appears in one of the rows.
    const std::vector<std::string> compactSurfaces = {
        R"({"compactLiveActivity": {"leftSlot": {"type": "image", "source": "inlineData", "mimeType": "image/png", "base64Data": ")" + image
            + R"("}, "rightSlot": {"type": "timer", "countsDown": true, )" + dates(-60, 754) + "}}}",
        R"({"compactLiveActivity": {"leftSlot": {"type": "text", "text": "Build", "tint": "cyan"},
            "rightSlot": {"type": "button", "actionID": "stop", "systemImage": "stop.fill", "role": "destructive"}}})",
        R"({"compactLiveActivity": {"leftSlot": {"type": "status", "status": "success"},
            "rightSlot": {"type": "progress", "value": 0.62, "tint": "green"}}})",
        R"({"compactLiveActivity": {"leftSlot": {"type": "image", "systemImage": "music.note", "tint": "pink"},
            "rightSlot": {"type": "button", "actionID": "open", "shape": "roundedRect", "title": "Open", "tint": "blue"}}})",
        R"({"compactLiveActivity": {"leftSlot": {"type": "text", "style": "numeric", "text": "12:34"},
            "rightSlot": {"type": "text", "style": "numeric", "text": "87%", "tint": "orange"}}})",
    };
    const std::vector<std::string> sneakSurfaces = {
        R"({"sneakPeek": {"leftSlot": {"type": "image", "source": "inlineData", "mimeType": "image/png", "base64Data": ")" + image
            + R"("}, "center": {"type": "text", "text": "Uploading release build 2.4.1 to the staging server, please keep the lid open"},
            "rightSlot": {"type": "status", "status": "inProgress"}}})",
        R"({"sneakPeek": {"leftSlot": {"type": "progress", "value": 0.35, "tint": "orange"},
            "center": {"type": "timer", "countsDown": false, )" + dates(-95, 3600) + R"(},
            "rightSlot": {"type": "button", "actionID": "pause", "shape": "roundedRect", "title": "Pause", "systemImage": "pause.fill"}}})",
        R"({"sneakPeek": {"leftSlot": {"type": "text", "style": "numeric", "text": "42%"},
            "center": {"type": "text", "text": "Tests passed", "tint": "green"},
            "rightSlot": {"type": "button", "actionID": "ok", "role": "confirm", "systemImage": "checkmark"}}})",
        R"({"sneakPeek": {"leftSlot": {"type": "text", "style": "numeric", "text": "7", "tint": "yellow"},
            "center": {"type": "text", "style": "numeric", "text": "1,250 steps"},
            "rightSlot": {"type": "text", "style": "numeric", "text": "19:59"}}})",
    };
    // Each surface fills only leftSlot, one leaf per capsule. The timer has no dates here, unlike
    // those in the other two sets.
    const std::vector<std::string> extraSurfaces = {
        R"({"extraLiveActivity": {"leftSlot": {"type": "text", "text": "Hello"}}})",
        R"({"extraLiveActivity": {"leftSlot": {"type": "timer", "tint": "orange"}}})",
        R"({"extraLiveActivity": {"leftSlot": {"type": "button", "actionID": "go", "systemImage": "play.fill"}}})",
        R"({"extraLiveActivity": {"leftSlot": {"type": "progress", "value": 0.7, "tint": "teal"}}})",
        R"({"extraLiveActivity": {"leftSlot": {"type": "status", "status": "paused"}}})",
        R"({"extraLiveActivity": {"leftSlot": {"type": "text", "style": "numeric", "text": "42", "tint": "teal"}}})",
        R"({"extraLiveActivity": {"leftSlot": {"type": "image", "source": "inlineData", "mimeType": "image/png", "base64Data": ")" + image + "\"}}}",
    };

    // Creates one activity per surface, in order, so list[i] becomes property a<i> in the scene.
    // The raw pointers stay valid when owned grows, since moving a unique_ptr does not move the
    // object it holds.
    auto makeActivities = [](const std::vector<std::string>& surfaces, std::vector<std::unique_ptr<HalvanaJSONPluginActivity>>& owned) {
        std::vector<HalvanaJSONPluginActivity*> list;
        for (const auto& s : surfaces) {
            owned.push_back(std::make_unique<HalvanaJSONPluginActivity>());
            owned.back()->setRecord(record(s.c_str()));
            list.push_back(owned.back().get());
        }
        return list;
    };
    // Holds the activities of all three scenes until main ends. Being declared after the engine,
    // they are destroyed before it.
    std::vector<std::unique_ptr<HalvanaJSONPluginActivity>> owned;
    // Results are gathered with &=, which does not short-circuit, so a failed picture does not
    // stop the later ones.
    bool ok = true;

    {
        const auto list = makeActivities(compactSurfaces, owned);
        QByteArray body = "  Column { x: 20; y: 20; spacing: 14\n";
        // Each black backdrop takes its size from the view inside it through the id v<i>. The grey
        // block is declared before the view and is therefore painted beneath it; height - 8 leaves
        // 4 units free above and below.
        for (std::size_t i = 0; i < list.size(); ++i)
            body += "    Rectangle { color: 'black'; radius: 10; width: v" + QByteArray::number(i) + ".width; height: v"
                + QByteArray::number(i) + ".height\n      Rectangle { color: '#202020'; anchors.centerIn: parent; width: 150; "
                                          "height: parent.height - 8; radius: 6 }\n"
                + "      HalvanaJSONPluginCompactLiveActivityView { id: v" + QByteArray::number(i) + "; activity: root.a"
                + QByteArray::number(i) + " } }\n";
        body += "  }";
        ok &= shoot(engine, scene(int(list.size()), body), list, QSize(440, 280), 1500, folder + "/compact-activity.png");
    }
    {
        const auto list = makeActivities(sneakSurfaces, owned);
        QByteArray body = "  Column { x: 20; y: 20; spacing: 14\n";
        for (std::size_t i = 0; i < list.size(); ++i)
            body += "    Rectangle { color: 'black'; radius: 14; width: v" + QByteArray::number(i) + ".width; height: v"
                + QByteArray::number(i) + ".height\n      HalvanaJSONPluginSneakPeekView { id: v" + QByteArray::number(i)
                + "; activity: root.a" + QByteArray::number(i) + " } }\n";
        body += "  }";
        // A moment after the 0.6 s delay, the long centre line is mid-scroll.
        ok &= shoot(engine, scene(int(list.size()), body), list, QSize(460, 330), 2600, folder + "/sneak-peek-marquee.png");
    }
    {
        const auto list = makeActivities(extraSurfaces, owned);
        QByteArray body = "  Row { x: 20; y: 20; spacing: 12\n";
        // Backdrops have a fixed size here, and a radius of half the height rounds the ends fully.
        // Seven of 40 with six gaps of 12 take 352, so the row runs from x = 20 to 372 inside the
        // 410 wide window.
        for (std::size_t i = 0; i < list.size(); ++i)
            body += "    Rectangle { color: 'black'; width: 40; height: 26; radius: 13\n"
                    "      HalvanaJSONPluginExtraLiveActivityView { anchors.centerIn: parent; activity: root.a"
                + QByteArray::number(i) + " } }\n";
        body += "  }";
        ok &= shoot(engine, scene(int(list.size()), body), list, QSize(410, 66), 1200, folder + "/extra-capsule.png");
    }
    return ok ? 0 : 1;
}
