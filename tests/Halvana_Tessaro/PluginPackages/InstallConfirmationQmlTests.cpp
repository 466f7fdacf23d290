#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallConfirmationWindow.h"

#include "../../support/QmlTestSupport.h"

#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

Q_IMPORT_QML_PLUGIN(Tessaro_PluginPackagesPlugin)

namespace {

struct Answers {
    int confirmed = 0;
    int cancelled = 0;
};

HalvanaJSONPluginInstallConfirmationRequest request(Answers& answers, std::optional<std::string> icon = std::nullopt)
{
    HalvanaJSONPluginInstallConfirmationRequest r;
    r.pluginName = "Sample Clock";
    r.developerName = "Example Developer";
    r.version = "1.2.0";
    r.iconSourcePath = std::move(icon);
    r.actionTitle = "Install";
    r.prompt = "Are you sure you want to install \"Sample Clock\"?";
    r.detail = "This plugin will run local code and send JSON updates to Halvana. Install plugins only from developers "
               "you trust.\n\nIt may ask to use: Camera and Microphone. This edition refuses those requests.";
    r.confirmAction = [&answers] { ++answers.confirmed; };
    r.cancelAction = [&answers] { ++answers.cancelled; };
    return r;
}

HalvanaJSONPluginInstallConfirmationWindow& confirmation()
{
    // One for the test program, kept as the application keeps its own.
    static auto* window = [] {
        auto* w = new HalvanaJSONPluginInstallConfirmationWindow;
        w->setEngine(&HalvanaTest::engine());
        return w;
    }();
    return *window;
}

QQuickItem* item(QQuickWindow* window, const char* name)
{
    return window->findChild<QQuickItem*>(name);
}

QQuickWindow* shownWindow()
{
    QQuickWindow* window = confirmation().window();
    EXPECT_NE(window, nullptr);
    if (!window)
        return nullptr;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    return window;
}

void click(QQuickWindow* window, const char* name)
{
    QQuickItem* target = item(window, name);
    ASSERT_NE(target, nullptr) << name;
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

// Lets deferred deletions and closes run.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(InstallConfirmation, ConfirmButtonAnswersOnceAndCloses)
{
    Answers answers;
    confirmation().show(request(answers));
    QQuickWindow* window = shownWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), "Install Plugin");
    EXPECT_EQ(window->width(), 380);
    EXPECT_GE(window->height(), 300);
    // Everything, the buttons included, lies inside the panel.
    QQuickItem* confirm = item(window, "confirmButton");
    ASSERT_TRUE(confirm);
    EXPECT_LE(confirm->mapToScene(QPointF(0, confirm->height())).y(), window->height());
    click(window, "confirmButton");
    settle();
    EXPECT_EQ(answers.confirmed, 1);
    EXPECT_EQ(answers.cancelled, 0);
    EXPECT_EQ(confirmation().window(), nullptr);
    // A later cancel of the resolved confirmation runs nothing.
    confirmation().cancel();
    EXPECT_EQ(answers.cancelled, 0);
}

TEST(InstallConfirmation, KeysAnswerLikeTheirButtons)
{
    for (auto [key, expectConfirmed] : {std::pair{Qt::Key_Return, true}, std::pair{Qt::Key_Escape, false}}) {
        Answers answers;
        confirmation().show(request(answers));
        QQuickWindow* window = shownWindow();
        ASSERT_TRUE(window);
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, key);
        settle();
        EXPECT_EQ(answers.confirmed, expectConfirmed ? 1 : 0) << key;
        EXPECT_EQ(answers.cancelled, expectConfirmed ? 0 : 1) << key;
        EXPECT_EQ(confirmation().window(), nullptr);
    }
}

TEST(InstallConfirmation, CancelAndClosingRunCancelOnce)
{
    {
        Answers answers;
        confirmation().show(request(answers));
        QQuickWindow* window = shownWindow();
        ASSERT_TRUE(window);
        click(window, "cancelButton");
        settle();
        EXPECT_EQ(answers.cancelled, 1);
        EXPECT_EQ(answers.confirmed, 0);
    }
    {
        Answers answers;
        confirmation().show(request(answers));
        QQuickWindow* window = shownWindow();
        ASSERT_TRUE(window);
        window->close(); // the panel's close button
        settle();
        EXPECT_EQ(answers.cancelled, 1);
        EXPECT_EQ(answers.confirmed, 0);
        EXPECT_EQ(confirmation().window(), nullptr);
    }
}

TEST(InstallConfirmation, ASecondRequestCancelsTheFirst)
{
    Answers first, second;
    confirmation().show(request(first));
    QPointer<QQuickWindow> firstWindow = shownWindow();
    confirmation().show(request(second));
    settle();
    EXPECT_EQ(first.cancelled, 1);
    EXPECT_EQ(first.confirmed, 0);
    EXPECT_TRUE(!firstWindow || !firstWindow->isVisible());
    QQuickWindow* window = shownWindow();
    ASSERT_TRUE(window);
    click(window, "confirmButton");
    settle();
    EXPECT_EQ(second.confirmed, 1);
    EXPECT_EQ(second.cancelled, 0);
    EXPECT_EQ(first.cancelled, 1);
}

TEST(InstallConfirmation, IconFileElsePlaceholderAndScreenshot)
{
    Answers answers;
    confirmation().show(request(answers, "/no/such/icon.png"));
    QQuickWindow* window = shownWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(item(window, "placeholderIcon")->isVisible());
    EXPECT_FALSE(item(window, "iconImage")->isVisible());
    confirmation().cancel();
    settle();

    const std::string icon = std::string(HALVANA_SAMPLE_PACKAGE) + "/icon.svg";
    confirmation().show(request(answers, icon));
    window = shownWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(item(window, "iconImage")->isVisible());
    EXPECT_EQ(item(window, "developerLine")->property("text").toString(), "Example Developer - 1.2.0");
    EXPECT_EQ(item(window, "title")->property("text").toString(), "Install Sample Clock");
    const QImage shot = window->grabWindow();
    EXPECT_FALSE(shot.isNull());
    std::filesystem::create_directories(HALVANA_SHOTS_DIR);
    EXPECT_TRUE(shot.save(QString(HALVANA_SHOTS_DIR) + "/install-confirmation.png"));
    confirmation().cancel();
    settle();
}

TEST(InstallConfirmationView, DeveloperLineAndPlacement)
{
    using View = HalvanaJSONPluginInstallConfirmationView;
    EXPECT_EQ(View::developerLineFor("Clock", std::string("  "), " 1.0 "), "1.0");
    EXPECT_EQ(View::developerLineFor("Clock", std::string(" Dev\n"), "2.1"), "Dev - 2.1");
    EXPECT_EQ(View::developerLineFor("Clock", std::string("Dev"), "  "), "Clock");
    EXPECT_EQ(View::developerLineFor("Clock", std::nullopt, "3"), "3");
    EXPECT_EQ(HalvanaJSONPluginInstallConfirmationWindow::centeredOrigin(QRect(0, 25, 1920, 1055), QSize(380, 300)),
              QPoint(770, 403));
}
