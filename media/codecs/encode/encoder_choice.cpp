// An encoder that opens does not yet work: a driver may fail on the first frame, hold frames back for ever
// or start without an IDR picture. So each candidate encodes a few test frames before it is trusted.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "base/clock.h"
#include "media/codecs/encode/candidates.h"

namespace halvorune::media {
namespace {

constexpr int test_frames = 3;
// Encoders that are not in a low-latency mode may keep a few frames before the first comes out, as Windows's
// own does, from which FFmpeg can't ask for that mode: one of them is still of use, later. One that holds
// more than this much (some 130 ms at 60 frames a second) is too late for live video.
constexpr int most_frames_held = 8;

VideoFrame make_test_frame(const EncoderConfig& config) {
    constexpr std::uint8_t mid_grey = 0x80;
    const std::size_t luma_bytes = static_cast<std::size_t>(config.width) * config.height;
    const auto pixels = std::make_shared<std::vector<std::uint8_t>>(luma_bytes * 3 / 2, mid_grey);
    return {.width = config.width,
            .height = config.height,
            .planes = {Plane{pixels->data(), config.width}, Plane{pixels->data() + luma_bytes, config.width}},
            .bytes = pixels->size(),
            .owner = pixels};
}

// Gives the reason why the encoder fails, or an empty text. Frames go in until as many packets have come
// out as test frames, or the encoder has held too many. Only counts what comes out: the bytes aren't kept.
std::string try_frames(Encoder& encoder, const EncoderConfig& config, Attempt& attempt) {
    VideoFrame frame = make_test_frame(config);
    int packets = 0;
    bool first_is_key = false;
    std::uint64_t first_ns = 0;

    encoder.set_sink([&](const EncodedFrame& packet) {
        if (packets == 0) {
            first_is_key = packet.key;
            first_ns = static_cast<std::uint64_t>(packet.encoded_ns);
        }
        ++packets;
    });
    const auto start_ns = static_cast<std::uint64_t>(steady_now_ns());
    try {
        while (packets < test_frames && frame.sequence < test_frames + most_frames_held) {
            frame.capture_ns = steady_now_ns();
            encoder.encode(frame, false);
            ++frame.sequence;
        }
    } catch (const std::exception& exception) {
        encoder.set_sink({});
        return exception.what();
    }
    encoder.set_sink({});

    // More packets than frames once it gives any, or none even after the frames that it may hold.
    const auto frames = static_cast<int>(frame.sequence);
    if (packets != test_frames || packets > frames) {
        return "gave " + std::to_string(packets) + " packets for " + std::to_string(frames) + " frames";
    }
    if (!first_is_key) return "the first packet isn't an IDR";
    attempt.first_packet_ms = static_cast<double>(first_ns - start_ns) / 1e6;
    return {};
}

Candidate::EncoderPtr try_device(const Candidate& candidate, const EncoderConfig& config,
                                 const ProbeOptions& options, Attempt& attempt) {
    Candidate::EncoderPtr encoder;
    try {
        encoder = candidate.open(config, attempt.device, options, attempt.reason);
    } catch (const std::exception& exception) {
        attempt.reason = exception.what();
    }
    if (!encoder) return nullptr;

    attempt.reason = try_frames(*encoder, config, attempt);
    attempt.ok = attempt.reason.empty();
    if (!attempt.ok) return nullptr;
    // Nobody saw the probe's key frame.
    encoder->request_key_frame();
    return encoder;
}

std::vector<std::string> devices_to_try(const Candidate& candidate, const ProbeOptions& options) {
    if (!candidate.devices) return {""};
    if (!options.device.empty()) return {options.device};
    return candidate.devices();
}

std::unique_ptr<Encoder> try_name(std::span<const Candidate> table, const std::string& name,
                                  const EncoderConfig& config, const ProbeOptions& options,
                                  std::vector<Attempt>& attempts) {
    const Candidate* candidate = find_candidate(name, table);
    if (!candidate) {
        attempts.push_back({.encoder = name, .reason = not_offered_reason(name)});
        return nullptr;
    }
    const std::vector<std::string> devices = devices_to_try(*candidate, options);
    if (devices.empty()) attempts.push_back({.encoder = name, .reason = "no device to run on"});
    for (const std::string& device : devices) {
        attempts.push_back({.encoder = name, .device = device});
        if (auto encoder = try_device(*candidate, config, options, attempts.back())) return encoder;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<Encoder> choose_among(std::span<const Candidate> table, const EncoderConfig& config,
                                      const ProbeOptions& options, ProbeReport* report) {
    config.validate();
    std::vector<std::string> names = options.encoders;
    for (const std::string& name : names) {
        if (!known_encoder_name(name))
            throw std::invalid_argument("encode: no encoder called '" + name + "'");
    }
    if (names.empty()) names = candidate_names(table);

    ProbeReport unwanted;
    ProbeReport& outcome = report ? *report : unwanted;
    outcome = {};
    for (const std::string& name : names) {
        if (auto encoder = try_name(table, name, config, options, outcome.attempts)) {
            outcome.chosen = name;
            return encoder;
        }
    }
    return nullptr;
}

std::unique_ptr<Encoder> choose_encoder(const EncoderConfig& config, const ProbeOptions& options,
                                        ProbeReport* report) {
    return choose_among(encoder_candidates(), config, options, report);
}

std::unique_ptr<Encoder> make_encoder(const EncoderConfig& config, ProbeReport* report) {
    if (known_encoder_name(config.encoder))
        return choose_encoder(config, {.encoders = {config.encoder}}, report);
    return choose_encoder(config, {.device = config.encoder}, report);
}

}  // namespace halvorune::media
