/*
 * Checks how a folder is revealed, first with no file manager on the session bus and then with a
 * fake one. In the first half a recorder takes the URLs that would be opened; in the second the
 * fake collects the items it is asked to show, and the recorder must stay empty. The order
 * matters, since the first half needs the service name to be free.
 */
#include "Platform/Workspace/Workspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

namespace {

// A stand-in file manager on the session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    // D-Bus calls are matched to exported slots by name and argument types, so the unused second
    // string has to stay in the signature.
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

// Catches URLs for as long as it lives. The handler captures this, so the destructor replaces it
// before the list is gone.
struct OpenRecorder {
    QList<QUrl> opened;
    OpenRecorder()
    {
        Platform::Workspace::setOpenURLHandlerForTesting([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
    }
    ~OpenRecorder() { Platform::Workspace::setOpenURLHandlerForTesting({}); }
};

} // namespace

TEST(Workspace, RevealUsesTheFileManagerInterfaceElseOpensTheFolder)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    OpenRecorder recorder;

    // Nobody offers the interface: the folder itself is opened, but never
    // what a link (or anything else) at its place points to.
    ASSERT_FALSE(bus.interface()->isServiceRegistered("org.freedesktop.FileManager1"));
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a string literal.
    char tmpl[] = "/tmp/halvana-workspace-test-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(tmpl);
    std::filesystem::create_directories(root / "real.halvanaplugin");
    std::ofstream(root / "launcher.desktop") << "[Desktop Entry]\nExec=/bin/false\n";
    std::filesystem::create_symlink(root / "launcher.desktop", root / "link.halvanaplugin");
    std::filesystem::create_directory_symlink(root / "real.halvanaplugin", root / "dirlink.halvanaplugin");
    // Only the real folder is opened itself. A link to a file, a link to a folder and a missing
    // name each lead to the folder that contains them.
    const std::vector<std::pair<std::string, std::filesystem::path>> rows = {
        {"real.halvanaplugin", root / "real.halvanaplugin"},
        {"link.halvanaplugin", root},
        {"dirlink.halvanaplugin", root},
        {"missing.halvanaplugin", root},
    };
    for (const auto& [name, expected] : rows) {
        recorder.opened.clear();
        Platform::Workspace::revealFolder(bus, root / name);
        // Has to stop the test on failure, because the next line reads the first element.
        ASSERT_EQ(recorder.opened.size(), 1) << name;
        EXPECT_EQ(recorder.opened[0].toLocalFile().toStdString(), expected.string()) << name;
    }
    std::filesystem::remove_all(root);
    recorder.opened.clear();

    // A file manager on the bus gets the item to show, and nothing is opened.
    FakeFileManager fake;
    // The object is registered before the name, so it can already answer once the name appears on
    // the bus.
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
    Platform::Workspace::revealFolder(bus, "/tmp/some folder/pkg.halvanaplugin");
    EXPECT_EQ(fake.shown, QStringList{"file:///tmp/some folder/pkg.halvanaplugin"});
    EXPECT_TRUE(recorder.opened.isEmpty());
    // Withdrawn while the fake is still alive. Freeing the name also lets the opening assertion
    // hold if the test is repeated in this process.
    bus.unregisterService("org.freedesktop.FileManager1");
    bus.unregisterObject("/org/freedesktop/FileManager1");
}

#include "WorkspaceTests.moc"
