// One run of the sender engine, from start to stop: source, encoder, transport and ticket, joined up.
// It lives on the engine's worker.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "media/engine/encode_loop.h"
#include "media/engine/frame_rate.h"
#include "media/engine/rate_meter.h"
#include "media/engine/sender_assessor.h"
#include "media/engine/source_keeper.h"
#include "media/engine/ticket_lease.h"
#include "media/transport/verdict_log.h"
#include "platform/timer.h"

namespace halvorune::media {

struct SenderSnapshot {
    SenderStatus status;
    SenderStats stats;
};

class SenderRun {
public:
    // The options' factories are all set. `preview` gets every frame, on the source's thread.
    SenderRun(const SenderConfig& config, const SenderEngineOptions& options, TicketProvider& tickets,
              const Worker& worker, CaptureSource::FrameCallback preview);

    SenderSnapshot tick();

private:
    std::vector<Subscription> subscribe_to_transport();
    void on_source_open(const Mode& mode);
    void on_frame(VideoFrame frame);
    void on_ticket(const TicketResult& result);
    void on_ticket_error(const std::string& error, bool is_being_retried);
    void on_admission(const AdmissionEvent& event);

    const platform::FullPaceHold full_pace_;  // Frames keep their pace while the window is minimised.
    const LogFunction log_;
    const CaptureSource::FrameCallback preview_;
    const Worker::Scope scope_;

    SenderFacts facts_;
    SenderAssessor assessor_;
    VerdictLog verdict_log_;
    std::optional<std::uint32_t> ticket_stream_id_;
    StreamStats audience_;
    RateMeter uplink_rate_;
    std::mutex capture_rate_mutex_;
    FrameRate capture_rate_;  // Fed on the source's thread.
    std::atomic<std::int64_t> last_frame_ns_ = 0;

    // Each feeds those above it, so they end from the bottom up.
    const std::unique_ptr<SenderTransport> transport_;
    EncodeLoop encode_loop_;
    const std::vector<Subscription> subscriptions_;
    SourceKeeper source_;
    TicketLease lease_;
};

}  // namespace halvorune::media
