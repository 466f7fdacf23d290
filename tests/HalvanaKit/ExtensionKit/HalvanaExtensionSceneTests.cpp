/*
 * Loads extension declarations through the test QML engine and checks what their scenes offer
 * before and after a view is made. The first test looks scenes up by identifier without creating
 * content; the second creates the sample's compact view itself and sends it a state over the
 * session bus. That second path needs a running bus and the bundle identifier in the environment
 * before the sample is loaded.
 */
#include "HalvanaKit/ExtensionKit/HalvanaActivityPoster.h"
#include "HalvanaKit/ExtensionKit/Scenes/HalvanaExtensionScenes.h"
#include "tests/support/QmlTestSupport.h"

#include <QDBusConnection>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(HalvanaExtensionScenes, EachSceneCarriesItsIdentifierAndNoConnection)
{
    QQmlComponent component(&HalvanaTest::engine());
    component.setData(R"(
        import QtQuick
        import HalvanaKit.Extensions
        HalvanaExtension {
            HalvanaLiveActivity { Component { Item { Component.onCompleted: created = true } } }
            HalvanaExtraLiveActivity {}
            HalvanaSneakPeek {}
            HalvanaSettings {}
            property bool created: false
        })",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* extension = qobject_cast<HalvanaExtension*>(object.get());
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->extensionPointIdentifier(), QStringLiteral("com.norvelle.HalvanaOne.HalvanaOne.extension"));
    for (const char* id : {"halvana.liveActivity.compact", "halvana.liveActivity.extra", "halvana.liveActivity.sneakPeek",
                           "halvana.settings"}) {
        auto* scene = extension->scene(QString::fromLatin1(id));
        ASSERT_NE(scene, nullptr) << id;
        EXPECT_FALSE(scene->acceptsConnection());
    }
    // The flag would be set by the activity's inner item, so it also shows that looking a scene up
    // builds nothing.
    EXPECT_FALSE(object->property("created").toBool()); // the view is made only when the host asks
    EXPECT_EQ(extension->scene(QStringLiteral("other")), nullptr);
}

TEST(HalvanaExtensionScenes, TheSampleShowsTheTimeItPosts)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    // Must be set before the component is created and must equal the bundle posted to below, or
    // the state would be meant for another extension.
    qputenv("HALVANA_EXTENSION_BUNDLE_IDENTIFIER", "com.halvana.samples.clock");
    QQmlComponent component(&HalvanaTest::engine(), QUrl::fromLocalFile(QStringLiteral(HALVANA_SAMPLE_SCENES)));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* compact = qobject_cast<HalvanaExtension*>(object.get())->scene(QStringLiteral("halvana.liveActivity.compact"));
    ASSERT_TRUE(compact && compact->content());
    std::unique_ptr<QObject> view(compact->content()->create());
    ASSERT_TRUE(view) << compact->content()->errorString().toStdString();
    // Empty before the first post, so the time seen later must come from the posted state and not
    // from a clock in the view.
    EXPECT_EQ(view->property("text").toString(), QString());
    const std::string state = R"({"time":"12:34:56"})";
    HalvanaActivityPoster::updateActivityState("com.halvana.samples.clock", std::nullopt,
                                               HalvanaActivityBytes(state.begin(), state.end()), true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->property("text").toString() == QStringLiteral("12:34:56"); }, 3000));
}

} // namespace
