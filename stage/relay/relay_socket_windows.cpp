// Windows gives a datagram no stamp of its arrival here, so a datagram carries the time at which it is read.
#include "base/clock.h"
#include "stage/relay/relay_socket.h"

namespace halvorune::stage {

RelaySocket::RelaySocket(media::UdpSocket bound) : socket_(std::move(bound)) {}

std::optional<media::ReceivedDatagram> RelaySocket::receive() {
    media::SocketAddress source;
    source.size = sizeof source.bytes;
    // A datagram that is cut to the buffer fails with WSAEMSGSIZE, and is longer than any that the readers
    // accept.
    const int length =
        recvfrom(socket_.handle(), reinterpret_cast<char*>(buffer_.data()), static_cast<int>(buffer_.size()),
                 0, reinterpret_cast<sockaddr*>(source.bytes.data()), &source.size);
    if (length < 0) return std::nullopt;
    return media::ReceivedDatagram{ByteView(buffer_).first(static_cast<std::size_t>(length)), steady_now_ns(),
                                   source};
}

void RelaySocket::send(const media::SocketAddress& to, ByteView datagram) const {
    sendto(socket_.handle(), reinterpret_cast<const char*>(datagram.data()),
           static_cast<int>(datagram.size()), 0, to.get(), to.size);
}

}  // namespace halvorune::stage
