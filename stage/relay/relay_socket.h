// The relay's socket. Datagrams carry the time at which the kernel received them: a stamp taken when a busy
// machine gets round to reading would look to the sender like a slow link. Not thread-safe.
#pragma once

#include <optional>

#include "media/transport/path/udp_socket.h"

namespace halvorune::stage {

class RelaySocket {
public:
    explicit RelaySocket(media::UdpSocket bound);

    // Valid until the next call. Nothing when nothing is waiting.
    std::optional<media::ReceivedDatagram> receive();
    void send(const media::SocketAddress& to, ByteView datagram) const;

    const media::UdpSocket& socket() const { return socket_; }

private:
    media::UdpSocket socket_;
    std::array<std::uint8_t, media::ReceiveBatch::slot_size> buffer_{};
    std::optional<std::int64_t> batch_start_;  // Where the system gives no stamps: when the reading began.
};

}  // namespace halvorune::stage
