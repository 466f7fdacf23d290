/*
 * Loads short QML snippets into the shared test engine and checks from C++ what they show. The
 * helper compiles a snippet held in memory and hands back its root object, whose properties mirror
 * the values under test so that they can be read by name. One test starts an animation and a
 * delayed fade from QML and moves their time by hand; the other reads the engine's singletons,
 * then changes the music model in C++ and expects the QML bindings to follow.
 */
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Motion/TessaroNotchAnimations.h"
#include "Halvana_Tessaro/Notch/TessaroNotchContentState.h"
#include "Halvana_Tessaro/Notch/TessaroNotchScrollHandler.h"

#include "Platform/Dispatch/ManualScheduler.h"
#include "tests/support/QmlTestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Statically linked QML modules need this reference, or the linker may drop them and the imports
// in the snippets would fail.
Q_IMPORT_QML_PLUGIN(Tessaro_MotionPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_NotchPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MusicPlugin)

namespace {

// Waits up to five seconds for the snippet to compile. A compile error is recorded as a test
// failure and gives null, so callers assert on the result before they use it. The caller owns the
// returned object.
std::unique_ptr<QObject> create(const QByteArray& qml)
{
    QQmlComponent component(&HalvanaTest::engine());
    component.setData(qml, QUrl(QStringLiteral("memory:/notch.qml")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !component.isLoading(); }, 5000));
    if (component.isError()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    return std::unique_ptr<QObject>(component.create());
}

} // namespace

// The surface drives animated values from QML with the shared animations.
TEST(TessaroNotchQml, AnimatedValuesAndTheBlurFadeWorkFromQml)
{
    // Two time sources are in play: this scheduler runs delayed work, the clock below moves
    // animations. Both are declared before the QML root, so the root is destroyed first.
    Platform::ManualScheduler scheduler;
    Platform::ScopedMainScheduler scope(scheduler);
    // As the application's start-up does: what QML makes runs on the engine's clock.
    TessaroAnimationClock clock;
    clock.setManual(true);
    TessaroAnimationClock::install(HalvanaTest::engine(), clock);
    auto root = create(R"(
        import QtQml
        import Tessaro.Motion
        import Tessaro.Notch
        QtObject {
            property TessaroAnimatedReal width: TessaroAnimatedReal { value: 170 }
            property TessaroDelayedBlurFade fade: TessaroDelayedBlurFade {
                isActive: true; timing.delay: 0.04; timing.duration: 0.28; timing.blurRadius: 18; timing.scale: 0.7
            }
            readonly property real drawnWidth: width.value
            readonly property real drawnBlur: fade.blur.value
            readonly property int peek: TessaroNotchTypes.TessaroNotchContentState.sneakPeek
            function open() { width.animateTo(410, TessaroNotchAnimations.lakeOpenAnimation) }
        }
    )");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->property("drawnWidth").toDouble(), 170);
    EXPECT_EQ(root->property("peek").toInt(), int(TessaroNotchContentState::sneakPeek));
    // The fade entered its hidden state when the component completed.
    EXPECT_EQ(root->property("drawnBlur").toDouble(), 18);

    QMetaObject::invokeMethod(root.get(), "open");
    auto* width = root->property("width").value<TessaroAnimatedReal*>();
    ASSERT_TRUE(width);
    EXPECT_EQ(width->animation(), TessaroNotchAnimations::lakeOpenAnimation());
    clock.advance(0.05);
    EXPECT_GT(root->property("drawnWidth").toDouble(), 170);

    // The order matters: 0.04 s is the fade's own delay, so the scheduler has to release the fade
    // before settling the clock can carry its blur from 18 to 0.
    scheduler.advanceSeconds(0.04);
    clock.settle();
    EXPECT_EQ(root->property("drawnWidth").toDouble(), 410);
    EXPECT_EQ(root->property("drawnBlur").toDouble(), 0);
}

// QML reaches the scroll handler and music model of its engine.
TEST(TessaroNotchQml, SingletonsAreTheSharedInstances)
{
    auto root = create(R"(
        import QtQml
        import Tessaro.Motion
        import Tessaro.Notch
        import Tessaro.Music
        QtObject {
            readonly property real squeeze: TessaroNotchScrollHandler.animatedScrollSqueezeAmount.value
            readonly property bool closing: TessaroNotchScrollHandler.isClosingBySwipeUp
            readonly property string song: TessaroMusicModel.songName
            readonly property bool spotify: TessaroMusicModel.source === TessaroMusicTypes.TessaroMusicSource.spotify
        }
    )");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->property("squeeze").toDouble(), 0);
    EXPECT_FALSE(root->property("closing").toBool());
    EXPECT_FALSE(root->property("spotify").toBool());
    // The C++ side fetches the model through the same engine, so a write here shows up in the QML
    // properties only if both sides hold one instance.
    TessaroMusicModel& music = *TessaroMusicModel::of(&HalvanaTest::engine());
    music.setSongName("Night Drive");
    music.setSource(TessaroMusicSource::spotify);
    EXPECT_EQ(root->property("song").toString(), "Night Drive");
    EXPECT_TRUE(root->property("spotify").toBool());
}
