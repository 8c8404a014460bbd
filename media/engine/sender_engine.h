// Streams a capture source to a relay under a leased ticket. One engine serves many runs. Any thread may
// call it, and every operation returns at once; the work happens on the engine's own threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/log_function.h"
#include "base/subscription.h"
#include "media/capture/capture_source.h"
#include "media/codecs/encoder.h"
#include "media/engine/ticket_provider.h"

namespace halvorune::media {

class Presenter;
class SenderTransport;
struct SenderTransportConfig;

struct SenderConfig {
    std::string uplink_session_id;
    SourceSpec source;
    std::string encoder;  // Empty for the automatic choice.
    std::uint32_t max_bitrate_bps = 8'000'000;
    std::uint32_t min_bitrate_bps = 1'500'000;  // Also the rate of the ready stream.
    double parity_share = 0.2;
};

enum class SenderState : std::uint8_t {
    connecting,
    ready,  // Admitted on the uplink session's own stream.
    live,   // Switched to the Broadcast's stream, and admitted there.
    problem,
};

struct SenderStatus {
    SenderState state = SenderState::connecting;
    // A problem's cause: "no_video", "relay_lost", "uplink_weak", the name of the relay's refusal, or a text
    // that begins "source: ", "encoder: " or "ticket: ". While connecting: nothing, "stopped", or the
    // "ticket: " failure that is being retried.
    std::string detail;

    bool operator==(const SenderStatus&) const = default;
};

struct SenderStats {
    double capture_fps = 0;
    std::string encoder;
    std::uint32_t bitrate_bps = 0;  // The encoder's target.
    std::uint32_t uplink_bps = 0;   // What leaves the socket.
    std::optional<double> latency_to_relay_ms;
    std::uint32_t viewers = 0;
    std::optional<double> g2g_p50_ms;  // Glass to glass, as the viewers report it.
    std::optional<double> g2g_max_ms;
    std::uint64_t frames_encoded = 0;
    std::uint64_t frames_skipped = 0;  // Left out to let the uplink's queue drain.
};

class SenderEngine {
public:
    virtual ~SenderEngine() = default;

    // Ends any earlier run.
    virtual void start(const SenderConfig& config) = 0;
    // `done` runs on the engine's thread once the source is closed, also when nothing was started.
    virtual void stop(std::function<void()> done) = 0;

    virtual SenderStatus status() const = 0;
    virtual SenderStats stats() const = 0;

    // Draws the frames being sent. Once the subscription has ended, the presenter is no longer used.
    virtual Subscription subscribe_preview(Presenter& presenter) = 0;
};

// An empty factory stands for the real thing.
struct SenderEngineOptions {
    SourceFactory make_source;
    EncoderFactory make_encoder;
    std::function<std::unique_ptr<SenderTransport>(const SenderTransportConfig&)> make_transport;
    LogFunction log;
    std::chrono::milliseconds source_timeout{2000};  // For opening and for closing.
};

// The engine's destructor ends its run and waits for that.
std::unique_ptr<SenderEngine> make_sender_engine(TicketProvider& tickets, SenderEngineOptions options);

}  // namespace halvorune::media
