#include "Halvana_Tessaro/Notch/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "tests/Halvana_Tessaro/Notch/ProcessNotchModel.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceState.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginServices.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"
#include "Platform/Paths/Paths.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "tests/support/QmlTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Tessaro_NotchSurfacePlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_NotchPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_RendererPlugin)
Q_IMPORT_QML_PLUGIN(HalvanaPlatformPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MusicPlugin)

namespace {

using Platform::ScreenInfo;

ScreenInfo builtInScreen()
{
    ScreenInfo s;
    s.connectorName = "eDP-1";
    s.frame = {0, 0, 1920, 1080};
    s.visibleFrame = {0, 0, 1920, 1048};
    s.displayNumber = 1;
    s.isBuiltIn = true;
    s.physicalWidthMM = 300;
    return s;
}

ScreenInfo externalScreen()
{
    ScreenInfo s = builtInScreen();
    s.connectorName = "HDMI-1";
    s.displayNumber = 2;
    s.isBuiltIn = false;
    s.visibleFrame = {0, 0, 1920, 1056};
    return s;
}

// Repeater delegates are visual children only: search the item tree.
QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

QByteArray surfaceSource()
{
    QFile file(QStringLiteral(":/qt/qml/Tessaro/NotchSurface/TessaroNotchSurface.qml"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

class SurfaceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Platform::DefaultsStore defaults{dir.filePath(QStringLiteral("d.conf"))};
    Platform::ManualScheduler scheduler;
    Platform::ScopedMainScheduler scoped{scheduler};
    Platform::FakeScreenProvider screens;
    Platform::ScopedScreenProvider scopedScreens{screens};
    std::unique_ptr<TessaroNotchModel> model;
    std::unique_ptr<TessaroNotchSurfaceState> state;
    std::unique_ptr<HalvanaTest::TestWindow> view;

    void SetUp() override
    {
        Platform::DefaultsStore::setStandardForTesting(&defaults);
        TessaroAnimationClock::shared().setManual(true);
        screens.list = {builtInScreen()};
        model = makeNotchModelOverProcessServices();
        scheduler.runReady();
        state = std::make_unique<TessaroNotchSurfaceState>(TessaroNotchSurfaceState::Services{model.get()});
    }
    void TearDown() override
    {
        view.reset();
        state.reset();
        model.reset();
        TessaroAnimationClock::shared().setManual(false);
        Platform::DefaultsStore::setStandardForTesting(nullptr);
    }
    void place(const ScreenInfo& screen)
    {
        model->applyScreen(screen);
        state->setScreen(screen);
        TessaroAnimationClock::shared().settle();
    }
    void showSurface()
    {
        view = HalvanaTest::show(surfaceSource(), QSize(988, 524),
                                 {{QStringLiteral("surface"), QVariant::fromValue(state.get())}});
        ASSERT_TRUE(view);
    }
    QRectF notchRect() { return HalvanaTest::sceneRect(*view->find("notchView")); }
};

TEST_F(SurfaceTest, IdleNotchHangsFromTheTopCentreWithTheModelSize)
{
    place(builtInScreen());
    showSurface();
    const QRectF r = notchRect();
    EXPECT_DOUBLE_EQ(r.width(), model->viewWidth());
    EXPECT_DOUBLE_EQ(r.height(), model->viewHeight());
    EXPECT_DOUBLE_EQ(r.center().x(), 494);
    EXPECT_DOUBLE_EQ(r.y(), state->notchTopPadding());
    view->renderFrame();
    const QImage image = view->grab();
    EXPECT_EQ(qAlpha(image.pixel(494, int(r.y() + r.height() / 2))), 255); // black body
    EXPECT_EQ(qAlpha(image.pixel(100, 10)), 0);                           // transparent elsewhere
    EXPECT_EQ(qAlpha(image.pixel(int(r.x()) + 12, int(r.bottom()) - 1)), 0); // beyond the rounded corner
}

TEST_F(SurfaceTest, HoverGrowsTheEmptyNotchAboutItsTopCentre)
{
    place(builtInScreen());
    showSurface();
    const QRectF before = notchRect();
    model->handleHover(true);
    scheduler.advanceSeconds(0.1);
    TessaroAnimationClock::shared().settle();
    view->renderFrame();
    const QRectF after = notchRect();
    EXPECT_NEAR(after.width(), before.width() * 1.1, 0.01);
    EXPECT_NEAR(after.height(), before.height() * 1.4, 0.01);
    EXPECT_NEAR(after.center().x(), 494, 0.01);
    EXPECT_NEAR(after.y(), before.y(), 0.01);
}

TEST_F(SurfaceTest, ExternalScreenDrawsThePillInsetFromItsRectangle)
{
    place(externalScreen());
    showSurface();
    ASSERT_TRUE(state->usesExternalPill());
    view->renderFrame();
    const QRectF r = notchRect();
    const QImage image = view->grab();
    // The notch shape of a built-in screen would fill the rectangle's top
    // edge; the pill leaves its top corners clear.
    EXPECT_EQ(qAlpha(image.pixel(int(r.x()) + 1, int(r.y()) + 1)), 0);
    EXPECT_EQ(qAlpha(image.pixel(494, int(r.center().y()))), 255);
    EXPECT_GT(r.y(), 6); // centred in the menu bar
}

TEST_F(SurfaceTest, GlassIsATranslucentFillAndBlackIsOpaque)
{
    place(builtInScreen());
    model->setGlassStyle(TessaroNotchGlassStyle::liquidGlass);
    showSurface();
    view->renderFrame();
    const QRectF r = notchRect();
    const int alpha = qAlpha(view->grab().pixel(494, int(r.center().y())));
    EXPECT_GT(alpha, 150);
    EXPECT_LT(alpha, 250);
}

TEST_F(SurfaceTest, NoCapsuleBesideTheBareNotch)
{
    place(builtInScreen());
    showSurface();
    EXPECT_FALSE(state->extraVisible());
    EXPECT_FALSE(view->find("extraCapsule")->isVisible());
}

struct OnePlugin final : HalvanaJSONPluginInstalledPluginSource {
    std::vector<HalvanaJSONPluginInstalledPluginInfo> installedPluginInfos() const override
    {
        HalvanaJSONPluginInstalledPluginInfo info;
        info.identifier = "dev.test.kitchen";
        info.name = "Kitchen";
        info.isEnabled = true;
        return {info};
    }
};

TEST_F(SurfaceTest, PluginActivityShowsItsSneakPeekAndCapsuleWhereTheStateSays)
{
    Platform::Paths::setApplicationSupportForTesting(std::filesystem::path(dir.path().toStdString()));
    OnePlugin installed;
    HalvanaJSONPluginHost::setInstalledPluginSource(&installed);
    HalvanaJSONPluginClientContext client;
    client.id = QUuid::createUuid();
    client.identity.installedPluginIdentifier = "dev.test.kitchen";
    client.identity.isCodeSignatureTrusted = true;
    client.identity.processIdentifier = 4343;
    auto& manager = HalvanaJSONPluginManager::shared();
    manager.clientDidConnect(client);
    auto send = [&](const std::string& json) {
        auto command = HalvanaJSONPluginValidator::decodeCommand(json);
        ASSERT_TRUE(command.ok()) << json;
        manager.handleCommand(command.value(), client);
        scheduler.runReady();
    };
    const ScreenInfo screen = builtInScreen();
    model->targetScreen = [screen] { return std::optional<ScreenInfo>(screen); };
    place(screen);
    send(R"({"schemaVersion":1,"type":"create","activityID":"tea","priority":"high","surfaces":{"compactLiveActivity":{"leftSlot":{"type":"text","text":"Tea"}},"sneakPeek":{"center":{"type":"text","text":"Steeping"}}}})");
    send(R"({"schemaVersion":1,"type":"create","activityID":"kettle","priority":"low","surfaces":{"compactLiveActivity":{"leftSlot":{"type":"text","text":"K"}},"extraLiveActivity":{"leftSlot":{"type":"text","text":"K"}}}})");
    TessaroAnimationClock::shared().settle();
    showSurface();
    QQuickItem* capsule = view->find("extraCapsule");
    ASSERT_TRUE(capsule);
    EXPECT_TRUE(state->extraVisible());
    EXPECT_DOUBLE_EQ(capsule->x(), state->extraX());
    EXPECT_DOUBLE_EQ(capsule->y(), state->extraY());
    EXPECT_DOUBLE_EQ(capsule->width(), state->extraWidth());
    EXPECT_DOUBLE_EQ(capsule->height(), state->extraHeight());

    model->presentSneakPeek();
    TessaroAnimationClock::shared().settle();
    view->renderFrame();
    QQuickItem* peek = findItem(view->root.get(), QStringLiteral("sneakPeek"));
    ASSERT_TRUE(peek);
    EXPECT_DOUBLE_EQ(peek->width(), state->sneakPeekFrameWidth());
    EXPECT_DOUBLE_EQ(peek->height(), state->sneakPeekFrameHeight());
    EXPECT_NEAR(HalvanaTest::sceneRect(*peek).center().x(), 494, 0.5);

    for (const char* id : {"tea", "kettle"})
        send(std::string(R"({"schemaVersion":1,"type":"dismiss","activityID":")") + id + "\"}");
    manager.clientDidDisconnect(client);
    scheduler.runReady();
    view.reset();
    HalvanaJSONPluginHost::setInstalledPluginSource(nullptr);
    Platform::Paths::setApplicationSupportForTesting(std::nullopt);
}

} // namespace
