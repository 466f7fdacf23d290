// The sizes preview: its rows' numbers on a screen set-up, and its window
// (one at a time, rebuilt after a close).
#include "Halvana_Tessaro/Documentation/TessaroLiveActivitySizesWindowController.h"

#include "../../HalvanaKit/LiveActivity/ScreenFixtures.h"
#include "../../support/QmlTestSupport.h"

#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <clocale>

Q_IMPORT_QML_PLUGIN(Tessaro_DocumentationPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MusicPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MotionPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_RendererPlugin)
Q_IMPORT_QML_PLUGIN(HalvanaPlatformPlugin)

TEST(LiveActivitySizes, DimensionTextRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(tessaroDimensionText(240.5, 31), QStringLiteral("241 x 31"));
    EXPECT_EQ(tessaroDimensionText(240.49, 30.5), QStringLiteral("240 x 31"));
}

TEST(LiveActivitySizes, RadiusAndRowsFollowTheMainScreen)
{
    {
        const auto screen = ScreenFixtures::notchedScreen(180);
        ScreenFixtures::MainScreen main(screen);
        EXPECT_EQ(tessaroSizesPanelRadius(screen), std::round(0.125 * 180));
        const auto rows = tessaroLiveActivitySizeRows(screen);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].name, QStringLiteral("Small"));
        EXPECT_EQ(rows[2].name, QStringLiteral("Large"));
        for (const auto& row : rows)
            EXPECT_EQ(row.panelRadius, 23);
        EXPECT_LT(rows[0].totalWidth, rows[2].totalWidth);
    }
    {
        const auto screen = ScreenFixtures::screen(); // no notch
        ScreenFixtures::MainScreen main(screen);
        EXPECT_EQ(tessaroSizesPanelRadius(screen), LiveActivitySize::panelRadius());
        EXPECT_TRUE(tessaroLiveActivitySizeRows(screen)[1].geometry.geometry().screenKind().isNonNotch());
    }
    EXPECT_EQ(tessaroSizesPanelRadius(std::nullopt), LiveActivitySize::panelRadius());
}

TEST(LiveActivitySizes, TheOutlineIgnoresADecimalCommaLocale)
{
    const auto screen = ScreenFixtures::notchedScreen(180);
    ScreenFixtures::MainScreen main(screen);
    const QString before = tessaroLiveActivitySizeRows(screen)[1].outlinePath;
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const QString after = tessaroLiveActivitySizeRows(screen)[1].outlinePath;
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(before, after);
    EXPECT_FALSE(before.contains(QLatin1Char(',')));
}

namespace {
int countVisible(QQuickItem* item, const QString& name)
{
    int n = item->objectName() == name && item->isVisible() ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        n += countVisible(child, name);
    return n;
}
} // namespace

TEST(LiveActivitySizesWindow, OneWindowRebuiltAfterAClose)
{
    TessaroLiveActivitySizesWindowController controller(HalvanaTest::engine(), [] { return std::optional<Platform::ScreenInfo>(); });
    controller.show();
    QPointer<QQuickWindow> first = controller.window();
    ASSERT_TRUE(first);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    EXPECT_EQ(first->size(), QSize(760, 420));
    EXPECT_EQ(first->title(), QStringLiteral("Live Activity Sizes"));
    EXPECT_EQ(countVisible(first->contentItem(), QStringLiteral("sizeName")), 3);

    controller.show();
    EXPECT_EQ(controller.window(), first.data());

    first->close();
    EXPECT_EQ(controller.window(), nullptr);
    controller.show();
    ASSERT_TRUE(controller.window());
    EXPECT_NE(controller.window(), first.data());
}
