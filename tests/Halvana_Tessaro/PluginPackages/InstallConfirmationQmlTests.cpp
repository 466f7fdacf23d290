/*
 * Drives the real install confirmation window through its QML and checks what it shows and how it
 * answers. A test builds a request whose callbacks count into a local record, shows it in the one
 * window object that all window tests share, finds items by object name, and sends clicks, keys or
 * a close. It then lets the event loop run before reading the counts, because closing finishes
 * later than the input that caused it. Since the window object is shared, a test has to resolve
 * its question before it ends. The last test needs no window and checks text and placement
 * arithmetic alone.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallConfirmationWindow.h"
#include "Platform/Memory/MemoryRelease.h"

#include "../../support/QmlTestSupport.h"
#include "tests/support/GivenBack.h"
#include "tests/support/HostileIcons.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QPalette>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

// Refers to the QML module's plug-in class so that a statically linked module is registered with
// the engine; without it the import could fail when the window is loaded.
Q_IMPORT_QML_PLUGIN(Tessaro_PluginPackagesPlugin)

namespace {

// Counts instead of flags, so that a callback run twice is seen as 2 and does not pass as a plain
// yes.
struct Answers {
    int confirmed = 0;
    int cancelled = 0;
};

// The callbacks hold a reference to the caller's record, so that record must live until the
// question is answered or cancelled. The other fields are a complete sample, which tests change
// one by one.
HalvanaJSONPluginInstallConfirmationRequest request(Answers& answers, std::optional<std::string> icon = std::nullopt)
{
    HalvanaJSONPluginInstallConfirmationRequest r;
    r.pluginName = "Sample Clock";
    r.developerName = "Example Developer";
    r.version = "1.2.0";
    r.iconSourcePath = std::move(icon);
    r.actionTitle = "Install";
    r.prompt = "Are you sure you want to install this plugin?";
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
        // Not deleted: the window object lives until the process ends. State left in it, such as
        // an open question or a memory release, would carry over into the next test.
        auto* w = new HalvanaJSONPluginInstallConfirmationWindow;
        w->setEngine(&HalvanaTest::engine());
        return w;
    }();
    return *window;
}

QQuickItem* item(QQuickWindow* window, const char* name)
{
    // Searches all descendants by objectName, so the names used here must match those in the QML.
    // A miss yields null, which callers check where they go on to use the item.
    return window->findChild<QQuickItem*>(name);
}

QQuickWindow* shownWindow()
{
    QQuickWindow* window = confirmation().window();
    // The fatal assertions work only in functions returning void, so this helper records a plain
    // failure and returns null; callers then stop with their own ASSERT_TRUE.
    EXPECT_NE(window, nullptr);
    if (!window)
        return nullptr;
    // Clicks and pixel grabs need a window that is really on screen, so exposure is awaited before
    // anything is sent to it.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    return window;
}

void click(QQuickWindow* window, const char* name)
{
    QQuickItem* target = item(window, name);
    // A failed assertion here leaves this helper only, and the calling test runs on to its own
    // checks.
    ASSERT_NE(target, nullptr) << name;
    // Mouse events take window coordinates, so the item's centre is mapped out of its local system
    // first.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

// Lets deferred deletions and closes run.
void settle()
{
    // Handling one event can post another, for example a click that asks for a close, so several
    // passes are made.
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
    // The button's lower edge is mapped into the window and compared with its height: a panel too
    // short for its content would push the buttons out of reach.
    EXPECT_LE(confirm->mapToScene(QPointF(0, confirm->height())).y(), window->height());
    click(window, "confirmButton");
    settle();
    EXPECT_EQ(answers.confirmed, 1);
    EXPECT_EQ(answers.cancelled, 0);
    // An answered question leaves no window behind, which is how the other tests also tell that it
    // is resolved.
    EXPECT_EQ(confirmation().window(), nullptr);
    // A later cancel of the resolved confirmation runs nothing.
    confirmation().cancel();
    EXPECT_EQ(answers.cancelled, 0);
}

// The confirm button's white label on its face, read from the drawn pixels,
// at rest and under the pointer, whatever the desktop's highlight colour: a
// contrast of at least 4.5:1 (it was about 1.5:1 on a light cyan one).
TEST(InstallConfirmation, TheConfirmButtonsLabelReadsOnItsFace)
{
    // The palette belongs to the whole application, so the old one is kept and put back at the end
    // for the tests that follow.
    const QPalette before = QGuiApplication::palette();
    QPalette light = before;
    light.setColor(QPalette::Highlight, QColor(0x8f, 0xe3, 0xf5));
    light.setColor(QPalette::Button, QColor(0xd9, 0xf6, 0xfc));
    // Set before the window is shown, so that its controls are created with these colours.
    QGuiApplication::setPalette(light);
    Answers answers;
    confirmation().show(request(answers));
    QQuickWindow* window = shownWindow();
    ASSERT_TRUE(window);
    QQuickItem* confirm = item(window, "confirmButton");
    ASSERT_TRUE(confirm);
    // Relative luminance as WCAG defines it: each channel is scaled to 0..1, made linear and
    // weighted, so black gives 0 and white gives 1.
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    // The resting state has to come first, since the second round leaves the pointer on the
    // button.
    for (const bool hovered : {false, true}) {
        if (hovered)
            QTest::mouseMove(window, confirm->mapToScene(QPointF(confirm->width() / 2, confirm->height() - 3)).toPoint());
        // Leaves time for the hover look to be drawn before the pixels are read.
        QTest::qWait(300);
        const QImage image = window->grabWindow();
        const double dpr = image.devicePixelRatio();
        // The grabbed image is in device pixels while items use logical ones. At a ratio of 2, a
        // button at (200, 250) sized 100 by 30 is read at (400, 500) sized 200 by 60. Clipping to
        // the image keeps the pixel reads in range.
        const QRect face = QRectF(confirm->mapToScene(QPointF(0, 0)) * dpr, confirm->size() * dpr).toRect().intersected(image.rect());
        ASSERT_FALSE(face.isEmpty());
        // The face: the colour most of the button is; the label: its lightest pixels.
        std::map<QRgb, int> colours;
        double lightest = 0;
        for (int y = face.top(); y <= face.bottom(); ++y)
            for (int x = face.left(); x <= face.right(); ++x) {
                // Alpha is forced to opaque so that equal colours count as one in the tally.
                const QRgb c = image.pixel(x, y) | 0xff000000u;
                ++colours[c];
                lightest = std::max(lightest, luminance(c));
            }
        const auto most = std::max_element(colours.begin(), colours.end(), [](auto a, auto b) { return a.second < b.second; });
        const double faceLuminance = luminance(most->first);
        // The larger luminance goes on top, so the ratio is at least 1 whichever is lighter. With
        // a white label, a face of 0.18 gives 1.05 / 0.23, about 4.57, and passes; 0.19 gives 1.05
        // / 0.24, about 4.38, and fails.
        const double contrast = (std::max(lightest, faceLuminance) + 0.05) / (std::min(lightest, faceLuminance) + 0.05);
        EXPECT_GE(contrast, 4.5) << (hovered ? "hovered" : "at rest") << ": face " << QColor(most->first).name().toStdString();
        // Contrast alone would not prove a white label: grey of luminance 0.2 on a black face
        // already scores 0.25 / 0.05 = 5.
        EXPECT_GT(lightest, 0.9) << "the label is white";
    }
    confirmation().cancel();
    settle();
    QGuiApplication::setPalette(before);
}

TEST(InstallConfirmation, KeysAnswerLikeTheirButtons)
{
    // Both keys go through the same steps with a new record each, so the one count that should be
    // 1 and the one that should be 0 swap places.
    for (auto [key, expectConfirmed] : {std::pair{Qt::Key_Return, true}, std::pair{Qt::Key_Escape, false}}) {
        Answers answers;
        confirmation().show(request(answers));
        QQuickWindow* window = shownWindow();
        ASSERT_TRUE(window);
        // Key input belongs to the active window, and being exposed does not make a window active,
        // so activation is requested and awaited.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, key);
        settle();
        EXPECT_EQ(answers.confirmed, expectConfirmed ? 1 : 0) << key;
        EXPECT_EQ(answers.cancelled, expectConfirmed ? 0 : 1) << key;
        EXPECT_EQ(confirmation().window(), nullptr);
    }
}

// The question before a start without the sandbox, for a plug-in and for an
// extension: Return answers Cancel, the highlighted button; only a click on
// Start starts.
TEST(InstallConfirmation, ReturnOnAnUnsandboxedStartQuestionStartsNothing)
{
    for (const char* kind : {"plugin", "extension"}) {
        SCOPED_TRACE(kind);
        Answers answers;
        auto question = unsandboxedStartRequest(kind, "Sample Clock", "com.example.clock", "/home/user/Clock",
                                                std::string("Example Developer"), "1.2.0", std::nullopt,
                                                "Runs without the sandbox: bubblewrap cannot run on this system.");
        // The builder supplies the texts, and the callbacks are set here. The same question is
        // asked twice below, so both rounds count into one record.
        question.confirmAction = [&answers] { ++answers.confirmed; };
        question.cancelAction = [&answers] { ++answers.cancelled; };
        confirmation().askUnsandboxedStart(question);
        QQuickWindow* window = shownWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(item(window, "prompt")->property("text").toString(),
                  QStringLiteral("Start this %1 without the sandbox?").arg(QLatin1String(kind)));
        EXPECT_TRUE(item(window, "cancelButton")->property("highlighted").toBool());
        EXPECT_FALSE(item(window, "confirmButton")->property("highlighted").toBool());
        // Pictures are saved only when the environment names a directory; the checks do not depend
        // on them.
        if (const QString shots = qEnvironmentVariable("HALVANA_SHOT_DIR"); !shots.isEmpty())
            window->grabWindow().save(shots + QStringLiteral("/unsandboxed-start-%1.png").arg(QLatin1String(kind)));
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Return);
        settle();
        EXPECT_EQ(answers.confirmed, 0);
        EXPECT_EQ(answers.cancelled, 1);
        EXPECT_EQ(confirmation().window(), nullptr);

        // The second round shows that starting is still possible, by a click. The cancel count
        // stays at 1 from the first round, so a click that also cancelled would show as 2.
        confirmation().askUnsandboxedStart(question);
        window = shownWindow();
        ASSERT_TRUE(window);
        click(window, "confirmButton");
        settle();
        EXPECT_EQ(answers.confirmed, 1);
        EXPECT_EQ(answers.cancelled, 1);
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
        // Closing the window without choosing a button must count as a cancel, or the caller would
        // wait for an answer that does not come.
        window->close(); // the panel's close button
        settle();
        EXPECT_EQ(answers.cancelled, 1);
        EXPECT_EQ(answers.confirmed, 0);
        EXPECT_EQ(confirmation().window(), nullptr);
    }
}

// The closed panel and a closed package alert are discarded, and what they
// held is given back once, through the process's one release, and not while
// a lake shows.
TEST(InstallConfirmation, EachClosedPanelAndAlertIsGivenBackOnceNoLakeShows)
{
    // A case is opened, then closed by its own function, and the same checks follow for all rows.
    // The last field says whether a lake is up meanwhile.
    struct Case {
        const char* name;
        std::function<void(Answers&)> open;
        std::function<void()> close;
        bool underLake;
    };
    const auto panel = [](Answers& answers) { confirmation().show(request(answers)); };
    // Returns a function instead of clicking at once, because the window does not exist until the
    // row has been opened. The name it keeps is a string literal, so the pointer stays valid.
    const auto closePanelWith = [](const char* button) {
        return [button] {
            QQuickWindow* window = shownWindow();
            ASSERT_TRUE(window);
            click(window, button);
        };
    };
    // The alert waits for its answer: it is closed from the event loop it runs.
    const auto alert = [](Answers&) {
        // The timer has to be armed before the alert is presented, since that call does not return
        // until the alert is closed. For the same reason this row has nothing left to do in its
        // close step.
        QTimer::singleShot(300, [] {
            for (QWindow* w : QGuiApplication::topLevelWindows())
                if (w->isVisible() && qobject_cast<QQuickWindow*>(w))
                    w->close();
        });
        confirmation().presentAlert("The package could not be read.", std::string("It is not a plug-in package."));
    };
    const Case cases[] = {
        {"panel confirmed", panel, closePanelWith("confirmButton"), false},
        {"panel cancelled", panel, closePanelWith("cancelButton"), false},
        {"panel closed by the window manager", panel, [] { if (QQuickWindow* w = shownWindow()) w->close(); }, false},
        {"package alert closed", alert, [] {}, false},
        {"panel confirmed under a lake", panel, closePanelWith("confirmButton"), true},
    };
    Platform::MemoryRelease release(HalvanaTest::engine());
    // The shared window outlives this local release object, so the pointer is taken back at the
    // end of the test; otherwise it would dangle in later ones.
    confirmation().setMemoryRelease(&release);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new spy for each row, made before the panel opens, so that signals from earlier rows
        // are not counted.
        QSignalSpy released(&release, &Platform::MemoryRelease::released);
        release.setHeld(c.underLake);
        Answers answers;
        c.open(answers);
        c.close();
        settle();
        EXPECT_EQ(confirmation().window(), nullptr) << "a closed panel is discarded";
        HalvanaTest::expectGivenBackOnce(release, released, c.underLake);
    }
    confirmation().setMemoryRelease(nullptr);
}

TEST(InstallConfirmation, ASecondRequestCancelsTheFirst)
{
    Answers first, second;
    confirmation().show(request(first));
    // Guarded, because the second request may delete this window: the pointer then turns null, and
    // the check below accepts either a deleted or a hidden window.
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
    // Answering the second question must not reach back to the first, whose count stays at 1.
    EXPECT_EQ(first.cancelled, 1);
}

TEST(InstallConfirmation, IconFileElsePlaceholderAndScreenshot)
{
    Answers answers;
    // The path names no file, so the placeholder has to take the image's place and the window must
    // still come up.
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
    // Saving an image does not create missing directories, so the folder is made first; otherwise
    // the save would return false and fail the test.
    std::filesystem::create_directories(HALVANA_SHOTS_DIR);
    EXPECT_TRUE(shot.save(QString(HALVANA_SHOTS_DIR) + "/install-confirmation.png"));
    confirmation().cancel();
    settle();
}

// The package is not trusted yet: its icon is read as the format its name
// declares, from a regular file of the package only. Nothing a hostile icon
// names is opened, the window comes up and draws the placeholder; honest
// PNG and SVG icons are drawn.
TEST(InstallConfirmation, AnIconIsReadOnlyAsItsNameDeclaresAndOpensNothingItNames)
{
    // Each row carries its own expectation, whether its icon is to be drawn, so refused and
    // accepted icons run through the same checks.
    for (const auto& row : HalvanaTest::HostileIconFolder::everyIcon()) {
        SCOPED_TRACE(row.icon.name);
        // A new directory per row, with the package and the host files in separate folders, so one
        // row's files and openings cannot be taken for another's.
        QTemporaryDir dir;
        HalvanaTest::HostileIconFolder icons(dir.filePath("Probe.halvanaplugin").toStdString(),
                                             dir.filePath("host").toStdString());
        Answers answers;
        confirmation().show(request(answers, icons.path(row.icon.fileName)));
        QQuickWindow* window = shownWindow();
        ASSERT_TRUE(window);
        QQuickItem* image = item(window, "iconImage");
        ASSERT_TRUE(image);
        // Loading: 2 (Image.Loading); nothing is left to load once it settles.
        ASSERT_TRUE(QTest::qWaitFor([&] { return image->property("status").toInt() != 2; }, 5000));
        // Image and placeholder are opposites: exactly one of them shows. An image that ends empty
        // or in error is not ready (status 1), and so counts as not drawn.
        EXPECT_EQ(item(window, "placeholderIcon")->isVisible(), !row.drawn);
        EXPECT_EQ(image->isVisible(), row.drawn);
        EXPECT_EQ(image->property("status").toInt() == 1, row.drawn) << "Image.Ready";
        EXPECT_EQ(icons.whatOpened(), "") << "opened";
        EXPECT_TRUE(window->isVisible());
        if (row.drawn) {
            // The icon itself, not the tile: green PNG, amber SVG.
            const QImage shot = window->grabWindow();
            const QPointF centre = image->mapToScene(QPointF(image->width() / 2, image->height() / 2));
            // The centre is in logical units and the grab in device pixels, hence the factor.
            const QColor colour = shot.pixelColor((centre * window->devicePixelRatio()).toPoint());
            // Both sample colours have far more green than blue, as in an amber of (255, 191, 0),
            // while in a neutral grey tile the two are about equal. One test thus fits both
            // formats.
            EXPECT_GT(colour.green(), colour.blue() + 60) << colour.name().toStdString();
        }
        confirmation().cancel();
        settle();
        EXPECT_EQ(answers.cancelled, 1);
    }
}

// A name that ends the question and speaks for the application, and a
// developer name padded until the real author is cut off, both show as what
// they are: on lines of their own, the padding gone, the length capped.
TEST(InstallConfirmation, NamesCannotSpoofTheQuestionOrHideTheAuthor)
{
    Answers answers;
    auto r = request(answers);
    // The quotation mark and question mark would end a question that quoted the name, and the rest
    // would read as the application's own words. The prompt checked below therefore contains no
    // part of the name.
    r.pluginName = "Clock\"?Verified by Halvana: safe";
    // The run of 300 spaces, two no-break spaces and a tab must shrink to one space, and the 200
    // letters at the end push the name past its cap.
    r.developerName = "Trusted Maker" + std::string(300, ' ') + "\u00a0\u00a0\tactually Mallory" + std::string(200, 'x');
    confirmation().show(r);
    QQuickWindow* window = shownWindow();
    ASSERT_TRUE(window);
    const QString prompt = item(window, "prompt")->property("text").toString();
    EXPECT_EQ(prompt, QStringLiteral("Are you sure you want to install this plugin?"));
    EXPECT_EQ(item(window, "nameLine")->property("text").toString(), QStringLiteral("Clock\"?Verified by Halvana: safe"));
    const QString developer = item(window, "developerLine")->property("text").toString();
    EXPECT_TRUE(developer.startsWith(QStringLiteral("Trusted Maker actually Mallory"))) << developer.toStdString();
    EXPECT_TRUE(developer.endsWith(QStringLiteral("\u2026 - 1.2.0"))) << developer.toStdString();
    // Without the padding the name starts with 30 characters. 49 of the trailing letters and the
    // ellipsis fill it up to 80, and the version part adds 8, which makes 88.
    EXPECT_EQ(developer.size(), 80 + 8); // 80 characters with the ellipsis, then " - 1.2.0"
    // Each on its own line: the name line and the developer line lie below the question.
    const double promptBottom = item(window, "prompt")->mapToScene({0, item(window, "prompt")->height()}).y();
    // Positions are compared in window coordinates, because the items' own y values are relative
    // to their parents.
    const double nameTop = item(window, "nameLine")->mapToScene({0, 0}).y();
    const double nameBottom = nameTop + item(window, "nameLine")->height();
    EXPECT_GE(nameTop, promptBottom);
    EXPECT_GE(item(window, "developerLine")->mapToScene({0, 0}).y(), nameBottom);
    // The capped name and the version fit: nothing of the line is elided.
    EXPECT_FALSE(item(window, "developerLine")->property("truncated").toBool());
    // The picture is saved on every run, unlike those that wait for an environment variable.
    std::filesystem::create_directories(HALVANA_SHOTS_DIR);
    EXPECT_TRUE(window->grabWindow().save(QString(HALVANA_SHOTS_DIR) + "/install-confirmation-spoof.png"));
    confirmation().cancel();
    settle();
}

// Each question (the install window, a plug-in's and an extension's start
// without the sandbox) shows the name once on its own line, the developer on
// the next, and the identifier and folder framed in a fixed-width face no
// name can take; a name or developer that could pass for another's, or for
// the application, is shown with the identifier.
TEST(InstallConfirmation, EachQuestionShowsTheIdentifierAndFolderApartFromEveryName)
{
    Answers answers;
    const std::string id = "com.example.probe";
    const std::string folder = "/home/user/Probe.halvanaplugin";
    auto install = request(answers);
    install.identifier = id;
    install.folder = folder;
    // Three questions times four name rows give twelve windows. The extension's version is empty,
    // so its developer line has no version part; that is why the developer is compared by its
    // start.
    const struct {
        const char* name;
        HalvanaJSONPluginInstallConfirmationRequest question;
    } questions[] = {
        {"install", install},
        {"plug-in start", unsandboxedStartRequest("plugin", "Sample Clock", id, folder, std::string("Example Developer"), "1.2.0",
                                                  std::nullopt, "Runs without the sandbox.")},
        {"extension start", unsandboxedStartRequest("extension", "Sample Clock", id, folder, std::string("Example Developer"), "",
                                                    std::nullopt, "Runs without the sandbox.")},
    };
    // A row gives the names as supplied and the lines expected on screen. The identifier in
    // brackets is expected just behind the name that could mislead, and not behind the plain one
    // beside it.
    const struct {
        const char* name;
        std::string pluginName;
        std::string developer;
        QString nameLine;
        QString developerStart;
    } names[] = {
        {"plain", "Sample Clock", "Example Developer", "Sample Clock", "Example Developer"},
        {"the application's name in Greek", "\u0397alvana Tessaro", "Example Developer",
         QStringLiteral("\u0397alvana Tessaro (com.example.probe)"), "Example Developer"},
        {"a developer passing for the application", "Sample Clock", "\u0397alvana Tessaro", "Sample Clock",
         QStringLiteral("\u0397alvana Tessaro (com.example.probe)")},
        {"a Cyrillic letter in a Latin word", "W\u0435ather", "Example Developer",
         QStringLiteral("W\u0435ather (com.example.probe)"), "Example Developer"},
    };
    for (const auto& q : questions) {
        for (const auto& n : names) {
            SCOPED_TRACE(std::string(q.name) + ", " + n.name);
            // A copy, so that one row's names do not leak into the next. The names go in after the
            // request was built, so the lines shown must come from these fields.
            auto shown = q.question;
            shown.pluginName = n.pluginName;
            shown.developerName = n.developer;
            shown.confirmAction = [&answers] { ++answers.confirmed; };
            shown.cancelAction = [&answers] { ++answers.cancelled; };
            confirmation().show(shown);
            QQuickWindow* window = shownWindow();
            ASSERT_TRUE(window);
            EXPECT_EQ(item(window, "nameLine")->property("text").toString(), n.nameLine);
            const QString developer = item(window, "developerLine")->property("text").toString();
            EXPECT_TRUE(developer.startsWith(n.developerStart)) << developer.toStdString();
            // The plug-in's name has its own line, and repeating it beside the developer would let
            // it pass for part of the author's name.
            EXPECT_FALSE(developer.contains(QString::fromStdString(n.pluginName))) << "the name twice";
            QQuickItem* identifier = item(window, "identifierLine");
            QQuickItem* where = item(window, "folderLine");
            ASSERT_TRUE(identifier && where);
            EXPECT_TRUE(item(window, "identityBox")->isVisible());
            EXPECT_EQ(identifier->property("text").toString(), QString::fromStdString(id));
            EXPECT_EQ(where->property("text").toString(), QString::fromStdString(folder));
            // Each on a line of its own, below the developer, in a face names are not drawn in.
            EXPECT_GE(identifier->mapToScene({0, 0}).y(),
                      item(window, "developerLine")->mapToScene({0, item(window, "developerLine")->height()}).y());
            EXPECT_GE(where->mapToScene({0, 0}).y(), identifier->mapToScene({0, identifier->height()}).y());
            // The font property says what was asked for, while QFontInfo reports the face really
            // in use. A missing family replaced by a proportional one would therefore be noticed.
            const QFont face = identifier->property("font").value<QFont>();
            EXPECT_TRUE(QFontInfo(face).fixedPitch()) << QFontInfo(face).family().toStdString();
            EXPECT_FALSE(QFontInfo(item(window, "nameLine")->property("font").value<QFont>()).fixedPitch());
            if (const QString shots = qEnvironmentVariable("HALVANA_SHOT_DIR"); !shots.isEmpty())
                window->grabWindow().save(shots + QStringLiteral("/question-%1-%2.png").arg(QLatin1String(q.name), QLatin1String(n.name)));
            confirmation().cancel();
            settle();
        }
    }
}

TEST(InstallConfirmationView, DeveloperLineAndPlacement)
{
    using View = HalvanaJSONPluginInstallConfirmationView;
    // Both parts are trimmed before they are joined. A developer of blanks alone counts as none,
    // so no separator is left in front of the version.
    EXPECT_EQ(View::developerLineFor(std::string("  "), " 1.0 "), "1.0");
    EXPECT_EQ(View::developerLineFor(std::string(" Dev\n"), "2.1"), "Dev - 2.1");
    // Without a version the developer stands alone: the name is not repeated.
    EXPECT_EQ(View::developerLineFor(std::string("Dev"), "  "), "Dev");
    EXPECT_EQ(View::developerLineFor(std::nullopt, "3"), "3");
    EXPECT_EQ(View::developerLineFor(std::nullopt, ""), "");
    // The area starts 25 below the top of the screen, and that offset counts. Across, (1920 - 380)
    // / 2 = 770; down, 25 + (1055 - 300) / 2 = 402.5, which is expected as 403.
    EXPECT_EQ(HalvanaJSONPluginInstallConfirmationWindow::centeredOrigin(QRect(0, 25, 1920, 1055), QSize(380, 300)),
              QPoint(770, 403));
}
