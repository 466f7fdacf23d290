#include "Halvana_Tessaro/App/TessaroApplication.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchPanel.h"

#include <gtest/gtest.h>

namespace {

TEST(TessaroApplication, OnlyTheFirstPluginPackageIsOpened)
{
    struct Case {
        QStringList paths;
        std::optional<QString> expected;
    };
    const QString a = QStringLiteral("/home/u/A.halvanaplugin");
    const QString b = QStringLiteral("/home/u/B.halvanaplugin");
    for (const Case& c : {Case{{a, b}, a},
                          Case{{QStringLiteral("/x/readme.txt"), b, a}, b},
                          Case{{QStringLiteral("/x/TIMER.HALVANAPLUGIN")}, QStringLiteral("/x/TIMER.HALVANAPLUGIN")},
                          Case{{QStringLiteral("/x/Timer.halvanaplugin/")}, QStringLiteral("/x/Timer.halvanaplugin/")},
                          Case{{QStringLiteral("/x/halvanaplugin"), QStringLiteral("/x/a.halvanaplugin.zip")}, std::nullopt},
                          Case{{}, std::nullopt}}) {
        EXPECT_EQ(firstPluginPackage(c.paths), c.expected) << c.paths.join(QLatin1Char(',')).toStdString();
    }
}

TEST(TessaroNotchPanel, ContextMenuTitleCarriesTheVersionWhenThereIsOne)
{
    EXPECT_EQ(TessaroNotchPanel::contextMenuTitle(QString()), QStringLiteral("Halvana Tessaro"));
    EXPECT_EQ(TessaroNotchPanel::contextMenuTitle(QStringLiteral("1.0.0")), QStringLiteral("Halvana Tessaro 1.0.0"));
}

} // namespace
