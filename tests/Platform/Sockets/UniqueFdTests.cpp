/*
 * Follows the two ends of a pipe through moves, release and reset of their owners, and asks the
 * kernel along the way whether each descriptor is still open.
 */
#include "Platform/Sockets/UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }
} // namespace

TEST(UniqueFd, ClosesExactlyOnceAndOnlyWhatItStillOwns)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        Platform::UniqueFd read(fds[0]);
        Platform::UniqueFd moved(std::move(read));
        EXPECT_FALSE(read.isValid());
        EXPECT_EQ(moved.get(), fds[0]);
        Platform::UniqueFd write(fds[1]);
        // After release() the owner's destructor must leave fds[1] alone, which the check behind
        // the block shows.
        const int released = write.release();
        EXPECT_EQ(released, fds[1]);
        EXPECT_FALSE(write);
        moved = Platform::UniqueFd(); // move-assigning closes the old one
        EXPECT_FALSE(isOpen(fds[0]));
    }
    EXPECT_TRUE(isOpen(fds[1])); // released: the caller's now
    Platform::UniqueFd owner(fds[1]);
    owner.reset(owner.get()); // resetting to itself keeps it
    EXPECT_TRUE(isOpen(fds[1]));
    owner.reset();
    EXPECT_FALSE(isOpen(fds[1]));
}
