#include "media/transport/path/udp_socket.h"

#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "base/clock.h"

namespace halvorune::media {
namespace {

// Large, so that a key frame can queue in the system while the network thread is busy.
constexpr int socket_buffer_size = 8 * 1024 * 1024;
constexpr int max_skipped_errors = 8;
constexpr std::size_t max_waited_sockets = 8;
constexpr std::chrono::nanoseconds max_wait = std::chrono::minutes(1);

using AddressList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

UdpSocket fail(std::string* error, const std::string& what, int code) {
    if (error) *error = wsa_error_text(what, code);
    return {};
}

// These concern one datagram, or an earlier one, and leave the socket usable.
bool last_error_is_passing() {
    const int code = WSAGetLastError();
    return code == WSAEINTR || code == WSAEMSGSIZE || code == WSAECONNRESET;
}

AddressList look_up(const std::string& host, std::uint16_t port, int flags, const char* what,
                    std::string* error) {
    addrinfo* list = nullptr;
    if (ensure_winsock(error)) {
        const addrinfo hints{.ai_flags = flags | AI_NUMERICSERV,
                             .ai_family = AF_UNSPEC,
                             .ai_socktype = SOCK_DGRAM,
                             .ai_protocol = IPPROTO_UDP};
        const int code = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
        if (code != 0 || !list) fail(error, what + (' ' + host), code);
    }
    return {list, freeaddrinfo};
}

std::optional<SocketAddress> local_address(const UdpSocket& socket) {
    SocketAddress address{.size = sizeof address.bytes};
    if (getsockname(socket.handle(), reinterpret_cast<sockaddr*>(address.bytes.data()), &address.size) != 0) {
        return std::nullopt;
    }
    return address;
}

// The socket works without any of these, so failures are ignored.
void configure(SOCKET handle) {
    unsigned long non_blocking = 1;
    ioctlsocket(handle, FIONBIO, &non_blocking);

    int report_resets = 0;
    unsigned long returned = 0;
    WSAIoctl(handle, SIO_UDP_CONNRESET, &report_resets, sizeof report_resets, nullptr, 0, &returned, nullptr,
             nullptr);

    for (const int option : {SO_SNDBUF, SO_RCVBUF}) {
        setsockopt(handle, SOL_SOCKET, option, reinterpret_cast<const char*>(&socket_buffer_size),
                   sizeof socket_buffer_size);
    }
}

}  // namespace

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        reset();
        handle_ = std::exchange(other.handle_, INVALID_SOCKET);
    }
    return *this;
}

void UdpSocket::reset() {
    if (valid()) closesocket(std::exchange(handle_, INVALID_SOCKET));
}

std::uint16_t UdpSocket::local_port() const {
    const auto address = local_address(*this);
    if (!address) return 0;
    sockaddr_in head{};  // Both families keep the port in the same place.
    std::memcpy(&head, address->bytes.data(), sizeof head);
    return ntohs(head.sin_port);
}

std::string wsa_error_text(const std::string& what, int code) {
    return what + ": WSA error " + std::to_string(code);
}

bool ensure_winsock(std::string* error) {
    static const int code = [] {
        constexpr std::uint16_t version_2_2 = 0x0202;
        WSADATA data{};
        return WSAStartup(version_2_2, &data);
    }();
    if (code != 0) fail(error, "WSAStartup", code);
    return code == 0;
}

UdpSocket open_udp_socket(int family, std::string* error) {
    UdpSocket socket(WSASocketW(family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    if (!socket.valid()) return fail(error, "socket", WSAGetLastError());
    configure(socket.handle());
    return socket;
}

UdpSocket bind_udp(const std::string& numeric_host, std::uint16_t port, std::string* error) {
    const AddressList address = look_up(numeric_host, port, AI_PASSIVE | AI_NUMERICHOST, "address", error);
    if (!address) return {};
    UdpSocket socket = open_udp_socket(address->ai_family, error);
    if (socket.valid() && bind(socket.handle(), address->ai_addr, address->ai_addrlen) != 0) {
        return fail(error, "bind", WSAGetLastError());
    }
    return socket;
}

UdpSocket connect_udp(const std::string& host, std::uint16_t port, std::string* error) {
    const AddressList addresses = look_up(host, port, 0, "resolve", error);
    for (const addrinfo* address = addresses.get(); address; address = address->ai_next) {
        UdpSocket socket = open_udp_socket(address->ai_family, error);
        if (!socket.valid()) continue;
        if (connect(socket.handle(), address->ai_addr, address->ai_addrlen) == 0) return socket;
        fail(error, "connect", WSAGetLastError());
    }
    return {};
}

std::size_t receive_batch(const UdpSocket& socket, ReceiveBatch& batch,
                          const std::function<void(const ReceivedDatagram&)>& each) {
    auto& datagrams = batch.datagrams_;
    datagrams.clear();
    for (int skipped = 0; socket.valid() && datagrams.size() < ReceiveBatch::capacity;) {
        std::uint8_t* const slot = &batch.buffer_[datagrams.size() * ReceiveBatch::slot_size];
        sockaddr_storage from{};
        SocketAddress source{.size = sizeof from};
        const int length =
            recvfrom(socket.handle(), reinterpret_cast<char*>(slot), int{ReceiveBatch::slot_size}, 0,
                     reinterpret_cast<sockaddr*>(&from), &source.size);
        if (length == SOCKET_ERROR) {
            if (!last_error_is_passing() || ++skipped > max_skipped_errors) break;
        } else if (static_cast<std::size_t>(source.size) <= source.bytes.size()) {
            std::memcpy(source.bytes.data(), &from, source.size);
            datagrams.push_back({ByteView(slot, length), steady_now_ns(), source});
            if (each) each(datagrams.back());
        }
    }
    return datagrams.size();
}

bool send_datagram(const UdpSocket& socket, ByteView bytes) {
    const auto attempt = [&] {
        return send(socket.handle(), reinterpret_cast<const char*>(bytes.data()),
                    static_cast<int>(bytes.size()), 0) != SOCKET_ERROR;
    };
    return socket.valid() && (attempt() || (last_error_is_passing() && attempt()));
}

std::size_t send_datagrams(const UdpSocket& socket, std::span<const ByteView> datagrams) {
    std::size_t sent = 0;
    while (sent < datagrams.size() && send_datagram(socket, datagrams[sent])) ++sent;
    return sent;
}

bool wait_readable(std::span<const UdpSocket* const> sockets, std::int64_t timeout_ns,
                   std::span<bool> ready) {
    std::ranges::fill(ready, false);
    std::array<WSAPOLLFD, max_waited_sockets> polled{};
    std::array<std::size_t, max_waited_sockets> entry_of{};
    std::size_t count = 0;
    for (std::size_t entry = 0; entry < sockets.size() && count < polled.size(); ++entry) {
        if (!sockets[entry] || !sockets[entry]->valid()) continue;
        polled[count] = {.fd = sockets[entry]->handle(), .events = POLLRDNORM};
        entry_of[count++] = entry;
    }

    // Rounded up, or a wait would end just before its deadline and spin.
    const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(
        std::clamp(std::chrono::nanoseconds(timeout_ns), std::chrono::nanoseconds::zero(), max_wait));
    if (count == 0) {
        std::this_thread::sleep_for(timeout);
        return false;
    }
    if (WSAPoll(polled.data(), count, static_cast<int>(timeout.count())) <= 0) return false;

    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
        if ((polled[i].revents & (POLLRDNORM | POLLHUP | POLLERR)) == 0) continue;
        any = true;
        if (entry_of[i] < ready.size()) ready[entry_of[i]] = true;
    }
    return any;
}

UdpSocket make_waker(std::string* error) {
    UdpSocket waker = bind_udp("127.0.0.1", 0, error);
    if (!waker.valid()) return waker;
    const auto address = local_address(waker);
    if (!address || connect(waker.handle(), address->get(), address->size) != 0) {
        return fail(error, "waker", WSAGetLastError());
    }
    return waker;
}

bool wake(const UdpSocket& waker) {
    constexpr std::uint8_t signal[] = {1};
    return send_datagram(waker, signal);
}

void drain(const UdpSocket& socket) {
    char discarded[64];
    while (socket.valid() && recv(socket.handle(), discarded, sizeof discarded, 0) != SOCKET_ERROR) {
    }
}

}  // namespace halvorune::media
