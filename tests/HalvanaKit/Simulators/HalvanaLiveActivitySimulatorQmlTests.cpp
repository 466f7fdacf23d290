// The main simulator on screen: which sections a mode shows, the control
// panel's options and choices, the panels' sizes, and how a change of the
// simulated effects animates.
#include "../../support/QmlTestSupport.h"
#include "HalvanaKit/Simulators/HalvanaSimulatorPanel.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds the QML source for one simulator. The first argument lands inside the provider and the
// second on the simulator itself; both may be empty. The line break after the provider's
// properties ends their last line, so callers need no closing semicolon. The object names are what
// the tests search for.
QByteArray simulator(const QByteArray& providerProperties, const QByteArray& simulatorProperties)
{
    return "import QtQuick\nimport HalvanaKit.Simulators\n"
           "HalvanaLiveActivitySimulator {\n"
           "  provider: HalvanaSimulatorProvider {\n"
           "    activityID: 'demo'\n" +
           providerProperties +
           "\n    compact: Component { Item { objectName: 'authorCompact'; property halvanaSimulatorContext context } }\n"
           "    sneakPeek: Component { Item { objectName: 'authorBand'; property halvanaSimulatorContext context } }\n"
           "  }\n" +
           simulatorProperties + "\n}\n";
}

// isVisible() takes hidden parents into account. An item that does not exist counts as not shown,
// so a false result does not tell the two apart.
bool shown(const HalvanaTest::TestWindow& w, const char* name)
{
    QQuickItem* item = w.find(name);
    return item && item->isVisible();
}

} // namespace

TEST(SimulatorView, ControlsHiddenTheGivenModeDecides)
{
    auto w = HalvanaTest::show(simulator("", "showsControls: false; mode: HalvanaSimulatorTypes.Mode.compact"), {900, 700});
    ASSERT_TRUE(w);
    EXPECT_FALSE(shown(*w, "controls"));
    EXPECT_TRUE(shown(*w, "compactSection"));
    EXPECT_FALSE(shown(*w, "sneakPeekSection"));
    EXPECT_FALSE(shown(*w, "extraSection")); // all would need extra content

    w->root->setProperty("mode", 4); // all
    // Read straight after the property is set, with no frame rendered between, so the sections
    // have to follow the mode at once.
    EXPECT_TRUE(shown(*w, "sneakPeekSection"));
    EXPECT_FALSE(shown(*w, "extraSection"));
}

TEST(SimulatorView, WithoutSneakPeeksTheModePickerOffersCompactAndExtra)
{
    auto w = HalvanaTest::show(simulator("supportsSneakPeek: false", "mode: HalvanaSimulatorTypes.Mode.both"), {900, 700});
    ASSERT_TRUE(w);
    auto* model = w->root->property("model").value<QObject*>();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->property("modeTitles").toStringList(), (QStringList{"Compact", "Extra"}));
    // The mode stays "both" although the picker has no entry for it, which is why the compact
    // section still shows while the sneak peek, unsupported here, does not.
    EXPECT_EQ(model->property("selectedModeIndex").toInt(), -1); // both is not offered
    EXPECT_TRUE(shown(*w, "compactSection"));
    EXPECT_FALSE(shown(*w, "sneakPeekSection"));

    // With the controls shown, a mode from outside changes nothing.
    w->root->setProperty("mode", 0);
    EXPECT_EQ(model->property("selectedModeIndex").toInt(), -1);
}

TEST(SimulatorView, ThePillShrinksTheCompactPanel)
{
    auto w = HalvanaTest::show(simulator("", "showsControls: true"), {900, 700});
    ASSERT_TRUE(w);
    QQuickItem* author = w->find("authorCompact");
    ASSERT_TRUE(author);
    const double notchWidth = author->width();
    auto* model = w->root->property("model").value<QObject*>();
    model->setProperty("selectedShapeIndex", 1);
    // Lets the new shape's layout settle before the item is looked up again; the earlier pointer
    // is not reused, since a change of shape may rebuild the item.
    w->renderFrame();
    author = w->find("authorCompact");
    ASSERT_TRUE(author);
    // A compact width of 240 becomes 144 for the pill.
    EXPECT_EQ(author->width(), std::max(1.0, std::round(0.6 * notchWidth)));
    EXPECT_EQ(author->scale(), 1); // the loader around it carries the 0.94
}

TEST(SimulatorView, AChangeOfTheSimulationAnimatesAndAnOutlineChangeDoesNot)
{
    auto w = HalvanaTest::show("import QtQuick\nimport HalvanaKit.Simulators\n"
                               "HalvanaLiveActivityCompactSimulator {\n"
                               "  provider: HalvanaSimulatorProvider { activityID: 'demo'\n"
                               "    compact: Component { Item { property halvanaSimulatorContext context } } }\n"
                               "}\n",
                               {600, 200});
    ASSERT_TRUE(w);
    QQuickItem* panel = w->find("effectedPanel");
    ASSERT_TRUE(panel);
    // Measured in scene coordinates, so a scale on the panel or on a parent counts; the item's own
    // width would miss it.
    auto drawnWidth = [&] { return HalvanaTest::sceneRect(*panel).width(); };
    const double full = drawnWidth();
    // Leaves a usable gap between the two midway limits: at 50 they would be 27 and 48.
    ASSERT_GT(full, 50);

    HalvanaSimulatorEffectsValue half;
    half.scale = 0.5;
    w->root->setProperty("simulation", QVariant::fromValue(half));
    // Long enough for the animation to have started and short enough for it not to have ended, so
    // the width must lie strictly between the two scales.
    QTest::qWait(100);
    const double midway = drawnWidth();
    EXPECT_LT(midway, full - 2) << "it has not started";
    EXPECT_GT(midway, full * 0.5 + 2) << "it jumped to the new scale";
    // Polls for up to two seconds, so the test depends on the final width and not on the exact
    // duration.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(drawnWidth() - full * 0.5) < 0.5; }, 2000)) << drawnWidth();
    EXPECT_NEAR(w->root->width(), full * 0.5, 0.5) << "the frame makes room for the scaled panel";

    // The pill is another outline, not a simulation: it takes effect at once.
    w->root->setProperty("panelShape", 1);
    auto* simulated = w->root->property("panel").value<QObject*>();
    ASSERT_TRUE(simulated);
    const auto frame = simulated->property("frame").value<HalvanaSimulatorPanelFrame>();
    // Compared exactly and without waiting: an animated change would still show a width on the way
    // here. The half scale is still set at this point.
    EXPECT_EQ(w->root->width(), frame.visualWidth);
}
