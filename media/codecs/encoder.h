// Turns captured frames into H.264 access units.
//
// One thread at a time drives an encoder; only `set_bitrate` may come from any thread. Failures are thrown:
// std::invalid_argument for what the caller got wrong, after which the encoder is still usable, and another
// std::exception when the encoder is broken.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "media/capture/video_frame.h"
#include "media/transport/encoded_frame.h"

namespace halvorune::media {

struct EncoderConfig {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t fps_num = 0;
    std::int32_t fps_den = 1;
    std::int32_t bitrate_bps = 0;
    double gop_seconds = 2.0;
    std::int32_t slices = 1;
    std::string encoder;  // A known encoder name, a device, or empty for the automatic choice.

    // Throws std::invalid_argument at the first rule that fails.
    void validate() const;
    // The key-frame interval in frames, at least 1.
    int gop_frames() const;
};

class Encoder {
public:
    using Sink = std::function<void(EncodedFrame)>;

    virtual ~Encoder() = default;

    // Every access unit that results goes to the sink before this returns.
    virtual void encode(const VideoFrame& frame, bool force_key) = 0;
    // Takes effect at the next `encode`.
    virtual void set_bitrate(int bits_per_second) = 0;
    virtual void set_sink(Sink sink) = 0;
    // FFmpeg's name of the encoder in use.
    virtual std::string name() const = 0;
};

// One try of one encoder on one device.
struct Attempt {
    std::string encoder;
    bool ok = false;
    std::string reason;
    std::string device;  // Empty for the default device.
    double first_packet_ms = 0;
};

struct ProbeReport {
    std::vector<Attempt> attempts;  // In the order tried.
    std::string chosen;
};

struct ProbeOptions {
    std::vector<std::string> encoders;  // Empty: every candidate.
    std::string device;                 // Empty: every device that a candidate lists.
};

bool known_encoder_name(std::string_view name);

using EncoderFactory = std::function<std::unique_ptr<Encoder>(const EncoderConfig&, ProbeReport*)>;

// Opens and probes the candidates in turn, which blocks, and gives the first that works, or null. Its next
// frame will be a key frame. The report may be null.
std::unique_ptr<Encoder> make_encoder(const EncoderConfig& config, ProbeReport* report);
std::unique_ptr<Encoder> choose_encoder(const EncoderConfig& config, const ProbeOptions& options,
                                        ProbeReport* report);

}  // namespace halvorune::media
