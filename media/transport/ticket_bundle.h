// What the service hands out for one stream, and what a transport's path is opened with.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace halvorune::media {

enum class StreamKind : std::uint8_t { ready = 0, broadcast = 1 };

struct RelayAddress {
    std::string id;
    std::string host;  // A name or a numeric address.
    std::uint16_t port = 0;

    bool operator==(const RelayAddress&) const = default;
};

inline constexpr float default_watermark_opacity = 0.15F;

struct TicketBundle {
    std::vector<std::uint8_t> ticket;  // Signed by the service; presented to the relay as it stands.
    std::uint32_t stream_id = 0;
    RelayAddress relay;
    StreamKind stream_kind = StreamKind::ready;
    std::string broadcast_id;
    std::int64_t expires_at = 0;     // Milliseconds since the Unix epoch.
    std::int64_t refresh_after = 0;  // Likewise.
    float watermark_opacity = default_watermark_opacity;

    bool operator==(const TicketBundle&) const = default;
};

// A stream's AES-256-GCM key. Every copy overwrites itself when it is dropped.
struct MediaKey {
    std::uint8_t id = 0;
    std::array<std::uint8_t, 32> bytes{};

    ~MediaKey() {
        static_cast<volatile std::uint8_t&>(id) = 0;
        for (volatile std::uint8_t& byte : bytes) byte = 0;
    }
    bool operator==(const MediaKey&) const = default;
};

}  // namespace halvorune::media
