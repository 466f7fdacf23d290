// The settings window in the real program on an X display: opened from the
// notch's menu (once, however often it is chosen), and the sample plug-in
// managed from it: its row runs, its switch stops it and takes its activity
// off the notch, its settings window changes a setting the plug-in reads,
// and Uninstall (clicked) removes it with everything it left and closes its
// settings window. The settings windows ask to stay above ordinary windows. The sample
// extension found only on disk is approved in the extension browser and
// then listed with its row, whose settings action opens its settings window. The sealed sample, its pair served by a local
// registry named in the settings, shows verified; altered after sealing, it
// shows unverified.
#include "HalvanaKit/ExtensionSeal/HalvanaExtensionSeal.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "tests/Halvana_Tessaro/Extensions/LocalRegistryServer.h"
#include "tests/support/DesktopTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace DesktopTest;

class SettingsDesktop : public ::testing::Test {
protected:
    QTemporaryDir home;
    // The notch's shape shows against it.
    WhiteWindow below{QRect(0, 0, 1920, 120)};
    QProcess app;
    QProcessEnvironment env;

    void SetUp() override
    {
        if (const auto why = unavailable())
            GTEST_SKIP() << why->toStdString();
        below.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));
        env = applicationEnvironment(home.path());
        env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    }
    void TearDown() override { stop(app); }
    void start()
    {
        movePointerAway();
        app.setProcessEnvironment(env);
        // Not our pipes: a plug-in left behind must not hold the test run open.
        app.setStandardOutputFile(home.filePath(QStringLiteral("app.out")));
        app.setStandardErrorFile(home.filePath(QStringLiteral("app.log")));
        app.start(QStringLiteral(HALVANA_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(waitForWindow(QStringLiteral("Halvana Tessaro"), 15000));
        QTest::qWait(500);
    }
    int centreX() const { return QGuiApplication::primaryScreen()->geometry().width() / 2; }
    // Right-click the notch, then click its "Settings" line (under the
    // disabled title line and a separator).
    void chooseSettingsFromTheNotch()
    {
        click(QPoint(centreX(), 8), 3);
        ASSERT_TRUE(waitForWindow(QStringLiteral("Halvana Tessaro Menu")));
        QTest::qWait(300);
        const QRect menu = window(QStringLiteral("Halvana Tessaro Menu"));
        click(menu.topLeft() + QPoint(40, menu.height() * 38 / 100));
    }
    // How wide the notch is drawn along a row just under the top edge.
    int notchWidth()
    {
        const QImage row = grab(QRect(0, 12, QGuiApplication::primaryScreen()->geometry().width(), 1));
        int n = 0;
        for (int x = 0; x < row.width(); ++x)
            n += qRed(row.pixel(x, 0)) < 40 && qGreen(row.pixel(x, 0)) < 40 ? 1 : 0;
        return n;
    }
    QString data(const QString& path) const { return home.filePath(QStringLiteral("data/Halvana Tessaro/Plugins/JSON/") + path); }
    // A process runs the installed plug-in's executable.
    bool pluginProcessRuns() const
    {
        const QByteArray executable = data(QStringLiteral("com.example.sample.halvanaplugin/bin/sample-plugin")).toUtf8();
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (pid.toInt() > 0 && cmdline.open(QIODevice::ReadOnly)) {
                const QByteArray args = cmdline.readAll();
                if (args.startsWith(executable) || args.contains(QByteArray("\0", 1) + executable))
                    return true;
            }
        }
        return false;
    }
    QByteArray readFile(const QString& path) const
    {
        QFile f(home.filePath(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The window of exactly this title asks to stay above ordinary windows.
    static bool floats(const QString& title)
    {
        const QString id = windowId(QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$'));
        return !id.isEmpty()
               && run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")})
                      .contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
    }
    QByteArray defaultsFile() const
    {
        QFile f(home.filePath(QStringLiteral("config/Halvana/Halvana Tessaro.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(SettingsDesktop, TheNotchMenuOpensOneSettingsWindowAndItManagesTheSamplePlugin)
{
    start();
    const int idleWidth = notchWidth();

    chooseSettingsFromTheNotch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows(QStringLiteral("Halvana Tessaro Settings")).size() == 1; }, 5000));
    const QRect settings = window(QStringLiteral("Halvana Tessaro Settings"));
    EXPECT_EQ(settings.size(), QSize(620, 700));
    EXPECT_TRUE(floats(QStringLiteral("Halvana Tessaro Settings"))) << "lost behind ordinary windows";
    chooseSettingsFromTheNotch();
    QTest::qWait(800);
    EXPECT_EQ(windows(QStringLiteral("Halvana Tessaro Settings")).size(), 1) << "choosing it again raises the same window";

    // Install the sample: opened with the application, confirmed in its window.
    QProcess opener;
    opener.setProcessEnvironment(env);
    opener.setStandardOutputFile(QProcess::nullDevice());
    opener.setStandardErrorFile(QProcess::nullDevice());
    opener.start(QStringLiteral(HALVANA_APP_PATH), {QStringLiteral(HALVANA_SAMPLE_PACKAGE)});
    ASSERT_TRUE(opener.waitForFinished(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windows(QStringLiteral("Install Plugin")).isEmpty(); }, 5000));
    std::optional<QPoint> install;
    (void)QTest::qWaitFor([&] {
        install = findColour(window(QStringLiteral("Install Plugin")), QColor(10, 125, 153), 60);
        return install.has_value();
    }, 5000);
    ASSERT_TRUE(install) << "no Install button (or not its deep cyan: white on light cyan read at 1.6:1)";
    click(*install);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pluginProcessRuns(); }, 10000)) << "the sample does not run";
    ASSERT_TRUE(QTest::qWaitFor([&] { return notchWidth() > idleWidth + 40; }, 10000)) << "no activity on the notch";

    // Its row: "Running" in green, its switch in the accent colour.
    click(settings.topLeft() + QPoint(60, 152)); // the "Extensions" entry
    const QRect plugins(settings.x() + 190, settings.y() + 290, 420, 140);
    ASSERT_TRUE(QTest::qWaitFor([&] { return findColour(plugins, QColor(52, 199, 89)).has_value(); }, 5000)) << "not Running";
    const auto toggle = findColour(QRect(plugins.x() + 320, plugins.y(), 100, plugins.height()), QColor(50, 173, 230));
    ASSERT_TRUE(toggle) << "no switch in the accent colour";
    const QPoint row(plugins.x() + 100, toggle->y());

    // Off: the process ends and the activity leaves the notch.
    click(*toggle);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pluginProcessRuns(); }, 8000)) << "still running";
    EXPECT_TRUE(QTest::qWaitFor([&] { return notchWidth() <= idleWidth + 4; }, 5000)) << "the activity stayed";
    EXPECT_FALSE(findColour(plugins, QColor(52, 199, 89)).has_value()) << "still shows Running";

    // On again, then its settings window from the row's menu.
    click(*toggle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pluginProcessRuns(); }, 8000));
    click(row, 3);
    QTest::qWait(400);
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows(QStringLiteral("Sample Clock Settings")).size() == 1; }, 5000));
    const QRect pluginWindow = window(QStringLiteral("Sample Clock Settings"));
    EXPECT_EQ(pluginWindow.size(), QSize(520, 620));
    EXPECT_TRUE(floats(QStringLiteral("Sample Clock Settings")));

    // Its "Exit code" slider: a click in the middle of the track sets and
    // releases it; the plug-in reads the value and ends with it.
    QTest::qWait(500);
    const QString settingsFile = data(QStringLiteral(".settings/com.example.sample.json"));
    click(pluginWindow.topLeft() + QPoint(260, 383));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pluginProcessRuns(); }, 8000)) << "the plug-in did not read its setting";
    QFile file(settingsFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_FALSE(written.contains("\"exitCode\":0")) << written.constData();
    key(QStringLiteral("ctrl+w"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows(QStringLiteral("Sample Clock Settings")).isEmpty(); }, 5000));

    // Open again, and moved off the row: the uninstall below closes it.
    click(row, 3);
    QTest::qWait(400);
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows(QStringLiteral("Sample Clock Settings")).size() == 1; }, 5000));
    xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Sample Clock Settings$"),
             QStringLiteral("windowmove"), QStringLiteral("1340"), QStringLiteral("300")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows(QStringLiteral("Sample Clock Settings")).value(0).x() == 1340; }, 3000));

    // Uninstall from the row's menu; Return in the alert keeps it, a click removes it.
    // The alert is the program's 380-wide window.
    auto askToUninstall = [&] {
        click(row, 3);
        QTest::qWait(400);
        for (int i = 0; i < 5; ++i)
            key(QStringLiteral("Down"));
        key(QStringLiteral("Return"));
        QTest::qWait(800);
        std::optional<QRect> alert;
        for (const QRect& r : windows(QStringLiteral("Halvana Tessaro"))) {
            if (r.width() == 380)
                alert = r;
        }
        return alert;
    };
    QTest::qWait(500);
    const std::optional<QRect> alert = askToUninstall();
    ASSERT_TRUE(alert) << "no alert";
    key(QStringLiteral("Return"));
    QTest::qWait(500);
    EXPECT_TRUE(QFileInfo::exists(data(QStringLiteral("com.example.sample.halvanaplugin")))) << "Return uninstalled";

    const std::optional<QRect> second = askToUninstall();
    ASSERT_TRUE(second);
    const auto destructive = findColour(*second, QColor(255, 59, 48));
    ASSERT_TRUE(destructive) << "no red button";
    click(*destructive);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(data(QStringLiteral("com.example.sample.halvanaplugin"))); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows(QStringLiteral("Sample Clock Settings")).isEmpty(); }, 3000))
        << "its settings window stayed open";
    EXPECT_TRUE(windows(QStringLiteral("JSON Plugin Settings")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(settingsFile));
    QFile decisions(data(QStringLiteral(".permissions/decisions.json")));
    if (decisions.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(decisions.readAll().contains("com.example.sample"));
    }
    EXPECT_FALSE(defaultsFile().contains("com.example.sample.halvanaplugin")) << "the record stayed";
    EXPECT_LE(notchWidth(), idleWidth + 4);
    // The row is gone: no switch where it stood.
    EXPECT_FALSE(findColour(QRect(plugins.x() + 320, plugins.y(), 100, plugins.height()), QColor(50, 173, 230)));
}

TEST_F(SettingsDesktop, TheBrowserApprovesTheSampleExtensionFoundOnDiskAndThePageListsIt)
{
    // In the user's extension folder: found on disk, not approved.
    const QString bundle = home.filePath(QStringLiteral("data/halvana-tessaro/extensions/HalvanaClock.appex"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    for (QDirIterator it(QStringLiteral(HALVANA_SAMPLE_EXTENSION_BUNDLE), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString file = it.next();
        const QString target = bundle + file.mid(QStringLiteral(HALVANA_SAMPLE_EXTENSION_BUNDLE).size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(file, target)) << target.toStdString();
    }
    start();
    chooseSettingsFromTheNotch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows(QStringLiteral("Halvana Tessaro Settings")).size() == 1; }, 5000));
    const QRect settings = window(QStringLiteral("Halvana Tessaro Settings"));
    click(settings.topLeft() + QPoint(60, 152)); // the "Extensions" entry
    const QColor accent(56, 184, 255);
    const auto scrollToEnd = [&] {
        xdotool({QStringLiteral("mousemove"), QString::number(settings.x() + 400), QString::number(settings.y() + 400)});
        for (int i = 0; i < 15; ++i)
            xdotool({QStringLiteral("click"), QStringLiteral("5")});
        QTest::qWait(500);
    };
    // The extension sections appear once the scan found the bundle; the table is empty.
    const QRect tiles(settings.x() + 200, settings.y() + 300, 60, 400);
    std::optional<QPoint> access;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scrollToEnd();
        access = findColour(tiles, accent, 40);
        return access.has_value();
    }, 10000)) << "no Extension Access row";
    const QRect switches(settings.x() + 520, settings.y() + 300, 95, 400);
    EXPECT_FALSE(findColour(switches, accent).has_value()) << "a row before any approval";

    click(*access);
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows(QStringLiteral("Halvana Extension Access")).size() == 1; }, 5000));
    const QRect browser = window(QStringLiteral("Halvana Extension Access"));
    EXPECT_EQ(browser.size(), QSize(560, 500));
    EXPECT_TRUE(floats(QStringLiteral("Halvana Extension Access")));
    click(*access);
    QTest::qWait(500);
    EXPECT_EQ(windows(QStringLiteral("Halvana Extension Access")).size(), 1) << "a second click brings the same one";
    std::optional<QPoint> off;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        off = findColour(QRect(browser.x() + 440, browser.y() + 70, 110, 100), QColor(209, 209, 214));
        return off.has_value();
    }, 5000)) << "no approval switch for the bundle";
    click(*off);
    const QString approvals = QStringLiteral("data/Halvana Tessaro/ExtensionApprovals.json");
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(approvals).contains("com.halvana.samples.clock"); }, 3000));
    key(QStringLiteral("ctrl+w"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows(QStringLiteral("Halvana Extension Access")).isEmpty(); }, 5000));

    // Its row: the switch on, in the accent colour; the page's data names it.
    std::optional<QPoint> toggle;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scrollToEnd();
        toggle = findColour(switches, accent);
        return toggle.has_value();
    }, 10000)) << "the approved extension has no row";
    const QByteArray log = readFile(QStringLiteral("app.out"));
    EXPECT_TRUE(log.contains("settings item name=Clock bundle=com.halvana.samples.clock source=extensionkit-identity")) << log.constData();

    // Its settings action, left of the switch's cell (40) and the support cell
    // (48), 4 apart, opens the extension's one settings window at its fixed size.
    const QRect gearColumn(toggle->x() - (20 + 4 + 48 + 4 + 24) - 16, toggle->y() - 12, 32, 24);
    const auto gear = findColour(gearColumn, QColor(142, 142, 147), 8);
    ASSERT_TRUE(gear) << "no settings action in the row";
    click(*gear);
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows(QStringLiteral("Clock Settings")).size() == 1; }, 10000))
        << readFile(QStringLiteral("app.out")).constData();
    EXPECT_EQ(window(QStringLiteral("Clock Settings")).size(), QSize(420, 520));
    // Moved off the row (it stays on top), then asked again: still one.
    xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Clock Settings$"), QStringLiteral("windowmove"),
             QStringLiteral("0"), QStringLiteral("300")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows(QStringLiteral("Clock Settings")).value(0).x() == 0; }, 3000));
    click(*gear);
    QTest::qWait(800);
    EXPECT_EQ(windows(QStringLiteral("Clock Settings")).size(), 1) << "a second click brings the same one";

    // Off: the disabled set holds it, and the switch goes grey.
    click(*toggle);
    EXPECT_TRUE(QTest::qWaitFor([&] { return defaultsFile().contains("com.halvana.samples.clock"); }, 3000));
    EXPECT_FALSE(findColour(switches, accent).has_value());
}

// The team the build's test key seals as.
std::string sampleTeamIdentifier()
{
    QFile key(QStringLiteral(HALVANA_TEST_SEAL_KEY));
    EXPECT_TRUE(key.open(QIODevice::ReadOnly));
    const auto seed = Platform::Crypto::decodeBase64Lenient(key.readAll().trimmed().toStdString());
    const auto pair = Platform::Crypto::ed25519KeyPairFromSeed(seed.value_or(""));
    return pair ? HalvanaExtensionSeal::teamIdentifier(pair->publicKey) : std::string();
}

TEST_F(SettingsDesktop, TheSealedSampleTrustedByTheRegistryShowsVerifiedAndUnverifiedOnceAltered)
{
    // Installed and approved in the user's extension folder.
    const QString bundle = home.filePath(QStringLiteral("data/halvana-tessaro/extensions/HalvanaClock.appex"));
    for (QDirIterator it(QStringLiteral(HALVANA_SAMPLE_EXTENSION_BUNDLE), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString file = it.next();
        const QString target = bundle + file.mid(QStringLiteral(HALVANA_SAMPLE_EXTENSION_BUNDLE).size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(file, target)) << target.toStdString();
    }
    QDir().mkpath(home.filePath(QStringLiteral("data/Halvana Tessaro")));
    QFile approvals(home.filePath(QStringLiteral("data/Halvana Tessaro/ExtensionApprovals.json")));
    ASSERT_TRUE(approvals.open(QIODevice::WriteOnly));
    approvals.write(QStringLiteral(R"({"approved": [{"bundleIdentifier": "com.halvana.samples.clock", "path": "%1",)"
                                   R"( "registrationIdentifier": "6F1C2A8E-3B4D-4E5F-9A0B-1C2D3E4F5A6B", "approvedAt": 1}],)"
                                   R"( "withdrawn": []})")
                        .arg(bundle)
                        .toUtf8());
    approvals.close();

    // The registry: this machine's server, its key and address in the settings.
    const std::string team = sampleTeamIdentifier();
    ASSERT_EQ(team.size(), 10u);
    const auto registryKey = *Platform::Crypto::ed25519KeyPairFromSeed(std::string(32, 'q'));
    const std::string manifest = R"({"version": 1, "extensions": [{"name": "Clock", "bundleIdentifier": )"
                                 R"("com.halvana.samples.clock", "teamIdentifier": ")" + team + R"(", "status": "verified"}]})";
    LocalRegistryServer registry;
    registry.routes["/trusted-extensions.json"] = {LocalRegistryServer::Behaviour::serve, manifest};
    registry.routes["/trusted-extensions.json.sig"] = {
        LocalRegistryServer::Behaviour::serve,
        Platform::Crypto::encodeBase64(Platform::Crypto::signEd25519(manifest, registryKey.secretKey))};
    {
        Platform::DefaultsStore settingsFile(home.filePath(QStringLiteral("config/Halvana/Halvana Tessaro.ini")));
        settingsFile.setString("HalvanaTessaro.trustedExtensionsEndpoint", registry.endpoint());
        settingsFile.setString("HalvanaTessaro.trustedExtensionsSigningPublicKey", Platform::Crypto::encodeBase64(registryKey.publicKey));
    }

    start();
    chooseSettingsFromTheNotch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows(QStringLiteral("Halvana Tessaro Settings")).size() == 1; }, 5000));
    const QRect settings = window(QStringLiteral("Halvana Tessaro Settings"));
    const auto showExtensionsPage = [&] {
        click(settings.topLeft() + QPoint(60, 152)); // the "Extensions" entry
        xdotool({QStringLiteral("mousemove"), QString::number(settings.x() + 400), QString::number(settings.y() + 400)});
        for (int i = 0; i < 15; ++i)
            xdotool({QStringLiteral("click"), QStringLiteral("5")});
        QTest::qWait(500);
    };
    const QColor accent(56, 184, 255);
    const QColor verifiedGreen(52, 199, 89);
    const QColor unverifiedGrey(142, 142, 147);
    const QRect switches(settings.x() + 520, settings.y() + 300, 95, 400);
    // The Verified column alone: the Settings column's grey gear starts at about x + 429.
    const QRect trustColumn(settings.x() + 334, settings.y() + 300, 90, 400);

    std::optional<QPoint> toggle;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        showExtensionsPage();
        toggle = findColour(switches, accent);
        return toggle.has_value();
    }, 15000)) << "the approved sample has no row";
    const QRect row(settings.x() + 190, toggle->y() - 20, 425, 40);
    std::optional<QPoint> seal;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        seal = findColour(QRect(trustColumn.x(), row.y(), trustColumn.width(), row.height()), verifiedGreen, 20);
        return seal.has_value();
    }, 10000)) << "not shown verified";
    EXPECT_TRUE(registry.requests() >= 2) << "the registry was not asked";

    // Its text, in the badge's tooltip.
    const QImage quiet = grab(row.adjusted(-190, -40, 0, 40));
    if (const QByteArray folder = qgetenv("HALVANA_SCREENSHOT_DIR"); !folder.isEmpty()) {
        grab(settings).save(QString::fromUtf8(folder) + QStringLiteral("/settings-extensions-rows.png"));
        grab(QRect(settings.x(), row.y() - 110, settings.width(), 200).intersected(settings))
            .save(QString::fromUtf8(folder) + QStringLiteral("/settings-extension-rows-trust.png"));
    }
    xdotool({QStringLiteral("mousemove"), QString::number(seal->x()), QString::number(seal->y())});
    QTest::qWait(1200);
    const QImage verifiedShot = grab(QRect(settings.x(), row.y() - 110, settings.width(), 200).intersected(settings));
    if (const QByteArray folder = qgetenv("HALVANA_SCREENSHOT_DIR"); !folder.isEmpty())
        verifiedShot.save(QString::fromUtf8(folder) + QStringLiteral("/settings-extension-verified.png"));
    EXPECT_NE(grab(row.adjusted(-190, -40, 0, 40)), quiet) << "no tooltip over the badge";

    // Altered after sealing: shown again, the page finds it unverified.
    QFile qml(bundle + QStringLiteral("/Contents/Resources/ClockExtension.qml"));
    ASSERT_TRUE(qml.open(QIODevice::Append));
    qml.write("// changed\n");
    qml.close();
    QTest::qWait(2200); // statuses are looked at again at most every 2 s
    click(settings.topLeft() + QPoint(60, 124)); // another entry
    std::optional<QPoint> minus;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        showExtensionsPage();
        toggle = findColour(switches, accent);
        if (!toggle)
            return false;
        const QRect cell(trustColumn.x(), toggle->y() - 20, trustColumn.width(), 40);
        minus = findColour(cell, unverifiedGrey, 8);
        return minus.has_value() && !findColour(cell, verifiedGreen, 8).has_value();
    }, 15000)) << "still shown verified";
    xdotool({QStringLiteral("mousemove"), QString::number(minus->x()), QString::number(minus->y())});
    QTest::qWait(1200);
    const QImage alteredShot = grab(QRect(settings.x(), toggle->y() - 130, settings.width(), 200).intersected(settings));
    if (const QByteArray folder = qgetenv("HALVANA_SCREENSHOT_DIR"); !folder.isEmpty())
        alteredShot.save(QString::fromUtf8(folder) + QStringLiteral("/settings-extension-altered.png"));
}

} // namespace
