/*
 * Maps the sender's state and its cause code to names, tones, glyphs and sentences. The two cause
 * predicates are shared: the tone, the sentence and the choice of metrics all depend on them, so a
 * new code of either kind belongs there. The remaining codes are told apart in `cause_text` alone.
 */
#include "desktop/screens/stream/status/status_texts.h"

#include <cmath>

namespace halvorune::desktop::stream {

using media::SenderState;

// These names go into the status file as they stand, and in capitals onto the card, so a change
// here shows in both. The switch has no default, which lets a compiler warn of a state that isn't
// handled.
QString sender_state_name(SenderState state) {
    switch (state) {
        case SenderState::ready: return "ready";
        case SenderState::live: return "live";
        case SenderState::problem: return "problem";
        case SenderState::connecting: break;
    }
    return "connecting";
}

QString sender_state_word(SenderState state) {
    return sender_state_name(state).toUpper();
}

kit::StatusTone status_surface_tone(const media::SenderStatus& status) {
    switch (status.state) {
        case SenderState::ready: return kit::StatusTone::ready;
        case SenderState::live: return kit::StatusTone::live;
        case SenderState::problem:
            // With a weak uplink the stream goes on at lower quality, hence the milder tone.
            return is_weak_uplink_cause(status.detail) ? kit::StatusTone::warning : kit::StatusTone::problem;
        case SenderState::connecting: break;
    }
    return kit::StatusTone::neutral;
}

kit::Icon big_status_glyph(SenderState state) {
    switch (state) {
        case SenderState::ready: return kit::Icon::ring;
        case SenderState::live: return kit::Icon::dot;
        case SenderState::problem: return kit::Icon::triangle;
        case SenderState::connecting: break;
    }
    return kit::Icon::none;
}

QString status_headline(const media::SenderStatus& status, const QString& channel_name) {
    switch (status.state) {
        case SenderState::ready: return "Waiting to go live";
        case SenderState::live: return QString("You’re live on %1").arg(channel_name);
        case SenderState::problem: return cause_text(status.detail);
        case SenderState::connecting: break;
    }
    // While connecting, only a "ticket:" cause is worth telling. Any other detail is passed over
    // for the plain connecting text.
    return status.detail.starts_with("ticket:") ? cause_text(status.detail) : "Connecting to the relay";
}

// Some codes match whole and others by prefix, so "encoder:" followed by anything gives one
// sentence. A code that matches nothing, the empty one included, is told as a refusal by the
// relay.
QString cause_text(std::string_view detail) {
    if (is_no_video_cause(detail)) return "No video from capture device";
    if (is_weak_uplink_cause(detail)) return "5G uplink weak — quality reduced";
    if (detail == "relay_lost" || detail == "expired" || detail == "not_admitted")
        return "Lost connection to relay — retrying";
    if (detail.starts_with("encoder:")) return "This computer can’t encode the video";
    if (detail == "revoked") return "Halvorune stopped this stream";
    if (detail == "full") return "The relay is full — retrying";
    if (detail.starts_with("ticket:")) return "Can’t reach Halvorune — retrying";
    return "The relay refused the stream";
}

bool is_no_video_cause(std::string_view detail) {
    return detail == "no_video" || detail.starts_with("source:");
}

bool is_weak_uplink_cause(std::string_view detail) {
    return detail == "uplink_weak";
}

// 1080 at 59.94 gives "1080p60", and without a frame rate "1080p". With no height the text is
// empty, which `SenderReport::video_format` takes as unknown.
QString video_format_text(int height, double fps) {
    if (height <= 0) return {};
    return QString("%1p").arg(height) + (fps > 0 ? QString::number(std::lround(fps)) : QString());
}

}  // namespace halvorune::desktop::stream
