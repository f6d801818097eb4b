// The TCP client subset of the platform's socket interface. The BSD calls
// (socket, connect, select, send, recv, shutdown, setsockopt, gethostbyname,
// inet_addr) are the system's own and keep their names; this header adds the
// start-up pair, the platform's close and mode calls and its error numbers,
// which WSAGetLastError reports for the calling thread's last failed call.
#pragma once

#include <platform/api.h>
#include <platform/types.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

constexpr int SD_RECEIVE = SHUT_RD;
constexpr int SD_SEND = SHUT_WR;
constexpr int SD_BOTH = SHUT_RDWR;

constexpr WORD MAKEWORD(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }

constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};

// Counts start-ups; also makes a write to a closed peer an error, never a
// signal that ends the process, as callers of this interface expect.
PLATFORM_API int WSAStartup(WORD version, WSADATA* data);
PLATFORM_API int WSACleanup();
// The platform's number for the calling thread's errno (0 when none).
PLATFORM_API int WSAGetLastError();
PLATFORM_API int WSAErrorFromErrno(int error);

PLATFORM_API int closesocket(SOCKET socket);
// FIONBIO with *argument non-zero switches to non-blocking mode.
PLATFORM_API int ioctlsocket(SOCKET socket, long command, unsigned long* argument);
