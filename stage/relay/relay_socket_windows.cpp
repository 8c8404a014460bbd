// Windows gives a datagram no stamp of its arrival here. Those that are read one after another, without the
// socket running dry in between, carry the time at which the first of them was read: a busy machine reads a
// burst a datagram at a time, with a pause now and then, and stamps taken as it goes would spread the burst
// into what looks to the sender like a slow link.
#include "base/clock.h"
#include "stage/relay/relay_socket.h"

namespace halvorune::stage {
namespace {

// Far longer than a burst takes to read on a busy machine, where reading each datagram may take milliseconds,
// and short enough that a flood that never lets the socket run dry is stamped afresh now and then.
constexpr std::int64_t most_batch_ns = 250'000'000;

}  // namespace

RelaySocket::RelaySocket(media::UdpSocket bound) : socket_(std::move(bound)) {}

std::optional<media::ReceivedDatagram> RelaySocket::receive() {
    // Before the call, so that a datagram that was waiting is not stamped with the time that the call took.
    const std::int64_t now = steady_now_ns();
    media::SocketAddress source;
    source.size = sizeof source.bytes;
    // A datagram that is cut to the buffer fails with WSAEMSGSIZE, and is longer than any that the readers
    // accept.
    const int length =
        recvfrom(socket_.handle(), reinterpret_cast<char*>(buffer_.data()), static_cast<int>(buffer_.size()),
                 0, reinterpret_cast<sockaddr*>(source.bytes.data()), &source.size);
    if (length < 0) {
        batch_start_.reset();
        return std::nullopt;
    }
    if (!batch_start_ || now - *batch_start_ > most_batch_ns) batch_start_ = now;
    return media::ReceivedDatagram{ByteView(buffer_).first(static_cast<std::size_t>(length)), *batch_start_,
                                   source};
}

void RelaySocket::send(const media::SocketAddress& to, ByteView datagram) const {
    sendto(socket_.handle(), reinterpret_cast<const char*>(datagram.data()),
           static_cast<int>(datagram.size()), 0, to.get(), to.size);
}

}  // namespace halvorune::stage
