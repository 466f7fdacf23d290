#include "Halvana_Tessaro/Updates/TessaroUpdateAlerts.h"

#include <gtest/gtest.h>

#include <iostream>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

namespace {

// What a label shows: its text as rich text when the label reads it so, as it stands otherwise.
QString shownText(const QLabel* label)
{
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

struct Shown {
    QString message;
    QString informative;
};

Shown showAndRead(const TessaroAlert& alert)
{
    Shown shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        for (auto* label : box->findChildren<QLabel*>()) {
            if (label->objectName() == QLatin1String("qt_msgbox_label"))
                shown.message = shownText(label);
            else if (label->objectName() == QLatin1String("qt_msgbox_informativelabel"))
                shown.informative = shownText(label);
        }
        box->buttons().first()->click();
    });
    runTessaroMessageBoxOver(alert, nullptr);
    return shown;
}

} // namespace

// Texts from the network are escaped for the box; the user reads them as they were sent.
TEST(UpdateAlertBox, ShowsTextsAsTheyWereSentMarkupAndQuotesIncluded)
{
    for (const QString& failure : {QStringLiteral("Couldn't reach \"Halvana Tessaro\"."),
                                   QStringLiteral("The service said \"<b>no</b>\" & left.\nTry again later.")}) {
        const Shown shown = showAndRead(tessaroCheckFailedAlert(failure));
        EXPECT_EQ(shown.message.toStdString(), "Couldn't Check For Updates");
        EXPECT_EQ(shown.informative.toStdString(), failure.toStdString());
    }
}

// However the changelog is shaped, the alert is no larger than with one of
// short lines cut at its 20 lines: a long line wraps into the lines it takes,
// those count, and a word wider than the alert is broken, not cut off.
TEST(UpdateAlertBox, ALongChangelogOfAnyShapeKeepsTheAlertSmall)
{
    auto shortLines = [](int count) {
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines << QStringLiteral("Fix %1").arg(i);
        return lines.join(QLatin1Char('\n'));
    };
    struct Shown {
        QSize box;
        QSize text;
        int textWidthNeeded = 0;
    };
    auto show = [](const char* name, const QString& changelog) {
        TessaroUpdateInfo info{QStringLiteral("1.0.0"), QStringLiteral("1.1"), changelog, QUrl(QStringLiteral("https://example.org/get"))};
        Shown shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            shown.box = box->size();
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
                shown.text = label->size();
                // What the label's own text needs at its width: more than it has is cut off.
                QTextDocument document;
                document.setDefaultFont(label->font());
                document.setHtml(label->text());
                document.setTextWidth(label->width());
                shown.textWidthNeeded = int(document.idealWidth());
            }
            if (qEnvironmentVariableIsSet("HALVANA_SHOTS"))
                box->grab().save(qEnvironmentVariable("HALVANA_SHOTS") + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png"));
            box->buttons().last()->click();
        });
        runTessaroMessageBoxOver(tessaroUpdateAvailableAlert(info, tessaroAlertParagraphWrap()), nullptr);
        return shown;
    };
    const Shown reference = show("21 short lines", shortLines(21));
    ASSERT_TRUE(reference.box.isValid());
    const struct {
        const char* name;
        QString changelog;
    } shapes[] = {
        {"one line of 20000 characters", QStringLiteral("Faster start. ").repeated(1430)},
        {"one word of 5000 characters", QStringLiteral("x").repeated(5000)},
        {"400 short lines", shortLines(400)},
        {"20 lines of 300 characters", QStringList(20, QStringLiteral("Fixed a crash. ").repeated(20)).join(QLatin1Char('\n'))},
    };
    for (const auto& shape : shapes) {
        const Shown shown = show(shape.name, shape.changelog);
        EXPECT_LE(shown.box.height(), reference.box.height()) << shape.name;
        EXPECT_LE(shown.box.width(), reference.box.width()) << shape.name;
        EXPECT_LE(shown.textWidthNeeded, shown.text.width()) << shape.name;
        std::cout << shape.name << ": " << shown.box.width() << "x" << shown.box.height() << " px (twenty short lines: "
                  << reference.box.width() << "x" << reference.box.height() << ")\n";
    }
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
