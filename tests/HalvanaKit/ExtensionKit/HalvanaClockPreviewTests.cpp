// The sample extension's preview shows what its scenes show: each view the
// simulator draws for ClockPreview.qml has the pixels of the same scene of
// the sample's declaration, fed the same state over the activity channel and
// drawn at the same size.
#include "HalvanaKit/ExtensionKit/HalvanaActivityPoster.h"
#include "HalvanaKit/ExtensionKit/Scenes/HalvanaExtensionScenes.h"
#include "tests/support/QmlTestSupport.h"

#include <QAnimationDriver>
#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QSignalSpy>
#include <QtMath>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Holds every animation where it starts, so the extra capsule's pulse shows
// the same phase in both drawings.
class StoppedClock : public QAnimationDriver {
public:
    qint64 elapsed() const override { return 0; }
};

// Gives a null image when there is no item, the grab is refused or it takes longer than three
// seconds. Fractional sizes are rounded up, so 120.2 becomes 121 pixels, and both drawings are
// brought to one pixel format before they are compared.
QImage grab(QQuickItem* item)
{
    if (!item)
        return {};
    QSharedPointer<QQuickItemGrabResult> result = item->grabToImage(QSize(qCeil(item->width()), qCeil(item->height())));
    if (!result)
        return {};
    QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
    if (!ready.wait(3000))
        return {};
    return result->image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

struct Case {
    // Serves as the test's suffix and as the start of the screenshot file names, so it has to be
    // unique and free of characters that either would refuse.
    const char* name;
    const char* sceneID;
    int mode; // HalvanaSimulatorTypes::Mode
    const char* simulatorView;
    bool liquidGlass;
    // When false, nothing is posted and no activity is looked up in the scene's view.
    bool hasState;
};

// The two compact rows share scene and view and differ only in the glass style, which goes to the
// simulator as a property and to the scene with the post.
const Case cases[] = {
    {"compact", "halvana.liveActivity.compact", 0, "compactView", false, true},
    {"compactUnderLiquidGlass", "halvana.liveActivity.compact", 0, "compactView", true, true},
    {"sneakPeekBand", "halvana.liveActivity.sneakPeek", 1, "bandView", false, true},
    {"extra", "halvana.liveActivity.extra", 2, "extraView", false, false},
};

class HalvanaClockPreview : public ::testing::TestWithParam<Case> {
protected:
    // The static local makes and installs the clock once per process, even if the suite is set up
    // again. It is never uninstalled, so animations stay held for the tests that run afterwards
    // too.
    static void SetUpTestSuite()
    {
        static StoppedClock* clock = [] {
            auto* c = new StoppedClock;
            c->install();
            return c;
        }();
        (void)clock;
    }
    void SetUp() override
    {
        // The state reaches the scene over the session bus. Skipping here, in the set-up, keeps
        // the test body from running at all.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        // The same identifier the test body posts under, set before any scene is created.
        qputenv("HALVANA_EXTENSION_BUNDLE_IDENTIFIER", "com.halvana.samples.clock");
    }
};

TEST_P(HalvanaClockPreview, TheSimulatorDrawsTheScenesPixels)
{
    const Case& c = GetParam();
    QQmlEngine& engine = HalvanaTest::engine();

    // The preview, as `halvana-simulator ClockPreview.qml` shows it.
    QQmlComponent previewFile(&engine, QUrl::fromLocalFile(QStringLiteral(HALVANA_SAMPLE_PREVIEW)));
    // Declared before the simulator that is given a plain pointer to it, so it is destroyed after
    // the simulator.
    std::unique_ptr<QObject> provider(previewFile.create());
    ASSERT_TRUE(provider) << previewFile.errorString().toStdString();
    ASSERT_TRUE(provider->inherits("HalvanaSimulatorProvider"));
    // The state comes from the preview itself and is later posted to the scene, so both sides draw
    // the same time.
    const QVariantMap state = provider->property("state").toMap();
    if (c.hasState) {
        ASSERT_FALSE(state.value(QStringLiteral("time")).toString().isEmpty());
    }
    auto simulator = HalvanaTest::show(
        "import QtQuick\nimport HalvanaKit.Simulators\n"
        "HalvanaLiveActivitySimulator { showsControls: false; showsDiagnostics: false; showsLabels: false }\n",
        {900, 500},
        {{QStringLiteral("provider"), QVariant::fromValue(provider.get())},
         {QStringLiteral("mode"), c.mode},
         {QStringLiteral("isLiquidGlass"), c.liquidGlass}});
    ASSERT_TRUE(simulator);
    QQuickItem* loader = simulator->find(c.simulatorView);
    ASSERT_TRUE(loader && loader->isVisible());
    ASSERT_TRUE(loader->property("item").value<QQuickItem*>()) << "the preview has no " << c.name << " view";
    // The scene is sized from the rectangle this view covers in its window, which matches the
    // view's own size only while it is unscaled.
    ASSERT_EQ(loader->scale(), 1.0);
    const QRectF place = HalvanaTest::sceneRect(*loader);
    ASSERT_GT(place.width(), 10);
    ASSERT_GT(place.height(), 10);

    // The same scene of the declaration, posted the same state, at the size
    // the simulator gave its view.
    QQmlComponent declaration(&engine, QUrl::fromLocalFile(QStringLiteral(HALVANA_SAMPLE_SCENES)));
    std::unique_ptr<QObject> extension(declaration.create());
    ASSERT_TRUE(extension) << declaration.errorString().toStdString();
    HalvanaExtensionScene* scene = qobject_cast<HalvanaExtension*>(extension.get())->scene(QString::fromLatin1(c.sceneID));
    ASSERT_TRUE(scene && scene->content());
    // An item can be grabbed only while it is in a window, so the scene's view gets an empty one
    // of the simulator's size.
    auto hosted = HalvanaTest::show("import QtQuick\nItem {}\n", simulator->window->size());
    ASSERT_TRUE(hosted);
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(scene->content()->create()));
    ASSERT_TRUE(view) << scene->content()->errorString().toStdString();
    // This sets the visual parent only. The pointer above still owns the view and, being declared
    // after the window, frees it first.
    view->setParentItem(hosted->root.get());
    view->setSize(place.size());
    if (c.hasState) {
        const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(state)).toJson(QJsonDocument::Compact);
        auto* activity = view->property("activity").value<HalvanaActivityState*>();
        ASSERT_TRUE(activity);
        HalvanaActivityPoster::updateActivityState("com.halvana.samples.clock", std::nullopt,
                                                   HalvanaActivityBytes(json.begin(), json.end()), true, c.liquidGlass);
        // Delivery is asynchronous, so the test waits for both the state and the glass style
        // before it draws. Grabbing earlier could catch the view without its time.
        ASSERT_TRUE(QTest::qWaitFor([&] { return activity->state().isValid() && activity->isLiquidGlass() == c.liquidGlass; }, 3000));
    }
    hosted->renderFrame();

    // Each view drawn on its own at its size, without the panel's outline
    // and effects round it.
    const QImage previewed = grab(loader->property("item").value<QQuickItem*>());
    const QImage shown = grab(view.get());
    // Two failed grabs would both be null and equal in size, so one of them is checked before the
    // sizes are compared.
    ASSERT_FALSE(shown.isNull());
    ASSERT_EQ(previewed.size(), shown.size());
    int lit = 0, different = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // Counts pixels with an alpha above 60 of 255. Without this count two blank images
            // would pass as identical.
            lit += qAlpha(shown.pixel(x, y)) > 60;
            // The sizes were asserted equal above, so each position exists in both images.
            different += previewed.pixel(x, y) != shown.pixel(x, y);
        }
    }
    EXPECT_GT(lit, 20) << "the scene drew nothing to compare";
    EXPECT_EQ(different, 0) << c.name << ": " << different << " of " << shown.width() * shown.height() << " pixels differ";
    // The pair is written only when pixels differ and a folder is named, for example as
    // compact-preview.png and compact-scene.png.
    if (different && qEnvironmentVariableIsSet("HALVANA_SCREENSHOT_DIR")) {
        const QString folder = qEnvironmentVariable("HALVANA_SCREENSHOT_DIR") + QLatin1Char('/');
        previewed.save(folder + QLatin1String(c.name) + QStringLiteral("-preview.png"));
        shown.save(folder + QLatin1String(c.name) + QStringLiteral("-scene.png"));
    }
}

// The sample posts its time every second: its scene writes a line when the
// time first shows and when the way it shows changes, not one a second.
QStringList consoleLines;
// Qt takes a plain function as its message handler, which is why the lines go to a list outside
// the test. While it is installed, messages without the sample's tag are dropped.
void recordConsole(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QLatin1String("[HalvanaClock]")))
        consoleLines << message;
}

TEST(HalvanaClockScene, APostEverySecondWritesNoLineASecond)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    qputenv("HALVANA_EXTENSION_BUNDLE_IDENTIFIER", "com.halvana.samples.clock");
    QQmlEngine& engine = HalvanaTest::engine();
    QQmlComponent declaration(&engine, QUrl::fromLocalFile(QStringLiteral(HALVANA_SAMPLE_SCENES)));
    std::unique_ptr<QObject> extension(declaration.create());
    ASSERT_TRUE(extension) << declaration.errorString().toStdString();
    HalvanaExtensionScene* scene = qobject_cast<HalvanaExtension*>(extension.get())->scene(QStringLiteral("halvana.liveActivity.compact"));
    ASSERT_TRUE(scene && scene->content());
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(scene->content()->create()));
    ASSERT_TRUE(view);
    auto* activity = view->property("activity").value<HalvanaActivityState*>();
    ASSERT_TRUE(activity);
    // Emptied so that a repeated run starts from nothing. The handler goes in after the view is
    // created, so lines written during creation are not counted.
    consoleLines.clear();
    const QtMessageHandler before = qInstallMessageHandler(recordConsole);
    // Posts one time and reports whether the view came to show it in the wanted style within three
    // seconds, repeating the post up to the given number of tries. Adding 10 keeps the seconds at
    // two digits: second 0 is posted as 12:45:10 and second 7 as 12:45:17.
    auto post = [&](int second, bool liquidGlass, int tries = 1) {
        const std::string json = "{\"time\":\"12:45:" + std::to_string(10 + second) + "\"}";
        for (int t = 0; t < tries; ++t) {
            HalvanaActivityPoster::updateActivityState("com.halvana.samples.clock", std::nullopt,
                                                       HalvanaActivityBytes(json.begin(), json.end()), true, liquidGlass);
            if (QTest::qWaitFor([&] { return view->property("text").toString().endsWith(QString::number(10 + second))
                                             && activity->isLiquidGlass() == liquidGlass; }, 3000))
                return true;
        }
        return false;
    };
    // The state's reader subscribes on the bus as it is made: on a loaded
    // machine the first post can come before that, so it is sent again.
    EXPECT_TRUE(post(0, false, 5));
    // Five posts that change nothing but the time. Each is waited for until it shows, so a line
    // written for any of them would be in the list by the count below, as long as it is written no
    // later than the text changes.
    for (int second = 1; second < 6; ++second)
        EXPECT_TRUE(post(second, false)) << second;
    // The style changes with this post and stays the same with the next, so the pair may add one
    // line and no more.
    EXPECT_TRUE(post(6, true));
    EXPECT_TRUE(post(7, true));
    // Put back before the first assertion that can leave the test. The checks since the handler
    // was installed are all EXPECTs, which carry on after a failure.
    qInstallMessageHandler(before);
    // Eight posts: the first time, then the glass style's change.
    ASSERT_EQ(consoleLines.size(), 2)        << consoleLines.join(QLatin1Char('\n')).toStdString();
    // The count was asserted just before, so both indexes exist. The time is the one from the post
    // of second 0.
    EXPECT_EQ(consoleLines[0], QStringLiteral("[HalvanaClock] shows 12:45:10 liquidGlass=false"));
    // Only the ending is compared, which leaves open the time this line carries.
    EXPECT_TRUE(consoleLines[1].endsWith(QLatin1String(" liquidGlass=true"))) << consoleLines[1].toStdString();
}

// The case's name ends the test's name, as in
// Scenes/HalvanaClockPreview.TheSimulatorDrawsTheScenesPixels/extra, so a single scene can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(Scenes, HalvanaClockPreview, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
