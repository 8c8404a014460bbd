#include "stage/relay/relay_socket.h"

#include <cstring>

#include "base/clock.h"

namespace halvorune::stage {
namespace {

// The kernel stamps by the calendar, so only the stamp's age carries over to the steady clock.
std::int64_t arrival_time(msghdr& message) {
    using namespace std::chrono;
    // In this order, so that being suspended between the two can only move the arrival towards the present.
    const auto calendar_now = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t now = steady_now_ns();

    const cmsghdr* const control = CMSG_FIRSTHDR(&message);
    if (!control || control->cmsg_type != SCM_TIMESTAMPNS) return now;
    timespec stamp{};
    std::memcpy(&stamp, CMSG_DATA(control), sizeof stamp);
    const nanoseconds age = calendar_now - (seconds(stamp.tv_sec) + nanoseconds(stamp.tv_nsec));
    return now - to_ns(std::clamp<nanoseconds>(age, 0s, 1s));
}

}  // namespace

RelaySocket::RelaySocket(media::UdpSocket bound) : socket_(std::move(bound)) {
    const int on = 1;
    setsockopt(socket_.handle(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

std::optional<media::ReceivedDatagram> RelaySocket::receive() {
    media::SocketAddress source;
    iovec payload{.iov_base = buffer_.data(), .iov_len = buffer_.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{.msg_name = source.bytes.data(),
                   .msg_namelen = sizeof source.bytes,
                   .msg_iov = &payload,
                   .msg_iovlen = 1,
                   .msg_control = control,
                   .msg_controllen = sizeof control};

    // A datagram that is cut to the buffer is still longer than any that the readers accept.
    const ssize_t length = recvmsg(socket_.handle(), &message, 0);
    if (length < 0) return std::nullopt;
    source.size = message.msg_namelen;
    return media::ReceivedDatagram{ByteView(buffer_).first(length), arrival_time(message), source};
}

void RelaySocket::send(const media::SocketAddress& to, ByteView datagram) const {
    sendto(socket_.handle(), datagram.data(), datagram.size(), 0, to.get(), to.size);
}

}  // namespace halvorune::stage
