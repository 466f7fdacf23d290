/*
 * Checks that QML text takes the space the C++ measurer predicts, so layouts computed in C++ fit
 * what is drawn. Each sample becomes a small QML document shown in a window, and its label's
 * implicit size is compared with the measured width and line height. A second document exposes the
 * QML family name through a property on its root.
 */
#include "Platform/Text/QtTextMeasurer.h"

#include "tests/support/QmlTestSupport.h"

#include <QQmlProperty>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// Holds the weight twice: qmlWeight is pasted into QML source and weight goes to the measurer, so
// the two must name the same weight.
struct Sample {
    const char* text;
    double size;
    const char* qmlWeight;
    FontWeight weight;
};

// What a view draws with the QML side of the font is as wide as what C++ measured.
TEST(SystemFontInQml, TextIsDrawnAsWideAsMeasured)
{
    const Sample samples[] = {
        {"Now Playing", 13, "Regular", FontWeight::regular},
        {"Halvana Tessaro", 17, "Semibold", FontWeight::semibold},
        {"12:45", 11, "Medium", FontWeight::medium},
        {"Ünïcödé wîdth", 20, "Bold", FontWeight::bold},
    };
    const QtTextMeasurer measurer;
    for (const auto& s : samples) {
        SCOPED_TRACE(s.text);
        // The first sample yields SystemFont.font(13, SystemFont.Regular). The text is set
        // afterwards as a property, so it needs no escaping in the source.
        const QByteArray qml = QByteArray("import QtQuick\nimport HalvanaPlatform\nItem {\n"
                                          "  property alias label: label\n"
                                          "  Text { id: label; objectName: \"label\"; textFormat: Text.PlainText;"
                                          " font: SystemFont.font(") +
                               QByteArray::number(s.size) + ", SystemFont." + s.qmlWeight + ") }\n}\n";
        auto window = HalvanaTest::show(qml, QSize(400, 100));
        ASSERT_TRUE(window);
        QQuickItem* label = window->find("label");
        ASSERT_TRUE(label);
        label->setProperty("text", QString::fromUtf8(s.text));
        EXPECT_EQ(label->property("font").value<QFont>().family(), QtTextMeasurer::familyName());
        // The implicit size is what the text itself needs, whatever the window's size.
        EXPECT_NEAR(label->implicitWidth(), measurer.width(s.text, s.size, s.weight), 0.01);
        EXPECT_NEAR(label->implicitHeight(), measurer.lineHeight(s.size, s.weight), 0.01);
    }
}

TEST(SystemFontInQml, FamilyPropertyIsTheMeasuredFamily)
{
    auto window = HalvanaTest::show("import QtQuick\nimport HalvanaPlatform\n"
                                    "Item { objectName: \"root\"; property string family: SystemFont.family }",
                                    QSize(10, 10));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->root->property("family").toString(), QStringLiteral("Inter"));
}

} // namespace
