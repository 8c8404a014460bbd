#include "platform/winsock.h"

#include <unistd.h>

#include <cerrno>

namespace {

int fail_with(int error) {
    errno = error;
    return SOCKET_ERROR;
}

}  // namespace

int WSAStartup(std::uint16_t version, WSADATA* data) {
    data->wVersion = version;
    return 0;
}

int WSAGetLastError() {
    switch (errno) {
        case EINTR: return WSAEINTR;
        case EACCES: return 10013;
        case EMFILE: return 10024;
        case EAGAIN: return 10035;
        case EMSGSIZE: return WSAEMSGSIZE;
        case EAFNOSUPPORT: return 10047;
        case EADDRINUSE: return 10048;
        case EADDRNOTAVAIL: return 10049;
        case ENETUNREACH: return 10051;
        case ECONNREFUSED:
        case ECONNRESET: return WSAECONNRESET;
        case ENOBUFS: return 10055;
        case EHOSTUNREACH: return 10065;
        default: return WSAEINVAL;
    }
}

SOCKET WSASocketW(int family, int type, int protocol, void*, unsigned, unsigned long flags) {
    if (flags & WSA_FLAG_NO_HANDLE_INHERIT) type |= SOCK_CLOEXEC;
    return static_cast<SOCKET>(socket(family, type, protocol));
}

int closesocket(SOCKET socket) {
    return close(socket);
}

int ioctlsocket(SOCKET socket, long command, unsigned long* argument) {
    if (command != FIONBIO) return fail_with(EINVAL);
    int non_blocking = *argument != 0;
    return ioctl(socket, FIONBIO, &non_blocking);
}

int WSAIoctl(SOCKET, unsigned long, void*, unsigned long, void*, unsigned long, unsigned long*, void*,
             void*) {
    return fail_with(EINVAL);
}

int recvfrom(SOCKET socket, char* buffer, int size, int flags, sockaddr* from, socklen_t* from_size) {
    const ssize_t length = recvfrom(static_cast<int>(socket), static_cast<void*>(buffer),
                                    static_cast<std::size_t>(size), flags | MSG_TRUNC, from, from_size);
    return length > size ? fail_with(EMSGSIZE) : static_cast<int>(length);
}

int WSAPoll(WSAPOLLFD* sockets, unsigned long count, int timeout_ms) {
    return poll(sockets, count, timeout_ms);
}
