// Stands between the relay and one viewer, and loses, reorders, repeats and damages its fragments by a seed.
// From what it lets through it works out which frames the viewer must deliver. It moves only when pumped.
#pragma once

#include <map>
#include <random>
#include <set>

#include "stage/relay/relay_socket.h"
#include "tests/media/transport/datagrams.h"

namespace halvorune::media {

class HostileNetwork {
public:
    HostileNetwork(std::uint16_t relay_port, unsigned seed)
        : relay_side_(connect_udp(stage::relay_host, relay_port)), random_(seed) {}

    std::uint16_t port() const { return viewer_side_.socket().local_port(); }

    void pump() {
        while (const auto datagram = viewer_side_.receive()) {
            viewer_ = datagram->source;
            send_datagram(relay_side_, datagram->bytes);
        }
        while (receive_batch(relay_side_, batch_) > 0) {
            for (const ReceivedDatagram& datagram : batch_) {
                if (parse_fragment(datagram.bytes)) {
                    mistreat({datagram.bytes.begin(), datagram.bytes.end()});
                } else {
                    viewer_side_.send(viewer_, datagram.bytes);
                }
            }
        }
    }

    std::uint64_t fragments_seen() const { return fragments_seen_; }
    const std::vector<std::uint64_t>& deliverable_frames() const { return deliverable_; }

private:
    bool chance(unsigned percent) { return random_() % 100 < percent; }

    void mistreat(Bytes datagram) {
        ++fragments_seen_;
        if (chance(6)) {
            const std::size_t reach = chance(50) ? fragment_header_size : datagram.size();
            datagram[random_() % reach] ^= 1 << random_() % 8;
            viewer_side_.send(viewer_, datagram);
        } else if (!chance(8)) {
            for (int copies = chance(10) ? 2 : 1; copies > 0; --copies) {
                held_.emplace(fragments_seen_ + (chance(15) ? random_() % 25 : 0), datagram);
            }
        }
        for (; !held_.empty() && held_.begin()->first <= fragments_seen_; held_.erase(held_.begin())) {
            pass(held_.begin()->second);
        }
    }

    void pass(const Bytes& datagram) {
        viewer_side_.send(viewer_, datagram);
        const FragmentHeader header = parse_fragment(datagram)->header;
        auto& indices = arrived_[header.frame_count];
        indices.insert(header.index);
        if (indices.size() < header.k || last_complete_ >= header.frame_count) return;
        last_complete_ = header.frame_count;
        if (header.is_key_frame() || !deliverable_.empty()) deliverable_.push_back(header.frame_count);
    }

    UdpSocket relay_side_;
    stage::RelaySocket viewer_side_{bind_udp(stage::relay_host, 0)};
    SocketAddress viewer_;
    ReceiveBatch batch_;
    std::mt19937 random_;
    std::uint64_t fragments_seen_ = 0;
    std::multimap<std::uint64_t, Bytes> held_;  // By the fragment after which each is let go.
    std::map<std::uint32_t, std::set<std::uint16_t>> arrived_;
    std::optional<std::uint32_t> last_complete_;
    std::vector<std::uint64_t> deliverable_;
};

}  // namespace halvorune::media
