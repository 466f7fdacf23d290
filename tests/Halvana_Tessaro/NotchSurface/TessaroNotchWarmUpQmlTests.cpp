#include "Halvana_Tessaro/NotchSurface/TessaroNotchWarmUp.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeViewModels.h"
#include "tests/Halvana_Tessaro/NotchSurface/SurfaceQmlFixture.h"
#include "tests/support/QmlTestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGOpacityNode>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>
#include <typeinfo>

namespace {

using SurfaceTesting::builtInScreen;

int itemCount(const QQuickItem* item)
{
    int count = 1;
    for (const QQuickItem* child : item->childItems())
        count += itemCount(child);
    return count;
}

class WarmUpTest : public SurfaceTesting::SurfaceQmlFixture<::testing::Test> {
protected:
    void SetUp() override
    {
        setUpSurface(builtInScreen());
        place(builtInScreen());
        showSurface();
        // Past the panel's first second: the panel at rest.
        QTest::qWait(1200);
    }
};

// The user sees the panel exactly as before while the shadow and the
// textures are drawn and after they are gone; every step is really drawn with
// the shadow made (else nothing would be built), and nothing of it stays: no
// item, no window, no later run.
TEST_F(WarmUpTest, DrawsEveryStepOnceUnseenAndLeavesNothingBehind)
{
    QQuickWindow& window = *view->window;
    view->renderFrame();
    const QImage before = view->grab();
    const int itemsBefore = itemCount(window.contentItem());
    const auto windowsBefore = QGuiApplication::topLevelWindows().size();

    TessaroNotchWarmUp warmUp({window, HalvanaTest::engine(), *state, scheduler});
    QSignalSpy finished(&warmUp, &TessaroNotchWarmUp::finished);
    // The steps of the frames drawn with the shadow made (told before the
    // warm-up hears of the frame and moves on).
    std::set<int> stepsDrawn;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &warmUp, [&] {
        if (!warmUp.item())
            return;
        const int step = warmUp.item()->property("step").toInt();
        if (HalvanaTest::findItem(warmUp.item(), QStringLiteral("warmUpShadow")))
            stepsDrawn.insert(step);
    }, Qt::QueuedConnection);
    // It begins a while after the panel's next frame, not at once.
    view->renderFrame();
    QTest::qWait(50);
    scheduler.advance(std::chrono::milliseconds(TessaroNotchWarmUp::delayMs - 10));
    EXPECT_EQ(warmUp.stage(), TessaroNotchWarmUp::Stage::waiting);
    scheduler.advance(std::chrono::milliseconds(10));
    ASSERT_EQ(warmUp.stage(), TessaroNotchWarmUp::Stage::drawing) << "the warm-up did not load";

    QQuickItem* item = warmUp.item();
    ASSERT_TRUE(item);
    const int steps = item->property("steps").toInt();
    EXPECT_GE(steps, 2);
    // Wholly outside the window.
    EXPECT_FALSE(HalvanaTest::sceneRect(*item).intersects(QRectF(0, 0, window.width(), window.height())));

    int unchanged = 0, grabs = 0;
    while (warmUp.stage() == TessaroNotchWarmUp::Stage::drawing && grabs < 400) {
        ++grabs;
        unchanged += view->grab() == before;
        QTest::qWait(5);
    }
    ASSERT_TRUE(finished.wait(10000) || finished.size() == 1);
    EXPECT_EQ(unchanged, grabs) << "the warm-up showed in " << grabs - unchanged << " of " << grabs << " frames";
    EXPECT_EQ(int(stepsDrawn.size()), steps);

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    view->renderFrame();
    EXPECT_FALSE(warmUp.item());
    EXPECT_EQ(itemCount(window.contentItem()), itemsBefore);
    EXPECT_EQ(QGuiApplication::topLevelWindows().size(), windowsBefore);
    EXPECT_EQ(view->grab(), before);

    // Once: later frames start nothing again.
    for (int i = 0; i < 5; ++i)
        view->renderFrame();
    scheduler.advanceSeconds(5);
    view->renderFrame();
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(warmUp.stage(), TessaroNotchWarmUp::Stage::done);
    EXPECT_FALSE(warmUp.item());
}

// A kind of draw as software GL builds a program for it: the material's
// kind, into the window or into a layer's texture, blended or not.
struct DrawnKind {
    const QSGMaterialType* type;
    std::string material;
    bool intoLayer;
    bool blended;
    bool operator<(const DrawnKind& o) const
    {
        return std::tie(type, intoLayer, blended) < std::tie(o.type, o.intoLayer, o.blended);
    }
};
using DrawnKinds = std::set<DrawnKind>;

std::string describe(const DrawnKinds& kinds)
{
    std::ostringstream out;
    for (const DrawnKind& k : kinds)
        out << "\n  " << k.material << (k.intoLayer ? " into a layer" : " into the window") << (k.blended ? ", blended" : ", opaque");
    return out.str();
}

// Notes, at every frame, the kinds drawn by the scene graph nodes of the
// whole window, or of its parent's children only. Its own node is empty.
class DrawnKindsProbe : public QQuickItem {
public:
    DrawnKindsProbe(QQuickItem* parent, bool wholeWindow, std::shared_ptr<DrawnKinds> kinds)
        : m_wholeWindow(wholeWindow), m_kinds(std::move(kinds))
    {
        setFlag(ItemHasContents);
        setParentItem(parent);
    }

protected:
    // At the sync, the main thread waiting: the tree holds still.
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData*) override
    {
        if (!node)
            node = new QSGNode;
        else if (QSGNode* from = scope(node))
            collect(from, {1.0});
        QMetaObject::invokeMethod(this, &QQuickItem::update, Qt::QueuedConnection);
        return node;
    }

private:
    QSGNode* scope(QSGNode* own) const
    {
        QSGNode* node = own;
        if (m_wholeWindow) {
            while (node->parent())
                node = node->parent();
            return node;
        }
        // Its own node, its item's node, then the parent's.
        return node->parent() ? node->parent()->parent() : nullptr;
    }
    // `opacities`: the opacity each node reaches the window with, then each
    // layer it is drawn into (a layer draws from a root of its own).
    void collect(QSGNode* node, std::vector<double> opacities)
    {
        switch (node->type()) {
        case QSGNode::OpacityNodeType:
            for (double& o : opacities)
                o *= static_cast<QSGOpacityNode*>(node)->opacity();
            break;
        case QSGNode::RootNodeType:
            if (node->parent())
                opacities.push_back(1.0);
            break;
        case QSGNode::GeometryNodeType: {
            auto* geometryNode = static_cast<QSGGeometryNode*>(node);
            QSGMaterial* material = geometryNode->activeMaterial();
            if (!material || !geometryNode->geometry() || geometryNode->geometry()->vertexCount() == 0)
                break;
            for (std::size_t i = 0; i < opacities.size(); ++i) {
                if (opacities[i] <= 0)
                    continue;
                m_kinds->insert({material->type(), typeid(*material).name(), i > 0,
                                 material->flags().testFlag(QSGMaterial::Blending) || opacities[i] < 0.999});
            }
            break;
        }
        default:
            break;
        }
        for (QSGNode* child = node->firstChild(); child; child = child->nextSibling())
            collect(child, opacities);
    }

    bool m_wholeWindow;
    std::shared_ptr<DrawnKinds> m_kinds;
};

HalvanaJSONPluginComponent component(const nlohmann::json& json) { return json.get<HalvanaJSONPluginComponent>(); }

// A plug-in's lake as a user's looks: a title, a text, a timer, a progress
// bar, buttons, status dots and a list longer than its room.
HalvanaJSONPluginLakeSurface userLake()
{
    const nlohmann::json timer = {{"type", "timer"}, {"startDate", "2021-05-01T00:00:00Z"}, {"endDate", "2031-05-01T00:00:00Z"}};
    HalvanaJSONPluginLakeSurface lake;
    lake.title = component({{"type", "text"}, {"text", "Builds"}});
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < 12; ++i)
        rows.push_back({{"type", "hstack"},
                        {"children",
                         {{{"type", "status"}, {"status", i % 3 ? "success" : "failed"}},
                          {{"type", "text"}, {"text", "Job " + std::to_string(i)}},
                          timer}}});
    for (const nlohmann::json& c : nlohmann::json::array(
             {{{"type", "text"}, {"text", "Nightly"}},
              timer,
              {{"type", "progress"}, {"value", 0.7}},
              {{"type", "hstack"},
               {"children",
                {{{"type", "button"}, {"shape", "roundedRect"}, {"title", "Run"}, {"actionID", "run"}},
                 {{"type", "button"}, {"shape", "circle"}, {"systemImage", "stop.fill"}, {"actionID", "stop"}}}}},
              {{"type", "scroll"}, {"children", rows}}}))
        lake.content.push_back(component(c));
    return lake;
}

// The panel's plug-in lake shows the user's lake; its model, or null when
// the panel has no lake view.
HalvanaJSONPluginLakeModel* showUsersLake(QQuickItem& surface)
{
    QQuickItem* lake = HalvanaTest::findItem(&surface, QStringLiteral("pluginLake"));
    auto* model = lake ? lake->property("model").value<HalvanaJSONPluginLakeModel*>() : nullptr;
    if (!model)
        return nullptr;
    HalvanaJSONPluginPresentedLake presented;
    presented.plugin.identifier = "com.example.builds";
    presented.plugin.name = "Builds";
    presented.plugin.isEnabled = true;
    presented.plugin.lakeSize = HalvanaJSONPluginLakeSize::normal;
    model->showFixedLake(presented, userLake());
    return model;
}

void playSong()
{
    TessaroMusicModel& music = notchTestMusic();
    music.setSource(TessaroMusicSource::spotify);
    music.setSongName(QStringLiteral("First Song"));
    music.setArtistName(QStringLiteral("Someone"));
    music.setDuration(200);
    music.setIsPlaying(true);
}

void stopSong()
{
    TessaroMusicModel& music = notchTestMusic();
    music.setIsPlaying(false);
    music.setSongName({});
    music.setArtistName({});
    music.setSource(TessaroMusicSource::none);
}

} // namespace

namespace {

// Each view a user opens first, opened in the panel after the warm-up: every
// kind of draw it makes, through its entrance and at rest, was drawn by the
// warm-up or by the panel before (software GL then builds nothing new).
struct FirstUse {
    const char* name;
    // What the panel shows before (a song playing).
    std::function<void()> setUp;
    std::function<void()> tearDown;
    std::function<void(TessaroNotchModel&)> open;
    // Given once the view is made (the plug-in's lake gets the user's lake).
    std::function<void(QQuickItem& surface)> fill;
};

void PrintTo(const FirstUse& use, std::ostream* os) { *os << use.name; }

class WarmedFirstUse : public SurfaceTesting::SurfaceQmlFixture<::testing::TestWithParam<FirstUse>> {
protected:
    void SetUp() override
    {
        setUpSurface(builtInScreen());
        place(builtInScreen());
        showSurface();
        QTest::qWait(1200);
    }
    // Frames over `seconds` of the panel's clocks, one per 1/60 s.
    void drawFor(double seconds)
    {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            scheduler.advance(std::chrono::milliseconds(16));
            notchTestAnimationClock().advance(1.0 / 60);
            view->renderFrame();
        }
    }
};

TEST_P(WarmedFirstUse, DrawsNothingTheWarmUpAndThePanelHadNotDrawn)
{
    const FirstUse& use = GetParam();
    QQuickWindow& window = *view->window;
    auto before = std::make_shared<DrawnKinds>();
    auto* panelProbe = new DrawnKindsProbe(window.contentItem(), true, before);
    if (use.setUp)
        use.setUp();
    drawFor(1);
    delete panelProbe;

    auto warmed = std::make_shared<DrawnKinds>();
    {
        TessaroNotchWarmUp warmUp({window, HalvanaTest::engine(), *state, scheduler});
        QSignalSpy finished(&warmUp, &TessaroNotchWarmUp::finished);
        view->renderFrame();
        QTest::qWait(50);
        scheduler.advance(std::chrono::milliseconds(TessaroNotchWarmUp::delayMs));
        ASSERT_EQ(warmUp.stage(), TessaroNotchWarmUp::Stage::drawing);
        new DrawnKindsProbe(warmUp.item(), false, warmed);
        // The panel's clocks run meanwhile, as they do in the program.
        for (int i = 0; i < 2000 && warmUp.stage() == TessaroNotchWarmUp::Stage::drawing; ++i) {
            notchTestAnimationClock().advance(1.0 / 60);
            QTest::qWait(16);
        }
        ASSERT_EQ(finished.size(), 1);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(warmed->empty()) << "the warm-up drew nothing";

    auto opened = std::make_shared<DrawnKinds>();
    auto* openedProbe = new DrawnKindsProbe(window.contentItem(), true, opened);
    use.open(*model);
    QCoreApplication::processEvents();
    if (use.fill)
        use.fill(*view->root);
    drawFor(1.5);
    delete openedProbe;
    model->close(false);
    notchTestAnimationClock().settle();
    if (use.tearDown)
        use.tearDown();

    DrawnKinds missing;
    for (const DrawnKind& kind : *opened)
        if (!warmed->count(kind) && !(before->count(kind) && !kind.intoLayer))
            missing.insert(kind);
    EXPECT_TRUE(missing.empty()) << use.name << " drew what nothing drew before it:" << describe(missing);
}

INSTANTIATE_TEST_SUITE_P(
    Views, WarmedFirstUse,
    ::testing::Values(
        FirstUse{"plugin_lake_with_text_timer_progress_buttons_status_list", {}, {},
                 [](TessaroNotchModel& m) {
                     const auto size = TessaroDesignSizes::pluginLakeNormal;
                     m.presentPluginLake(size.width, size.height, size.bottomRadius);
                 },
                 [](QQuickItem& surface) {
                     ASSERT_TRUE(showUsersLake(surface));
                 }},
        FirstUse{"music_sneak_peek", playSong, stopSong, [](TessaroNotchModel& m) { m.presentSneakPeek(); }, {}},
        FirstUse{"music_lake", playSong, stopSong, [](TessaroNotchModel& m) { m.presentMusicLake(); }, {}}),
    [](const ::testing::TestParamInfo<FirstUse>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A lake opened while the warm-up draws stops it at once (the user's lake
// builds what it draws itself) and shows as it does at any other time: the
// user's own lake, whole, at rest; nothing of the warm-up stays.
TEST_F(WarmUpTest, ALakeOpenedWhileItDrawsStopsItAndShowsTheUsersLake)
{
    QQuickWindow& window = *view->window;
    TessaroNotchWarmUp warmUp({window, HalvanaTest::engine(), *state, scheduler});
    QSignalSpy finished(&warmUp, &TessaroNotchWarmUp::finished);
    view->renderFrame();
    QTest::qWait(50);
    scheduler.advance(std::chrono::milliseconds(TessaroNotchWarmUp::delayMs));
    ASSERT_EQ(warmUp.stage(), TessaroNotchWarmUp::Stage::drawing);
    view->renderFrame();
    ASSERT_EQ(warmUp.stage(), TessaroNotchWarmUp::Stage::drawing) << "the warm-up ended before the lake opened";

    const auto size = TessaroDesignSizes::pluginLakeNormal;
    model->presentPluginLake(size.width, size.height, size.bottomRadius);
    EXPECT_EQ(warmUp.stage(), TessaroNotchWarmUp::Stage::done);
    EXPECT_EQ(finished.size(), 1);
    HalvanaJSONPluginLakeModel* lakeModel = showUsersLake(*view->root);
    ASSERT_TRUE(lakeModel);
    QQuickItem* lake = HalvanaTest::findItem(view->root.get(), QStringLiteral("pluginLake"));
    for (int i = 0; i < 3; ++i) {
        scheduler.advanceSeconds(0.5);
        notchTestAnimationClock().settle();
        view->renderFrame();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(warmUp.item());
    EXPECT_FALSE(HalvanaTest::findItem(view->root.get(), QStringLiteral("warmUpPluginLake")));

    // The user's lake, at rest, inside the window, drawn.
    EXPECT_EQ(lakeModel->contentNodes().size(), userLake().content.size());
    QQuickItem* layer = HalvanaTest::findItem(view->root.get(), QStringLiteral("pluginLakeLayer"));
    ASSERT_TRUE(layer);
    EXPECT_DOUBLE_EQ(layer->opacity(), 1);
    EXPECT_TRUE(lake->isVisible());
    QQuickItem* column = HalvanaTest::findItem(lake, QStringLiteral("lakeColumn"));
    ASSERT_TRUE(column);
    const QRectF drawn = HalvanaTest::sceneRect(*column);
    EXPECT_TRUE(QRectF(0, 0, window.width(), window.height()).contains(drawn));
    const QImage image = view->grab();
    const double scale = image.width() / double(window.width());
    int lit = 0;
    for (int y = int(drawn.top() * scale); y < int(drawn.bottom() * scale); y += 2)
        for (int x = int(drawn.left() * scale); x < int(drawn.right() * scale); x += 2)
            lit += qGray(image.pixel(x, y)) > 128;
    EXPECT_GT(lit, 50) << "the lake's texts are not drawn";

    model->close(false);
    notchTestAnimationClock().settle();
    view->renderFrame();
    EXPECT_EQ(finished.size(), 1);
}

} // namespace
