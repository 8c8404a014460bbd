// Joins a stream under a leased ticket, decodes it, and shows it on a presenter. One thread at a time
// controls an engine; `status` and `stats` are cheap snapshots that any thread may take.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/log_function.h"
#include "media/codecs/decoder.h"
#include "media/engine/ticket_provider.h"

namespace halvorune::media {

class Presenter;
class ReceiverTransport;

enum class ViewerState : std::uint8_t {
    connecting,
    live,
    reconnecting,
    ended,
    elsewhere,  // Another device has taken this viewing over.
};

constexpr const char* viewer_state_name(ViewerState state) {
    switch (state) {
        case ViewerState::live: return "live";
        case ViewerState::reconnecting: return "reconnecting";
        case ViewerState::ended: return "ended";
        case ViewerState::elsewhere: return "elsewhere";
        case ViewerState::connecting: break;
    }
    return "connecting";
}

// Where the trouble lies while reconnecting.
enum class ViewerSide : std::uint8_t { none, broadcast, viewer };

struct ViewerStatus {
    ViewerState state = ViewerState::connecting;
    ViewerSide side = ViewerSide::none;
    std::optional<std::int64_t> last_frame_age_ms;  // While the picture stands still.
    // Why it ended ("left", or a TicketError's name), "replaced", or what keeps it from connecting.
    std::string detail;

    bool operator==(const ViewerStatus&) const = default;
};

// Counted since the last `join`.
struct ViewerStats {
    std::uint64_t frames_received = 0;
    std::uint64_t frames_decoded = 0;
    std::uint64_t frames_presented = 0;
    std::uint64_t key_frames_requested = 0;
    std::string decoder;
    std::uint32_t watermark_code = 0;  // 0 when there is none.
    float watermark_opacity = 0;
    std::optional<double> latency_ms;  // From capture to presentation: the median of the last 2 s.
};

class ViewerEngine {
public:
    virtual ~ViewerEngine() = default;

    // Starts over, also after the engine has ended. Status and statistics are reset when this returns.
    virtual void join(const StreamRef& stream) = 0;
    virtual void leave() = 0;

    // Both return only when the earlier presenter is no longer used. A detached engine stays joined.
    virtual void attach(Presenter& presenter) = 0;
    virtual void detach() = 0;

    virtual ViewerStatus status() const = 0;
    virtual ViewerStats stats() const = 0;
};

// An empty factory stands for the real thing.
struct ViewerEngineOptions {
    std::function<std::unique_ptr<ReceiverTransport>()> make_transport;
    DecoderFactory make_decoder;
    LogFunction log;  // Empty: the standard error stream.
};

std::unique_ptr<ViewerEngine> make_viewer_engine(TicketProvider& tickets, ViewerEngineOptions options);

}  // namespace halvorune::media
