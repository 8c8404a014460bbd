// Non-blocking UDP sockets. One thread receives and waits on a socket; any thread may send on it.
// An opening operation that fails gives an invalid socket and, if asked, the reason. Nothing here throws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "platform/winsock.h"

namespace halvorune::media {

class UdpSocket {
public:
    UdpSocket() = default;
    explicit UdpSocket(SOCKET handle) : handle_(handle) {}
    UdpSocket(UdpSocket&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_SOCKET)) {}
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    ~UdpSocket() { reset(); }

    void reset();
    bool valid() const { return handle_ != INVALID_SOCKET; }
    SOCKET handle() const { return handle_; }

    // 0 while the socket is not bound.
    std::uint16_t local_port() const;

private:
    SOCKET handle_ = INVALID_SOCKET;
};

// An IPv4 or IPv6 address with its port.
struct SocketAddress {
    alignas(sockaddr_in6) std::array<std::uint8_t, 32> bytes{};
    socklen_t size = 0;

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(bytes.data()); }
    bool operator==(const SocketAddress&) const = default;
};

struct ReceivedDatagram {
    ByteView bytes;
    std::int64_t arrival_ns = 0;
    SocketAddress source;
};

// Room for the datagrams of one `receive_batch`, which stay valid until the next.
class ReceiveBatch {
public:
    static constexpr std::size_t capacity = 64;
    static constexpr std::size_t slot_size = 2048;

    ReceiveBatch() { datagrams_.reserve(capacity); }

    auto begin() const { return datagrams_.begin(); }
    auto end() const { return datagrams_.end(); }

private:
    friend std::size_t receive_batch(const UdpSocket& socket, ReceiveBatch& batch,
                                     const std::function<void(const ReceivedDatagram&)>& each);

    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(capacity * slot_size);
    std::vector<ReceivedDatagram> datagrams_;
};

std::string wsa_error_text(const std::string& what, int code);
bool ensure_winsock(std::string* error = nullptr);

UdpSocket open_udp_socket(int family, std::string* error = nullptr);
UdpSocket bind_udp(const std::string& numeric_host, std::uint16_t port, std::string* error = nullptr);

// Blocks while a name is resolved.
UdpSocket connect_udp(const std::string& host, std::uint16_t port, std::string* error = nullptr);

// Reads what is waiting and gives the count. Each datagram goes to `each` as soon as it has been read, so
// that it is not kept waiting for those behind it. A datagram that does not fit a slot is lost.
std::size_t receive_batch(const UdpSocket& socket, ReceiveBatch& batch,
                          const std::function<void(const ReceivedDatagram&)>& each = {});

// What the socket refuses is dropped. `send_datagrams` stops there, and gives the number sent.
bool send_datagram(const UdpSocket& socket, ByteView bytes);
std::size_t send_datagrams(const UdpSocket& socket, std::span<const ByteView> datagrams);

// Waits, in whole milliseconds and for a minute at most, on the first 8 valid sockets. Entries may be null.
// `ready` gets a flag for each entry, as far as it reaches.
bool wait_readable(std::span<const UdpSocket* const> sockets, std::int64_t timeout_ns,
                   std::span<bool> ready = {});

// A socket that talks to itself, so that `wake` on any thread ends a wait on it.
UdpSocket make_waker(std::string* error = nullptr);
bool wake(const UdpSocket& waker);
void drain(const UdpSocket& socket);

}  // namespace halvorune::media
