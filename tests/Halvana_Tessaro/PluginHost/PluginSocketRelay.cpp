// A stand-in plug-in process for the runtime's tests: connects to the socket
// named on its command line and relays bytes, standard input to the socket and
// the socket to standard output. With --wait it connects only after one byte
// arrives on standard input (that byte is not relayed), so that a test can
// enter its process id in the registry first. End of input half-closes the
// socket; the program ends at the socket's end.
//
// Two more roles for hostile tests: --listen binds the path itself (a squatter)
// and reports "bound" and then "accepted" for every peer, relaying what peers
// send; --flood N connects and closes N times as fast as it can and reports
// how many connects succeeded.
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

static bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

static sockaddr_un addressOf(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

static int squat(const std::string& path)
{
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = addressOf(path);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 64) != 0)
        return 7;
    chmod(path.c_str(), 0666); // anyone may connect, as a squatter would allow
    const char bound[] = "bound\n";
    writeAll(1, bound, sizeof bound - 1);
    for (;;) {
        int peer = accept(listener, nullptr, nullptr);
        if (peer < 0)
            continue;
        const char accepted[] = "accepted\n";
        if (!writeAll(1, accepted, sizeof accepted - 1))
            return 0;
        char buffer[4096];
        ssize_t n;
        while ((n = read(peer, buffer, sizeof buffer)) > 0)
            writeAll(1, buffer, static_cast<size_t>(n));
        close(peer);
    }
}

static int flood(const std::string& path, long count)
{
    long connected = 0;
    sockaddr_un address = addressOf(path);
    for (long i = 0; i < count; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            ++connected;
        close(fd);
        usleep(50);
    }
    const std::string report = std::to_string(connected) + "\n";
    writeAll(1, report.data(), report.size());
    return 0;
}

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    bool wait = false, listens = false;
    long floodCount = 0;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--wait")
            wait = true;
        else if (std::string(argv[i]) == "--listen")
            listens = true;
        else if (std::string(argv[i]) == "--flood" && i + 1 < argc)
            floodCount = std::stol(argv[++i]);
        else
            path = argv[i];
    }
    if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path))
        return 2;
    if (listens)
        return squat(path);
    if (floodCount > 0)
        return flood(path, floodCount);
    if (wait) {
        char byte;
        ssize_t n;
        do
            n = read(0, &byte, 1);
        while (n < 0 && errno == EINTR);
        if (n != 1)
            return 3;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 4;
    bool inputOpen = true;
    char buffer[65536];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {0, POLLIN, 0}};
        int count = poll(fds, inputOpen ? 2 : 1, -1);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return 5;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return 0;
            if (!writeAll(1, buffer, static_cast<size_t>(n)))
                return 6;
        }
        if (inputOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t n = read(0, buffer, sizeof buffer);
            if (n <= 0) {
                inputOpen = false;
                shutdown(fd, SHUT_WR);
            } else if (!writeAll(fd, buffer, static_cast<size_t>(n))) {
                inputOpen = false;
            }
        }
    }
}
