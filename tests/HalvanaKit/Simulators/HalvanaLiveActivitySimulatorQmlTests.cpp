// The main simulator on screen: which sections a mode shows, the control
// panel's options and choices, and the panels' sizes.
#include "../../support/QmlTestSupport.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace {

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
    w->renderFrame();
    author = w->find("authorCompact");
    ASSERT_TRUE(author);
    EXPECT_EQ(author->width(), std::max(1.0, std::round(0.6 * notchWidth)));
    EXPECT_EQ(author->scale(), 1); // the loader around it carries the 0.94
}
