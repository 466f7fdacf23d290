/*
 * Starts several SingleInstance objects on one socket path and checks which becomes primary, what
 * reaches it and what it drops. The objects share this thread, so the first one accepts and reads
 * only while the event loop turns, which QSignalSpy::wait() and spinUntil() see to. Lists arrive
 * through messagesReceived, so the spy is attached before a later object starts. The descriptor
 * test forks a child to hold connections, because this process has lowered its own limit.
 */
#include "Platform/SingleInstance/SingleInstance.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cerrno>
#include <functional>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Platform::SingleInstance;

TEST(SingleInstance, SecondStartHandsItsPathsToTheFirstAndIsToldToExit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance"));
    SingleInstance first(path);
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    QSignalSpy received(&first, &SingleInstance::messagesReceived);

    SingleInstance second(path);
    // The second path has a letter outside ASCII and a space, so the lists compare equal only if
    // encoding and the split into entries survive the transfer.
    const QStringList paths{QStringLiteral("/home/u/Timer.halvanaplugin"), QStringLiteral("/tmp/ä b.halvanaplugin")};
    EXPECT_EQ(second.start(paths), SingleInstance::Role::secondary);
    ASSERT_TRUE(received.wait(5000));
    // One start, one list, in order: the caller picks the first package of it.
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(), paths);
}

TEST(SingleInstance, LeftoverSocketFileOfACrashedInstanceDoesNotBlockTheStart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance"));
    {
        // A plain file stands where the socket belongs, with nobody listening behind it. The inner
        // block closes it before the start.
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance first(path);
    EXPECT_EQ(first.start({}), SingleInstance::Role::primary);
}

TEST(SingleInstance, NoSafeFolderMeansRunningAlone)
{
    // The parent folder does not exist, so no socket can be made there; the result differs from
    // both other roles, so a caller can tell it apart.
    SingleInstance instance(QStringLiteral("/nonexistent-folder/for/sure/instance"));
    EXPECT_EQ(instance.start({}), SingleInstance::Role::failed);
}

TEST(SingleInstance, OversizedInputIsDropped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance"));
    SingleInstance first(path);
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    QSignalSpy received(&first, &SingleInstance::messagesReceived);
    SingleInstance second(path);
    // Even at one byte per character this string alone is 10 bytes over the limit.
    const QString huge(int(SingleInstance::maximumMessageBytes) + 10, QLatin1Char('x'));
    EXPECT_EQ(second.start({huge}), SingleInstance::Role::secondary);
    // A valid list after the oversized one shows that the first instance still serves others; a
    // count of 1 shows that the dropped list raised no signal.
    SingleInstance third(path);
    EXPECT_EQ(third.start({QStringLiteral("/a.halvanaplugin")}), SingleInstance::Role::secondary);
    ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("/a.halvanaplugin")});
}

// A process that opens `count` connections to `path` and holds them, idle,
// until it is killed. It says "1" on `ready` when all are open.
pid_t holdIdleConnections(const QString& path, int count, int ready)
{
    // Converted before the fork because it allocates memory, which the child must not do.
    const QByteArray bytes = path.toLocal8Bit();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // Only system calls from here: the parent has threads.
    rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // The child inherits the caller's lowered soft limit; raising it to the hard limit makes room
    // for one descriptor per connection.
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Each failed try sleeps 1 ms, so 60000 of them give a slow listener at least a minute.
    for (int opened = 0, tries = 0; opened < count; ++tries) {
        if (tries > 60000)
            ::_exit(3); // the listener is gone
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            ::_exit(2);
        // The descriptor is deliberately not stored or closed: the connection stays open until the
        // process ends.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            ++opened;
            continue;
        }
        ::close(fd);
        ::usleep(1000); // the backlog is full until the listener catches up
    }
    const char one = '1';
    (void)::write(ready, &one, 1);
    for (;;)
        ::pause();
}

// Polls `done` while handling this thread's events. The condition is tested first, so one that
// already holds returns true at once; a false return means the time ran out.
bool spinUntil(const std::function<bool()>& done, int milliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(SingleInstance, IdleConnectionsPastTheDescriptorLimitNeverKeepALaterStartOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance"));
    // An ordinary desktop limit, well below the connections opened.
    rlimit saved {};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit lowered = saved;
    lowered.rlim_cur = std::min<rlim_t>(saved.rlim_max, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    // Declared before `first`, so it is destroyed after it: the old limit returns last, also when
    // an ASSERT leaves the test early.
    struct Restore {
        rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};

    SingleInstance first(path);
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    QSignalSpy received(&first, &SingleInstance::messagesReceived);
    int ready[2];
    // Non-blocking, so that read() in the polling below returns at once when there is no byte. A
    // blocking read would stop the event loop, `first` would accept nothing more, and the child
    // would never finish connecting.
    ASSERT_EQ(::pipe2(ready, O_NONBLOCK), 0);
    struct Holder {
        pid_t pid;
        ~Holder()
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } holder{holdIdleConnections(path, 1100, ready[1])};
    ASSERT_GT(holder.pid, 0);
    char byte = 0;
    EXPECT_TRUE(spinUntil([&] { return ::read(ready[0], &byte, 1) == 1; }, 60000));
    spinUntil([] { return false; }, 200); // the last ones are accepted
    // 1100 connections met a limit of at most 256 descriptors, so `first` cannot have kept one
    // open for each.
    EXPECT_TRUE(first.isListening());
    EXPECT_LE(first.peerCount(), SingleInstance::maximumPeers);

    SingleInstance second(path);
    EXPECT_EQ(second.start({QStringLiteral("/b.halvanaplugin")}), SingleInstance::Role::secondary);
    EXPECT_TRUE(spinUntil([&] { return received.count() == 1; }));
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("/b.halvanaplugin")});

    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(SingleInstance, APeerThatSaysNothingIsDroppedAfterTheTimeout)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance"));
    SingleInstance first(path);
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    QLocalSocket idle;
    idle.connectToServer(path);
    ASSERT_TRUE(idle.waitForConnected(1000));
    // Waits for the peer to be counted first; otherwise the check for 0 below could pass before
    // the connection was even accepted.
    EXPECT_TRUE(spinUntil([&] { return first.peerCount() == 1; }));
    // The 5 s on top of the timeout are slack for a slow machine.
    EXPECT_TRUE(spinUntil([&] { return first.peerCount() == 0; }, int(SingleInstance::peerTimeout.count()) + 5000));
    EXPECT_TRUE(spinUntil([&] { return idle.state() == QLocalSocket::UnconnectedState; }));
}

} // namespace
