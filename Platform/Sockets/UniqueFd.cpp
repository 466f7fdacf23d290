/*
 * Closes the held descriptor before taking another; the same one stays open.
 */
#include "Platform/Sockets/UniqueFd.h"

#include <unistd.h>

namespace Platform {

void UniqueFd::reset(int fd)
{
    if (m_fd >= 0 && m_fd != fd)
        ::close(m_fd);
    m_fd = fd;
}

} // namespace Platform
