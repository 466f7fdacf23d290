#include "Platform/Workspace/Workspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>

#include <gtest/gtest.h>

namespace {

// A stand-in file manager on the session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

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

    // Nobody offers the interface: the folder itself is opened.
    ASSERT_FALSE(bus.interface()->isServiceRegistered("org.freedesktop.FileManager1"));
    Platform::Workspace::revealFolder("/tmp/some folder/pkg.halvanaplugin");
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0].toLocalFile(), "/tmp/some folder/pkg.halvanaplugin");

    // A file manager on the bus gets the item to show, and nothing is opened.
    FakeFileManager fake;
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
    Platform::Workspace::revealFolder("/tmp/some folder/pkg.halvanaplugin");
    EXPECT_EQ(fake.shown, QStringList{"file:///tmp/some folder/pkg.halvanaplugin"});
    EXPECT_EQ(recorder.opened.size(), 1);
    bus.unregisterService("org.freedesktop.FileManager1");
    bus.unregisterObject("/org/freedesktop/FileManager1");
}

#include "WorkspaceTests.moc"
