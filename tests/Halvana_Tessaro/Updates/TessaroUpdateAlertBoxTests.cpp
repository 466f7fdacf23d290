#include "Halvana_Tessaro/Updates/TessaroUpdateAlerts.h"

#include <gtest/gtest.h>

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

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
