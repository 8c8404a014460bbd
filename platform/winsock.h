// UDP sockets in the shape of Winsock 2. Callable from any thread; the last error is the thread's own.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
// After winsock2.h, which they need.
#include <mstcpip.h>
#include <mswsock.h>
#include <ws2tcpip.h>
#else

// Addresses, getaddrinfo, bind, connect, getsockname, setsockopt, send and recv are the same on both systems.
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstdint>

// A type of its own, so that our recvfrom is chosen over the system's, which the other calls still accept.
enum SOCKET : int { INVALID_SOCKET = -1 };

inline constexpr int SOCKET_ERROR = -1;
inline constexpr unsigned long WSA_FLAG_NO_HANDLE_INHERIT = 0x80;
inline constexpr unsigned long SIO_UDP_CONNRESET = 0x9800000C;

inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAECONNREFUSED = 10061;

struct WSADATA {
    std::uint16_t wVersion;
};

using WSAPOLLFD = pollfd;

int WSAStartup(std::uint16_t version, WSADATA* data);
int WSAGetLastError();

SOCKET WSASocketW(int family, int type, int protocol, void* protocol_info, unsigned group,
                  unsigned long flags);
int closesocket(SOCKET socket);

// Knows FIONBIO.
int ioctlsocket(SOCKET socket, long command, unsigned long* argument);

// Knows no code. Linux cannot hide an unreachable port from a connected socket, so the next call on that
// socket fails once with WSAECONNRESET, as it does on Windows without SIO_UDP_CONNRESET.
int WSAIoctl(SOCKET socket, unsigned long code, void* in, unsigned long in_size, void* out,
             unsigned long out_size, unsigned long* returned, void* overlapped, void* completion);

// Fails with WSAEMSGSIZE, and drops the datagram, when it does not fit.
int recvfrom(SOCKET socket, char* buffer, int size, int flags, sockaddr* from, socklen_t* from_size);

int WSAPoll(WSAPOLLFD* sockets, unsigned long count, int timeout_ms);

#endif
