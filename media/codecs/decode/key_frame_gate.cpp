/*
 * Tracks whether decoding is in step with the stream: a key frame restores sync, while `lose_sync`
 * or a break in frame_num ends it, and `request_due` then paces the requests.
 */
#include "media/codecs/decode/key_frame_gate.h"

namespace halvorune::media {

KeyFrameGate::Admission KeyFrameGate::admit(const AccessUnitInfo& info, bool key) {
    const bool resuming = !in_sync_;
    if (resuming && !key && !info.idr) return Admission::dropped;
    // Makes the first request after the next loss due at once.
    if (resuming) last_request_ns_.reset();
    // With no number to compare against, `follows_on` lets this unit through.
    if (resuming || info.idr) reference_frame_num_.reset();

    in_sync_ = follows_on(info);
    if (!in_sync_) return Admission::dropped;
    if (info.has_slice && (info.reference || info.idr)) reference_frame_num_ = info.frame_num;
    return resuming ? Admission::resumed : Admission::admitted;
}

// What can't be judged passes.
bool KeyFrameGate::follows_on(const AccessUnitInfo& info) const {
    if (!reference_frame_num_ || !info.has_slice || info.max_frame_num == 0 || info.gaps_allowed) return true;
    const std::uint32_t last = *reference_frame_num_;
    // With a max_frame_num of 16 and a last number of 15, both 15 and 0 pass, but 1 shows a gap.
    return info.frame_num == last || info.frame_num == (last + 1) % info.max_frame_num;
}

bool KeyFrameGate::request_due(std::int64_t now_ns) {
    if (in_sync_ || (last_request_ns_ && now_ns - *last_request_ns_ < interval_.count())) return false;
    last_request_ns_ = now_ns;
    return true;
}

}  // namespace halvorune::media
