// What a launch shows besides the notch: the welcome window on a first
// launch, and the update alert about 2 s after launch when the remote
// configuration announces a newer version, and the same check from the About
// page's Updates row. Runs the program under the test's
// X display, with the remote configuration served from this process.
#include "tests/support/DesktopTestSupport.h"
#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace DesktopTest;

// The geometry of the top-level window with this title, "400x500+760+290".
QString windowGeometry(const QString& title)
{
    const QRegularExpression line(QStringLiteral("\"%1\": \\(\"halvana-tessaro\"[^)]*\\)\\s+(\\d+x\\d+\\S*)")
                                      .arg(QRegularExpression::escape(title)));
    QStringList found;
    for (auto it = line.globalMatch(windowTree()); it.hasNext();)
        found << it.next().captured(1);
    found.removeIf([](const QString& g) { return g.startsWith(QString::number(TessaroDesignSizes::panelWidth) + u'x'); }); // the notch panel
    return found.isEmpty() ? QString() : found.first();
}

// Serves one JSON document to every request; counts the answers.
class ConfigurationServer {
public:
    QByteArray body;
    int answered = 0;
    explicit ConfigurationServer(QByteArray json) : body(std::move(json))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                    ++answered;
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/configuration.json").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

class Startup : public ::testing::Test {
protected:
    QTemporaryDir home;
    QProcess app;

    void SetUp() override
    {
        if (const auto why = unavailable())
            GTEST_SKIP() << why->toStdString();
        movePointerAway(1000);
    }
    void TearDown() override { stop(); }
    void stop() { DesktopTest::stop(app); }
    void markOnboardingDone() { DesktopTest::markOnboardingDone(home.path()); }
    void start(const QString& remoteEndpoint = {})
    {
        QProcessEnvironment env = applicationEnvironment(home.path());
        if (!remoteEndpoint.isEmpty()) {
            const QString resource = home.filePath(QStringLiteral("TessaroRemoteConfiguration.json"));
            QFile file(resource);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("{\"endpoint\": \"%1\"}").arg(remoteEndpoint).toUtf8());
            file.close();
            env.insert(QStringLiteral("HALVANA_TESSARO_REMOTE_CONFIGURATION"), resource);
        } else {
            env.insert(QStringLiteral("HALVANA_TESSARO_REMOTE_CONFIGURATION"), home.filePath(QStringLiteral("absent.json")));
        }
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(HALVANA_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([] { return windowTree().contains(QStringLiteral("%1x%2").arg(TessaroDesignSizes::panelWidth).arg(TessaroDesignSizes::panelHeight)); }, 15000)) << "no panel";
    }
};

} // namespace

TEST_F(Startup, AFirstLaunchShowsTheWelcomeAndDoneKeepsItAway)
{
    start();
    ASSERT_TRUE(QTest::qWaitFor([] { return windowGeometry(QStringLiteral("Halvana Tessaro")).startsWith("400x500"); }, 5000));
    const QString geometry = windowGeometry(QStringLiteral("Halvana Tessaro"));
    const QRegularExpression parts(QStringLiteral("400x500\\+(\\d+)\\+(\\d+)"));
    const auto match = parts.match(geometry);
    ASSERT_TRUE(match.hasMatch()) << geometry.toStdString();
    QTest::qWait(1500); // the entrance
    // Done spans the stack's width near the bottom of the window.
    const int x = match.captured(1).toInt() + 200, y = match.captured(2).toInt() + 431;
    click(QPoint(x, y), 1, 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return windowGeometry(QStringLiteral("Halvana Tessaro")).isEmpty(); }, 3000));

    stop();
    start();
    QTest::qWait(1500);
    EXPECT_TRUE(windowGeometry(QStringLiteral("Halvana Tessaro")).isEmpty());
}

TEST_F(Startup, ANewerVersionIsAnnouncedAboutTwoSecondsAfterLaunch)
{
    markOnboardingDone();
    ConfigurationServer server(R"({"tessaro_latest_version": "9.9.9", "tessaro_download_url": "https://example.org/get"})");
    QElapsedTimer clock;
    clock.start();
    start(server.url());
    const QString title = QStringLiteral("Halvana Tessaro Update Available");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windowGeometry(title).isEmpty(); }, 8000));
    EXPECT_GE(clock.elapsed(), 2000);
}

TEST_F(Startup, TheRunningVersionAnnouncesNothing)
{
    markOnboardingDone();
    ConfigurationServer server(R"({"tessaro_latest_version": "1.0"})");
    start(server.url());
    // The check ran (and was answered): only then does no alert mean something.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.answered > 0; }, 8000)) << "no update check reached the service";
    QTest::qWait(1500); // what the answer would bring up
    EXPECT_EQ(server.answered, 1);
    EXPECT_TRUE(windowGeometry(QStringLiteral("Halvana Tessaro Update Available")).isEmpty());
    EXPECT_TRUE(windowGeometry(QStringLiteral("Halvana Tessaro")).isEmpty()); // nor the welcome
}

// The About page's Updates row runs the same check: a click asks the
// service again and brings up the up-to-date alert.
TEST_F(Startup, TheAboutPagesUpdatesRowChecksAndTellsTheOutcome)
{
    markOnboardingDone();
    ConfigurationServer server(R"({"tessaro_latest_version": "1.0"})");
    start(server.url());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.answered == 1; }, 8000)) << "the launch check never ran";
    const int centre = QGuiApplication::primaryScreen()->geometry().width() / 2;
    click(QPoint(centre, 8), 3);
    ASSERT_TRUE(waitForWindow(QStringLiteral("Halvana Tessaro Menu")));
    QTest::qWait(300);
    const QRect menu = window(QStringLiteral("Halvana Tessaro Menu"));
    click(menu.topLeft() + QPoint(40, menu.height() * 38 / 100));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Halvana Tessaro Settings")));
    QTest::qWait(800);
    const QRect settings = window(QStringLiteral("Halvana Tessaro Settings"));
    click(settings.topLeft() + QPoint(60, 214)); // the "About" entry
    QTest::qWait(600);
    click(settings.topLeft() + QPoint(360, 66)); // the Updates row
    const QString alert = QStringLiteral("You're Up To Date");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windowGeometry(alert).isEmpty(); }, 8000)) << "no outcome alert";
    EXPECT_EQ(server.answered, 2) << "the row's check asks the service";
    key(QStringLiteral("Return"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowGeometry(alert).isEmpty(); }, 3000));
    QTest::qWait(300);
}

// The program started from a terminal with these arguments, with no instance
// running or beside one: what it prints where, and its exit status. A wrong
// option is refused before anything starts; a second start says so.
TEST_F(Startup, TheCommandLineAnswersOnTheTerminal)
{
    struct Case {
        const char* name;
        QStringList arguments;
        bool whileRunning;
        int status;
        const char* out; // expected at the start of standard output ("" for nothing)
        const char* err; // expected at the start of standard error
    };
    const char* usage = "Usage: halvana-tessaro";
    const Case cases[] = {
        {"unknown long option", {QStringLiteral("--bogus")}, false, 2, "", "halvana-tessaro: unknown option '--bogus'\nUsage:"},
        {"unknown short option", {QStringLiteral("-x")}, false, 2, "", "halvana-tessaro: unknown option '-x'\nUsage:"},
        {"an option after a package", {QStringLiteral("A.halvanaplugin"), QStringLiteral("--bogus")}, false, 2, "",
         "halvana-tessaro: unknown option '--bogus'"},
        {"extension settings without its identifier", {QStringLiteral("--open-extension-settings")}, false, 2, "",
         "halvana-tessaro: --open-extension-settings takes one bundle identifier"},
        {"help", {QStringLiteral("--help")}, false, 0, usage, ""},
        {"version", {QStringLiteral("--version")}, false, 0, "Halvana Tessaro ", ""},
        {"a second start", {}, true, 0, "Halvana Tessaro is already running", ""},
        {"unknown option beside a running one", {QStringLiteral("--bogus")}, true, 2, "", "halvana-tessaro: unknown option"},
        {"help beside a running one", {QStringLiteral("-h")}, true, 0, usage, ""},
    };
    markOnboardingDone();
    for (const bool running : {false, true}) {
        if (running)
            start();
        for (const Case& c : cases) {
            if (c.whileRunning != running)
                continue;
            SCOPED_TRACE(c.name);
            QProcess p;
            p.setProcessEnvironment(applicationEnvironment(home.path()));
            p.start(QStringLiteral(HALVANA_APP_PATH), c.arguments);
            ASSERT_TRUE(p.waitForFinished(10000)) << "still running";
            const QString out = QString::fromUtf8(p.readAllStandardOutput());
            const QString err = QString::fromUtf8(p.readAllStandardError());
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), c.status) << err.toStdString();
            if (*c.out)
                EXPECT_TRUE(out.startsWith(QString::fromUtf8(c.out))) << out.toStdString();
            else
                EXPECT_EQ(out, QString());
            if (*c.err)
                EXPECT_TRUE(err.startsWith(QString::fromUtf8(c.err))) << err.toStdString();
            if (c.status == 2)
                EXPECT_TRUE(err.contains(QString::fromUtf8(usage))) << "no usage: " << err.toStdString();
            if (QString::fromUtf8(c.name) == QLatin1String("a second start"))
                EXPECT_TRUE(out.contains(QStringLiteral("right-click the notch and choose Quit"))) << out.toStdString();
        }
    }
    // Nothing reached the running one: no alert about a package.
    QTest::qWait(800);
    EXPECT_TRUE(windowGeometry(QStringLiteral("Halvana Tessaro")).isEmpty()) << windowTree().toStdString();
}
