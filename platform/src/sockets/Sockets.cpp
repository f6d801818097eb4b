// The socket calls are the system's; what differs is the error numbering and
// that a closed peer must never raise SIGPIPE.
#include <platform/sockets.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Startups not yet matched by a cleanup. It is atomic because threads may call both functions at
// once.
std::atomic<int> startups{0};
}

int WSAStartup(WORD version, WSADATA* data)
{
    if (!data)
        return WSAEFAULT;
    std::memset(data, 0, sizeof *data);
    data->wVersion = version;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "POSIX sockets");
    std::strcpy(data->szSystemStatus, "Running");
    struct sigaction current {};
    // Replaces just the default action, so a handler the program installed stays. The setting
    // holds for the whole process and WSACleanup does not undo it.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
    ++startups;
    return 0;
}

int WSACleanup()
{
    int expected = startups.load();
    // A failed exchange reloads expected, and the test runs again. Of two threads that both see 1,
    // one takes it to 0 and the other gets the error, so the count can't go negative.
    while (expected > 0 && !startups.compare_exchange_weak(expected, expected - 1)) {
    }
    if (expected <= 0) {
        errno = EPERM;
        return SOCKET_ERROR;
    }
    return 0;
}

int WSAErrorFromErrno(int error)
{
    switch (error) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAENOTSOCK;
    case EACCES: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    // With SIGPIPE ignored, writing to a closed peer fails with EPIPE, which is reported like a
    // reset connection.
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
    }
}

// Translates errno as it is now, so call it straight after the failure, before another call
// changes errno.
int WSAGetLastError()
{
    return WSAErrorFromErrno(errno);
}

int closesocket(SOCKET socket)
{
    return ::close(socket) == 0 ? 0 : SOCKET_ERROR;
}

int ioctlsocket(SOCKET socket, long command, unsigned long* argument)
{
    if (!argument) {
        errno = EFAULT;
        return SOCKET_ERROR;
    }
    if (command == static_cast<long>(FIONBIO)) {
        int flags = ::fcntl(socket, F_GETFL, 0);
        if (flags < 0)
            return SOCKET_ERROR;
        // Changes one bit of the flags just read, so the descriptor's other modes survive.
        flags = *argument ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        return ::fcntl(socket, F_SETFL, flags) == 0 ? 0 : SOCKET_ERROR;
    }
    if (command == static_cast<long>(FIONREAD)) {
        // The system call writes an int, while the caller's variable is an unsigned long that may
        // be wider.
        int available = 0;
        if (::ioctl(socket, FIONREAD, &available) != 0)
            return SOCKET_ERROR;
        *argument = static_cast<unsigned long>(available);
        return 0;
    }
    errno = EINVAL;
    return SOCKET_ERROR;
}
