/*
 * Checks the lookups about the process at the other end of a local socket, with the test process
 * as its own peer, so its own pid and uid are the expected answers. Bad descriptors and pids must
 * be reported as failures.
 */
#include "Platform/Sockets/PeerIdentity.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

TEST(PeerIdentity, CredentialsOfALocalPeer)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    auto credentials = Platform::Sockets::peerCredentials(fds[0]);
    ASSERT_TRUE(credentials);
    EXPECT_EQ(credentials->uid, ::getuid());
    EXPECT_EQ(credentials->pid, ::getpid());
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_FALSE(Platform::Sockets::peerCredentials(-1));
}

TEST(PeerIdentity, ProcessPathAndNoCodeSigning)
{
    auto path = Platform::Sockets::processPath(::getpid());
    ASSERT_TRUE(path);
    // The name of the test binary is part of the check, so renaming it breaks this line.
    EXPECT_NE(path->find("PlatformSocketsTests"), std::string::npos);
    EXPECT_FALSE(Platform::Sockets::processPath(0));
    EXPECT_FALSE(Platform::Sockets::processPath(-5));
    const auto signing = Platform::Sockets::codeSigningInfo(::getpid());
    EXPECT_FALSE(signing.signingIdentifier);
    EXPECT_FALSE(signing.teamIdentifier);
    EXPECT_EQ(signing.executablePath, path);
}

TEST(PeerIdentity, DescriptorFlags)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_EQ(Platform::Sockets::setCloseOnExecAndNonBlocking(fds[0]), 0);
    EXPECT_TRUE(::fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(::fcntl(fds[0], F_GETFL) & O_NONBLOCK);
    ::close(fds[0]);
    ::close(fds[1]);
    // The descriptor is closed by now, so the failure has to come back as a nonzero result.
    EXPECT_NE(Platform::Sockets::setCloseOnExecAndNonBlocking(fds[0]), 0);
}
