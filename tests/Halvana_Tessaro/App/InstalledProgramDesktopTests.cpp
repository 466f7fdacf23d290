// The program as a desktop meets it once installed: `cmake --install` into
// a fresh prefix puts the application, the seal tool, a desktop entry that
// desktop-file-validate accepts and the icon it names; `--help` and
// `--version` answer at once, with or without a running instance; and the
// entry's Exec, given a package folder as a file manager's "Open With" gives
// it, opens the install window, in a new instance or in the running one. The
// installed program imports the kit's QML modules from the prefix, not from
// this build.
#include "tests/support/DesktopTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace DesktopTest;

const QString sourceDir = QString::fromLocal8Bit(qgetenv("HALVANA_TEST_SOURCE_DIR"));

// The prefix every test of this binary shares, installed once.
QTemporaryDir* installation = nullptr;
QString installError;

// With a space, as a home folder's name may have one.
QString prefix() { return installation->filePath(QStringLiteral("the prefix")); }

// The entry's keys, read as the desktop reads them (no locale variants).
QMap<QString, QString> desktopEntry()
{
    QFile file(prefix() + QStringLiteral("/share/applications/halvana-tessaro.desktop"));
    QMap<QString, QString> keys;
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inGroup = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inGroup && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// The entry's Exec as the desktop runs it for `files` (%F: each as one
// argument; a quoted word is one argument without its quotes).
QStringList execFor(const QStringList& files)
{
    QStringList words;
    QString word;
    bool quoted = false, any = false;
    for (const QChar ch : desktopEntry().value(QStringLiteral("Exec"))) {
        if (ch == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (ch == QLatin1Char(' ') && !quoted) {
            if (any)
                words << word;
            word.clear();
            any = false;
        } else {
            word += ch;
            any = true;
        }
    }
    if (any)
        words << word;
    QStringList command;
    for (const QString& w : words) {
        if (w == QStringLiteral("%F"))
            command << files;
        else
            command << w;
    }
    return command;
}

struct Finished {
    bool ended = false;
    int code = -1;
    QString out;
};

// Runs a command to its end, which must come within `withinMs`.
Finished runToEnd(const QStringList& command, const QProcessEnvironment& env, int withinMs = 5000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(command.first(), command.mid(1));
    Finished result;
    result.ended = process.waitForFinished(withinMs);
    if (!result.ended)
        DesktopTest::stop(process);
    result.code = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return result;
}

class InstalledProgram : public ::testing::Test {
protected:
    QTemporaryDir home;
    QProcess app;
    QString output;

    static void SetUpTestSuite()
    {
        installation = new QTemporaryDir;
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(HALVANA_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(HALVANA_BUILD_DIR), QStringLiteral("--prefix"), prefix()});
        if (!install.waitForFinished(120000) || install.exitCode() != 0)
            installError = QStringLiteral("cmake --install failed: ") + QString::fromUtf8(install.readAll());
    }
    static void TearDownTestSuite()
    {
        delete installation;
        installation = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(installError.isEmpty()) << installError.toStdString();
        if (const auto why = unavailable(true))
            GTEST_SKIP() << why->toStdString();
        markOnboardingDone(home.path());
        movePointerAway();
    }
    void TearDown() override { DesktopTest::stop(app); }

    // The user's session: a private home on the test's display, the prefix
    // on no path (the entry names the program itself).
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = applicationEnvironment(home.path());
        env.insert(QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("none")));
        env.insert(QStringLiteral("HALVANA_TESSARO_REMOTE_CONFIGURATION"), home.filePath(QStringLiteral("absent.json")));
        return env;
    }
    // Starts the entry's Exec for `files` as the running instance.
    void launch(const QStringList& files, bool traceImports = false)
    {
        QProcessEnvironment env = environment();
        if (traceImports)
            env.insert(QStringLiteral("QML_IMPORT_TRACE"), QStringLiteral("1"));
        const QStringList command = execFor(files);
        ASSERT_FALSE(command.isEmpty());
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(command.first(), command.mid(1));
        ASSERT_TRUE(app.waitForStarted());
        // Listening for later starts once its instance socket is there.
        const QString socket = home.filePath(QStringLiteral("run/halvana-tessaro/halvana-tessaro.instance"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket) || app.state() != QProcess::Running; }, 15000));
        ASSERT_EQ(app.state(), QProcess::Running) << QString::fromUtf8(app.readAll()).toStdString();
    }
    bool printed(const QString& text)
    {
        output += QString::fromUtf8(app.readAll());
        return output.contains(text);
    }
    bool installWindowShown()
    {
        return QTest::qWaitFor([] { return !windowId(QStringLiteral("^Install Plugin$")).isEmpty(); }, 20000);
    }
    // The installed program's own views load from what it was installed with
    // (none missing a module only the build tree had), and it keeps running.
    void expectWholeViews()
    {
        QTest::qWait(1500);
        printed({});
        QStringList lines;
        for (const QString& line : output.split(QLatin1Char('\n')))
            if (!line.startsWith(QStringLiteral("qt.qml.import")))
                lines << line;
        const QString said = lines.join(QLatin1Char('\n'));
        EXPECT_FALSE(said.contains(QStringLiteral("failed to load"))) << said.toStdString();
        EXPECT_EQ(ownQmlWarnings(said), QStringList()) << said.toStdString();
        EXPECT_EQ(app.state(), QProcess::Running) << said.toStdString();
    }
};

TEST_F(InstalledProgram, TheApplicationTheSealToolADesktopEntryAndItsIconAreInstalled)
{
    for (const char* program : {"bin/halvana-tessaro", "bin/halvana-extension-seal", "bin/halvana-simulator"})
        EXPECT_TRUE(QFileInfo(prefix() + QLatin1Char('/') + QLatin1String(program)).isExecutable()) << program;
    const QString entry = prefix() + QStringLiteral("/share/applications/halvana-tessaro.desktop");
    const QString validation = run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("desktop-file-validate \"$0\" 2>&1; echo exit=$?"), entry});
    EXPECT_EQ(validation.trimmed(), QStringLiteral("exit=0")) << validation.toStdString();

    const auto keys = desktopEntry();
    EXPECT_EQ(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(keys.value(QStringLiteral("Name")), QStringLiteral("Halvana Tessaro"));
    EXPECT_FALSE(keys.value(QStringLiteral("Categories")).isEmpty());
    // Exec: the installed program (quoted: its path has a space), then the files given.
    EXPECT_EQ(keys.value(QStringLiteral("Exec")), QLatin1Char('"') + prefix() + QStringLiteral("/bin/halvana-tessaro\" %F"));
    const QString icon = keys.value(QStringLiteral("Icon"));
    ASSERT_FALSE(icon.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(prefix() + QStringLiteral("/share/icons/hicolor/scalable/apps/") + icon + QStringLiteral(".svg")));

    // The seal tool works from the prefix alone.
    QTemporaryDir keyFolder;
    const Finished keygen = runToEnd({prefix() + QStringLiteral("/bin/halvana-extension-seal"), QStringLiteral("keygen"),
                                      keyFolder.filePath(QStringLiteral("key"))},
                                     environment());
    EXPECT_TRUE(keygen.ended && keygen.code == 0) << keygen.out.toStdString();
}

TEST_F(InstalledProgram, HelpAndVersionAnswerAtOnceWithAndWithoutARunningInstance)
{
    const QString program = prefix() + QStringLiteral("/bin/halvana-tessaro");
    QProcessEnvironment noDisplay = environment();
    noDisplay.remove(QStringLiteral("DISPLAY"));
    auto check = [&](const QProcessEnvironment& env, const char* when) {
        const Finished help = runToEnd({program, QStringLiteral("--help")}, env);
        EXPECT_TRUE(help.ended && help.code == 0) << when << ": " << help.out.toStdString();
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: halvana-tessaro"))) << when << ": " << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(QStringLiteral("--version"))) << when;
        const Finished version = runToEnd({program, QStringLiteral("--version")}, env);
        EXPECT_TRUE(version.ended && version.code == 0) << when << ": " << version.out.toStdString();
        EXPECT_EQ(version.out, QStringLiteral("Halvana Tessaro " HALVANA_APP_VERSION "\n")) << when;
    };
    check(noDisplay, "without a display or an instance");
    check(environment(), "without an instance");

    launch({});
    check(environment(), "with a running instance");
    QTest::qWait(500);
    // The running instance was handed nothing.
    EXPECT_EQ(app.state(), QProcess::Running);
    EXPECT_FALSE(printed(QStringLiteral("--help"))) << output.toStdString();
    EXPECT_FALSE(printed(QStringLiteral("--version"))) << output.toStdString();
    EXPECT_TRUE(windowId(QStringLiteral("^Install Plugin$")).isEmpty());
}

TEST_F(InstalledProgram, TheEntrysExecWithAPackageOpensTheInstallWindow)
{
    const QString package = sourceDir + QStringLiteral("/examples/FocusTimer.halvanaplugin");
    launch({package}, true);
    EXPECT_TRUE(installWindowShown()) << output.toStdString();
    // It looks for the kit's QML modules in the prefix, not in this build.
    printed({});
    EXPECT_TRUE(output.contains(QStringLiteral("addImportPath: \"") + prefix() + QStringLiteral("/lib/qml\"")))
        << output.left(4000).toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral(HALVANA_BUILD_DIR "/qml"))) << output.left(4000).toStdString();
    expectWholeViews();
}

TEST_F(InstalledProgram, TheEntrysExecHandsAPackageToTheRunningInstance)
{
    launch({}); // as the applications menu starts it
    QTest::qWait(500);
    ASSERT_TRUE(windowId(QStringLiteral("^Install Plugin$")).isEmpty());
    const QString package = sourceDir + QStringLiteral("/examples/FocusTimer.halvanaplugin");
    const Finished later = runToEnd(execFor({package}), environment(), 10000);
    EXPECT_TRUE(later.ended && later.code == 0) << later.out.toStdString();
    EXPECT_TRUE(installWindowShown()) << output.toStdString();
    expectWholeViews();
}

} // namespace
